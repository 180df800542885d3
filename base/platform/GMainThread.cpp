#include "GMainThread.h"

#include "compat/macos/MainThreadCompat.h"

void RunOnMainThread(long (*procedure)(void*), void* record)
{
    if (!MPTaskIsPreemptive(MPCurrentTaskID())) {
        procedure(record);
        return;
    }
    PerformOnMainThreadAndWait(procedure, record);
}
