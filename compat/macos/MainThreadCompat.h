#pragma once

#include <cstdint>

// The main-thread facilities the library uses: telling the main thread from the others, and
// handing a call to the main thread and waiting for it.

typedef struct OpaqueMPTaskID* MPTaskID;

MPTaskID MPCurrentTaskID();
// False only for the process's main thread (the thread whose id is the process id).
bool MPTaskIsPreemptive(MPTaskID task);

typedef long (*MainThreadProcedure)(void* parameter);

// Runs procedure(parameter) and returns when it has run. While a pump is installed, a call from
// another thread is handed to the main thread, which runs it in MainThreadPumpRun; otherwise the
// call runs on the calling thread (nothing the library hands over needs the main thread here).
// An exception thrown by the procedure reaches the caller either way.
void PerformOnMainThreadAndWait(MainThreadProcedure procedure, void* parameter);

// A program whose main thread keeps a loop of its own installs the pump and runs it from that loop.
bool MainThreadPumpInstall();  // false (and nothing installed) off the main thread
void MainThreadPumpRemove();   // runs the calls still waiting; later calls run directly again
int MainThreadPumpRun();       // main thread only: runs the waiting calls; returns how many ran

// Test seam: calls waiting for the main thread now.
int MainThreadPumpCompatWaiting();
