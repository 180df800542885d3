// Implements the tool's log over one logger for the whole run.
#include "ToolLog.h"

void toolLog(ZvCore::BasicQtLogger::Level level, const QString& message, const QString& where)
{
    static const ZvCore::BasicQtLogger logger;
    logger.log(level, message, where);
}
