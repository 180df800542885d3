#pragma once

#include <QString>

namespace ZvCore {

// The text made fit for one log line: line breaks and other control characters become blanks,
// so that outside text cannot forge further log lines.
QString conv(const QString& text);

}  // namespace ZvCore
