#pragma once
// Short texts of carets for table-driven checks.
#include "matheditor/MTCaretInfo.h"

#include <QString>

#include <string>

// "line(L,0)@0", "list0(R)@12", "frac(L)@0": the display's kind (lists with
// their type), the side, a text run's atom index and the offset; "nil".
std::string stopText(const MTCaretInfoPtr& caret);
