#pragma once
// The forgot-password window (declared with its twin, the register window).
#include "cloud/ui/PXVerifyCodeController.h"
