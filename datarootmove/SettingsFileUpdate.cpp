// Implements the rewrite of the data-root user preference in the server's settings file.
#include "SettingsFileUpdate.h"

#include <QDomDocument>

#include "ToolText.h"
#include "compat/kernlib/BaseFileHandler.h"
#include "compat/kernlib/XMLKey.h"

const QString kDataRootPreferenceKey = QStringLiteral("ApplicationData/ApplicationDataRoot");

namespace {

QDomElement findDataRootPreference(const QDomDocument& document)
{
    using namespace ZvCore;
    for (QDomElement group = document.documentElement().firstChildElement(XMLKey::UP_GROUP); !group.isNull();
         group = group.nextSiblingElement(XMLKey::UP_GROUP)) {
        for (QDomElement preference = group.firstChildElement(XMLKey::UP_USERPREFERENCE); !preference.isNull();
             preference = preference.nextSiblingElement(XMLKey::UP_USERPREFERENCE)) {
            if (preference.attribute(XMLKey::UP_QSETTINGSKEY) == kDataRootPreferenceKey)
                return preference;
        }
    }
    return QDomElement();
}

// Removing every text, not only the first child, keeps an old value from surviving beside the
// new one when the preference also holds a comment.
void replaceTexts(QDomElement& preference, const QString& text)
{
    QDomNode child = preference.firstChild();
    while (!child.isNull()) {
        const QDomNode next = child.nextSibling();
        if (child.isText() || child.isCDATASection())
            preference.removeChild(child);
        child = next;
    }
    preference.appendChild(preference.ownerDocument().createTextNode(text));
}

SettingsUpdateResult readSettingsFile(const QString& settingsFile, QDomDocument& document)
{
    ZvCore::BaseFileHandler* handler = ZvCore::BaseFileHandler::instance();
    bool read = false;
    const QByteArray bytes = handler != nullptr ? handler->readFile(settingsFile, &read) : QByteArray();
    if (!read)
        return SettingsUpdateResult::CannotRead;
    if (!document.setContent(bytes, true))
        return SettingsUpdateResult::CannotParse;
    return SettingsUpdateResult::Ok;
}

}  // namespace

bool setDataRootPreference(QDomDocument& document, const QString& newRoot)
{
    QDomElement preference = findDataRootPreference(document);
    if (preference.isNull())
        return false;
    replaceTexts(preference, newRoot);
    return true;
}

SettingsUpdateResult updateSettingsFile(const QString& settingsFile, const QString& newRoot)
{
    QDomDocument document;
    const SettingsUpdateResult read = readSettingsFile(settingsFile, document);
    if (read != SettingsUpdateResult::Ok)
        return read;
    if (!setDataRootPreference(document, newRoot))
        return SettingsUpdateResult::NoDataRootPreference;
    if (!ZvCore::BaseFileHandler::instance()->writeXml(document, settingsFile, false))
        return SettingsUpdateResult::CannotSave;
    return SettingsUpdateResult::Ok;
}

SettingsUpdateResult checkSettingsFile(const QString& settingsFile)
{
    QDomDocument document;
    const SettingsUpdateResult read = readSettingsFile(settingsFile, document);
    if (read != SettingsUpdateResult::Ok)
        return read;
    return findDataRootPreference(document).isNull() ? SettingsUpdateResult::NoDataRootPreference
                                                     : SettingsUpdateResult::Ok;
}

QString settingsFileRefusal(SettingsUpdateResult result, const QString& settingsFile)
{
    switch (result) {
    case SettingsUpdateResult::Ok:
        return QString();
    case SettingsUpdateResult::CannotRead:
        return ToolText::tr("Cannot read settings file '%1'").arg(settingsFile);
    case SettingsUpdateResult::CannotParse:
        return ToolText::tr("Cannot parse settings file '%1'").arg(settingsFile);
    case SettingsUpdateResult::NoDataRootPreference:
        return ToolText::tr("Failed to update the application data root in settings file '%1'").arg(settingsFile);
    case SettingsUpdateResult::CannotSave:
        break;
    }
    return ToolText::tr("Failed to save settings file '%1'").arg(settingsFile);
}
