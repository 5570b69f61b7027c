#pragma once
// The register window (declared with its twin, the forgot-password window).
#include "cloud/ui/PXVerifyCodeController.h"
