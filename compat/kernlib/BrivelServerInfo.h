#pragma once

#include <QString>

namespace ZvCore {

// Names of the server's local services.
namespace BrivelServerInfo {
inline const QString cBrivelDataService = QStringLiteral("BrivelDataService");
inline const QString cBrivelLoggerService = QStringLiteral("BrivelLogger");
}  // namespace BrivelServerInfo

}  // namespace ZvCore
