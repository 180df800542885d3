// Declares the scripted driver of the tool's tests: it answers the tool's windows the way a person
// would and can act at the start of a move step.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QEvent;

// Types the new root into the dialog and presses Move (or presses Cancel), optionally saves a
// picture of the dialog, and closes every message box after printing it to standard output (a
// question with its accepting button, or with Cancel when told so). At the start of the step whose
// progress window's label begins with a given text it either kills the tool or starts a program and
// waits until it runs.
class ScriptedDriver : public QObject {
    Q_OBJECT

public:
    struct Script {
        QString answer;      // "cancel", or the folder to type
        QString screenshot;  // where to save the picture of the dialog; empty: none
        bool acceptQuestions = true;
        QString actAtStep;   // the beginning of a progress window's label
        QString action;      // "kill", or the program to start
        bool clock = false;  // each line printed begins with the monotonic clock's milliseconds
    };
    // The script BRIVEL_DRM_DRIVE, _SCREENSHOT, _QUESTIONS ("cancel"), _AT, _ACTION and _CLOCK ("1")
    // give.
    static Script scriptFromEnvironment();

    ScriptedDriver(Script script, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void poll();
    void act();
    void print(const QString& line) const;

    Script script_;
    bool moveTried_ = false;
    bool acted_ = false;
    QTimer timer_;
};
