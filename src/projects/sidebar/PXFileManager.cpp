/*
 * Makes the process-wide history on first use and never deletes it.
 */
#include "projects/sidebar/PXFileManager.h"

PXFileManager *PXFileManager::shareInstance()
{
    static PXFileManager *instance = new PXFileManager;
    return instance;
}
