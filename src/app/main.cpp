/*
 * Passes the arguments to PXApplicationMain and exits with its result.
 */
#include "app/AppMain.h"

int main(int argc, char **argv)
{
    return PXApplicationMain(argc, argv);
}
