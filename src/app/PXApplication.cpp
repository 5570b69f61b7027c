/*
 * Passes argc on by reference, since QApplication may change it.
 */
#include "app/PXApplication.h"

PXApplication::PXApplication(int &argc, char **argv) : QApplication(argc, argv) {}
