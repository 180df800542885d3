#include "GMainThread.h"

#include "MainThreadCompat.h"

void RunOnMainThread(long (*procedure)(void*), void* record)
{
    if (!MPTaskIsPreemptive(MPCurrentTaskID())) {
        procedure(record);
        return;
    }
    PerformOnMainThreadAndWait(procedure, record);
}
