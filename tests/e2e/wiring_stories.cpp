// The window's services, menus, help and web pages, pictures, photos and
// window geometry, reached as a user reaches them.

#include "e2e_fixture.h"
