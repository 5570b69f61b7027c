// Picture nodes, their preview, photos, and documents of other programs.

#include "e2e_fixture.h"
