// Formulas in node text: the palette, the suggestion popup, wrapped lines.

#include "e2e_fixture.h"
