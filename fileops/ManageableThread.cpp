// Implements the terminable thread class and the guard that holds termination off while a
// platform copy or move runs, so that a file is never left half-written by a terminate.

#include "ManageableThread.h"

#include <utility>

namespace Talmero {

namespace {

// Guards alive on this thread; termination is allowed again when the last one ends.
thread_local int guardDepth = 0;

}  // namespace

ManageableThread::ManageableThread(std::function<void()> work, QObject* parent)
    : QThread(parent), work_(std::move(work))
{
}

ManageableThread::~ManageableThread()
{
    wait();
}

ManageableThread* ManageableThread::current()
{
    return dynamic_cast<ManageableThread*>(QThread::currentThread());
}

void ManageableThread::run()
{
    if (work_)
        work_();
}

TerminationGuard::TerminationGuard()
{
    if (!ManageableThread::current())
        return;
    guarding_ = true;
    if (guardDepth++ == 0)
        ManageableThread::allowTermination(false);
}

TerminationGuard::~TerminationGuard()
{
    if (guarding_ && --guardDepth == 0)
        ManageableThread::allowTermination(true);
}

}  // namespace Talmero
