// What the data-service tests share: the product's port file, written where the tool and the
// data service's stand-in look for it.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include "tests/network/support/ServerProcess.h"

// Writes <dataHome>/Talmero/Brivel/PortsSettings.prefs with the first port of the range.
inline bool writePortsFile(const QString& dataHome, const QByteArray& firstPort)
{
    QDir().mkpath(dataHome + "/Talmero/Brivel");
    QFile prefs(dataHome + "/Talmero/Brivel/PortsSettings.prefs");
    if (!prefs.open(QIODevice::WriteOnly))
        return false;
    prefs.write("#BEGINPREFS\r\r\"BrivelServicesPortsRange\"\r#BEGINDICT\r\"FirstPortInRange\" \"" + firstPort +
                "\"\r#ENDDICT\r\r#ENDPREFS\r");
    return true;
}
