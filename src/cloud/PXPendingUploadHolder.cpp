/*
 * Stores one plain pointer for the whole process, null until setCurrent() is called with a holder.
 */
#include "cloud/PXPendingUploadHolder.h"

namespace {
PXPendingUploadHolder *g_holder = nullptr; // main thread only
}

PXPendingUploadHolder *PXPendingUploadHolder::current()
{
    return g_holder;
}

void PXPendingUploadHolder::setCurrent(PXPendingUploadHolder *holder)
{
    g_holder = holder;
}
