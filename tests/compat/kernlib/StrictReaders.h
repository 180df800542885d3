// Runs the strict readers of support/old_root_readers.py (expat and libxml2) over documents: each
// value they read as a root or a path below it, and each document they refuse.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The script beside the document tests, found from the source tree.
inline QString oldRootReadersScript(const QString& sourceTree)
{
    return sourceTree + QStringLiteral("/tests/compat/kernlib/support/old_root_readers.py");
}

// One line per finding ("file<TAB>reader<TAB>value" or "…<TAB>error: why"); "failed: …" when the
// readers could not be run.
inline QStringList oldRootReadings(const QString& script, const QString& root, const QStringList& files)
{
    QProcess readers;
    readers.start(QStringLiteral("/usr/bin/python3"), QStringList{script, root} + files);
    if (!readers.waitForFinished(-1) || readers.exitStatus() != QProcess::NormalExit || readers.exitCode() != 0)
        return {QStringLiteral("failed: ") + QString::fromUtf8(readers.readAllStandardError())};
    return QString::fromUtf8(readers.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
