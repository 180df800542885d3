// Implements the process log writer, which appends time, level and text lines to one file.

#include "ProcessLogWriter.h"

#include <QDateTime>

#include "KernlibText.h"

ProcessLogWriter::ProcessLogWriter(const QString& path) : file_(path)
{
}

void ProcessLogWriter::LogDebug(const QString& message, const QString& argument)
{
    write("debug", message, argument);
}

void ProcessLogWriter::LogInfo(const QString& message, const QString& argument)
{
    write("info", message, argument);
}

void ProcessLogWriter::write(const char* level, const QString& message, const QString& argument)
{
    if (!file_.isOpen() && !file_.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QString line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + QLatin1Char(' ') +
                         QLatin1String(level) + QLatin1Char(' ') + ZvCore::conv(message.arg(argument)) +
                         QLatin1Char('\n');
    file_.write(line.toUtf8());
    file_.flush();
}
