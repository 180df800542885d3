#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// Answers the tool's windows the way a person would, for tests and the demonstration: types the
// new root into the dialog and presses Move (or presses Cancel), optionally saves a picture of
// the dialog, and closes every message box with OK after printing it to standard output.
// Installed only when BRIVEL_DRM_DRIVE is set: "cancel", or the folder to type.
class ScriptedDriver : public QObject {
    Q_OBJECT

public:
    // The driver the environment asks for, or null.
    static ScriptedDriver* fromEnvironment(QObject* parent);

private:
    ScriptedDriver(const QString& answer, const QString& screenshot, QObject* parent);
    void poll();

    QString answer_;
    QString screenshot_;
    bool moveTried_ = false;
    QTimer timer_;
};
