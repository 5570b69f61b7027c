// The symbol palette while a node is edited, and the points that cross
// from the canvas to the window.

#include "e2e_fixture.h"
