// Data safety: damaged and unwritable stores, failed writes, the open edit
// written as it goes, one instance per data folder.

#include "e2e_fixture.h"
