// Declares how the move steps report their progress: the tool shows a window per step, tests and
// benchmarks pass the silent form.
#pragma once

#include <QString>

#include <memory>

class QProgressDialog;

// What a step tells about its progress. Each step begins, advances once per item, may jump to its
// end, and ends.
class MoveProgress {
public:
    virtual ~MoveProgress() = default;
    virtual void begin(const QString& label, int maximum) = 0;
    virtual void advance() = 0;
    virtual void finish() = 0;
    virtual void end() = 0;
};

// Reports nothing.
class SilentProgress : public MoveProgress {
public:
    void begin(const QString&, int) override {}
    void advance() override {}
    void finish() override {}
    void end() override {}
};

// One modal progress window per step, titled "Moving data root": a title bar without buttons, no
// cancel button, shown at once.
class WindowProgress : public MoveProgress {
public:
    WindowProgress();
    ~WindowProgress() override;
    void begin(const QString& label, int maximum) override;
    void advance() override;
    void finish() override;
    void end() override;

private:
    std::unique_ptr<QProgressDialog> dialog_;
};
