// Hostile and huge input: documents, pastes and imports that must neither
// hang the window nor lose a word about what happened.

#include "e2e_fixture.h"
