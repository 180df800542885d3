#include "BasicQtLogger.h"

#include <QDebug>

#include "KernlibText.h"

namespace ZvCore {

void BasicQtLogger::log(int level, const QString& message, const QString& where) const
{
    const QString line =
        where.isEmpty() ? conv(message) : conv(message) + QStringLiteral(" [") + conv(where) + QLatin1Char(']');
    if (level <= Error)
        qCritical().noquote() << line;
    else if (level == Warning)
        qWarning().noquote() << line;
    else
        qInfo().noquote() << line;
}

}  // namespace ZvCore
