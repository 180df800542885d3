#pragma once

#include <QSet>
#include <QString>

#include <cstdint>

// The process-wide fan-out of log lines: a primary sink, then every sink of a registry.

// Receives dispatched log lines; `where` names the place a line comes from or carries a detail.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void log(int32_t level, const QString& message, const QString& where) = 0;
};

enum : int32_t {
    LogLevelError = -2,
    LogLevelWarning = -1,
    LogLevelInfo = 3,
};

// Not owned; null at start. This system installs no sink.
extern LogSink* primaryLogSink;
// Not owned; each sink at most once, in no defined order.
extern QSet<LogSink*> logSinkRegistry;

void dispatchLog(int32_t level, const QString& message, const QString& where);
void dispatchError(const QString& message, const QString& where);
void dispatchWarning(const QString& message, const QString& where);
void dispatchInfo(const QString& message, const QString& where);
