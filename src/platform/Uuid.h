#pragma once
#include <QString>

// A fresh UUID as 36 upper-case characters with hyphens.
QString newUuidString();
