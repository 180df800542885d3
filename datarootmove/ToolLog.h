// Declares the tool's log: lines through Qt's message handler, as the data-service client writes.
#pragma once

#include <QString>

#include "compat/kernlib/BasicQtLogger.h"

// One line of the tool's log; `where` names the place it comes from, and may be empty.
void toolLog(ZvCore::BasicQtLogger::Level level, const QString& message, const QString& where = QString());
