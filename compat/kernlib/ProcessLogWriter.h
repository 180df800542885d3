#pragma once

#include <QFile>
#include <QString>

// Appends a process's log lines to one file: time, level and text.
class ProcessLogWriter {
public:
    explicit ProcessLogWriter(const QString& path);
    virtual ~ProcessLogWriter() = default;

    // The message with "%1" replaced by the argument.
    void LogDebug(const QString& message, const QString& argument);
    void LogInfo(const QString& message, const QString& argument);

private:
    void write(const char* level, const QString& message, const QString& argument);

    QFile file_;
};
