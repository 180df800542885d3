#pragma once

#include <QString>

namespace ZvCore {

// Writes log lines through Qt's message handler.
class BasicQtLogger {
public:
    enum Level { Error = -2, Warning = -1, Info = 3 };

    BasicQtLogger() = default;
    virtual ~BasicQtLogger() = default;

    // One line: the message and, when given, the place it comes from.
    virtual void log(int level, const QString& message, const QString& where) const;
};

}  // namespace ZvCore
