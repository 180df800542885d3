#pragma once

#include <QString>

namespace ZvCore {

// Element and attribute names of the server's settings file "settingsNew.xml".
namespace XMLKey {
inline const QString UP_GROUP = QStringLiteral("Group");
inline const QString UP_USERPREFERENCE = QStringLiteral("UserPreference");
inline const QString UP_QSETTINGSKEY = QStringLiteral("QSettingsKey");
}  // namespace XMLKey

}  // namespace ZvCore
