// Implements the log dispatch: each line goes to the primary sink first, then to every sink of the
// registry as it stood when the line arrived.
#include "LogDispatch.h"

LogSink* primaryLogSink = nullptr;
QSet<LogSink*> logSinkRegistry;

void dispatchLog(int32_t level, const QString& message, const QString& where)
{
    if (primaryLogSink)
        primaryLogSink->log(level, message, where);
    // A shared copy, so that sinks added or removed meanwhile do not change this line's road.
    const QSet<LogSink*> sinks = logSinkRegistry;
    for (LogSink* sink : sinks)
        sink->log(level, message, where);
}

void dispatchError(const QString& message, const QString& where)
{
    dispatchLog(LogLevelError, message, where);
}

void dispatchWarning(const QString& message, const QString& where)
{
    dispatchLog(LogLevelWarning, message, where);
}

void dispatchInfo(const QString& message, const QString& where)
{
    dispatchLog(LogLevelInfo, message, where);
}
