#pragma once

#include <QThread>

#include <functional>

namespace Talmero {

// The program's thread class: a QThread that its owner may end with QThread::terminate, except
// while a TerminationGuard on that thread keeps a platform operation from being cut off.
class ManageableThread : public QThread {
public:
    explicit ManageableThread(std::function<void()> work, QObject* parent = nullptr);
    ~ManageableThread() override;

    // The current thread as a ManageableThread, or null when it is another kind of thread.
    static ManageableThread* current();

protected:
    void run() override;

private:
    friend class TerminationGuard;
    static void allowTermination(bool allowed) { QThread::setTerminationEnabled(allowed); }

    std::function<void()> work_;
};

// Forbids termination of the current ManageableThread while it lives (no effect on other
// threads). Guards nest: only the outermost one allows termination again.
class TerminationGuard {
public:
    TerminationGuard();
    ~TerminationGuard();

    TerminationGuard(const TerminationGuard&) = delete;
    TerminationGuard& operator=(const TerminationGuard&) = delete;

private:
    bool guarding_ = false;
};

}  // namespace Talmero
