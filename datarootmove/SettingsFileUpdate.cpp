// Implements the rewrite of the data-root user preference in the server's settings file. The file
// is changed in place: only the preference's character data is replaced, so its encoding,
// byte-order mark, line ends, quoting and layout stay as they were.
#include "SettingsFileUpdate.h"

#include <QDomDocument>

#include <cerrno>

#include "DocumentFailures.h"
#include "ToolText.h"
#include "compat/kernlib/BaseFileHandler.h"
#include "compat/kernlib/XMLKey.h"
#include "compat/kernlib/XmlPathDocument.h"

const QString kDataRootPreferenceKey = QStringLiteral("ApplicationData/ApplicationDataRoot");

namespace {

// The settings file kept as its own text.
class SettingsDocument : public ZvCore::XmlPathDocument {
public:
    using XmlPathDocument::bytesToStore;
    using XmlPathDocument::keepFrom;
    using XmlPathDocument::read;
    using XmlPathDocument::setElementText;

    // Why bytes that do not read back as intended do not: the settings are read by Qt's tree
    // reader, which misreads a reference beyond U+FFFF.
    ZvCore::SaveFailure notReadBack() const { return failureOf(ZvCore::SaveFailure::Kind::NotReadBack, true); }
};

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

SettingsUpdateResult readSettingsFile(const QString& settingsFile, QByteArray& bytes, QDomDocument& document)
{
    ZvCore::BaseFileHandler* handler = ZvCore::BaseFileHandler::instance();
    bool read = false;
    bytes = handler != nullptr ? handler->readFile(settingsFile, &read) : QByteArray();
    if (!read)
        return SettingsUpdateResult::CannotRead;
    if (!document.setContent(bytes, true))
        return SettingsUpdateResult::CannotParse;
    return SettingsUpdateResult::Ok;
}

// Whether `bytes` read as the intended document, its data-root preference still the `index`-th
// element.
bool readsBackAs(const QByteArray& bytes, const QDomDocument& intended, int index)
{
    QDomDocument written;
    return !bytes.isEmpty() && written.setContent(bytes, true) &&
           ZvCore::indexInDocumentOrder(findDataRootPreference(written)) == index &&
           ZvCore::sameXmlValues(intended, written);
}

}  // namespace

QString settingsFileOf(const QString& root)
{
    return root + QStringLiteral("/settings/settingsNew.xml");
}

bool setDataRootPreference(QDomDocument& document, const QString& newRoot)
{
    QDomElement preference = findDataRootPreference(document);
    if (preference.isNull())
        return false;
    ZvCore::setElementText(preference, newRoot);
    return true;
}

namespace {

// The file's bytes with the data-root preference set to `newRoot` in place, once they read back as
// the document so changed (`document` is changed to it) and nothing in the preference still reads
// as `oldRoot`; the reason otherwise. The rest of the file is the server's and stays as it is.
SettingsUpdateResult rewrite(const QByteArray& bytes, QDomDocument& document, const QString& oldRoot,
                             const QString& newRoot, QByteArray& written, ZvCore::SaveFailure& why)
{
    const int index = ZvCore::indexInDocumentOrder(findDataRootPreference(document));
    if (!setDataRootPreference(document, newRoot))
        return SettingsUpdateResult::NoDataRootPreference;
    SettingsDocument file;
    const bool read = file.read(bytes, true);
    file.keepFrom(oldRoot, index);
    if (!read || !file.setElementText(index, newRoot) || (written = file.bytesToStore(&why)).isEmpty()) {
        if (why.kind == ZvCore::SaveFailure::Kind::None)
            why = file.saveProblem();
        if (why.kind == ZvCore::SaveFailure::Kind::None)
            why.kind = ZvCore::SaveFailure::Kind::NotReadBack;
        return SettingsUpdateResult::CannotSave;
    }
    if (readsBackAs(written, document, index))
        return SettingsUpdateResult::Ok;
    why = file.notReadBack();
    return SettingsUpdateResult::CannotSave;
}

}  // namespace

SettingsUpdateResult updateSettingsFile(const QString& settingsFile, const QString& oldRoot, const QString& newRoot,
                                        ZvCore::SaveFailure* why)
{
    ZvCore::SaveFailure failure;
    QByteArray bytes;
    QDomDocument document;
    SettingsUpdateResult result = readSettingsFile(settingsFile, bytes, document);
    QByteArray written;
    if (result == SettingsUpdateResult::Ok)
        result = rewrite(bytes, document, oldRoot, newRoot, written, failure);
    if (result == SettingsUpdateResult::Ok && !ZvCore::BaseFileHandler::instance()->writeFile(settingsFile, written)) {
        failure.kind = ZvCore::SaveFailure::Kind::NotWritten;
        failure.error = errno;
        result = SettingsUpdateResult::CannotSave;
    }
    if (why != nullptr)
        *why = failure;
    return result;
}

SettingsUpdateResult checkSettingsFile(const QString& settingsFile, const QString& oldRoot, const QString& newRoot,
                                       ZvCore::SaveFailure* why)
{
    QByteArray bytes;
    QDomDocument document;
    const SettingsUpdateResult read = readSettingsFile(settingsFile, bytes, document);
    if (read != SettingsUpdateResult::Ok)
        return read;
    QByteArray written;
    ZvCore::SaveFailure failure;
    const SettingsUpdateResult result = rewrite(bytes, document, oldRoot, newRoot, written, failure);
    if (why != nullptr)
        *why = failure;
    return result;
}

QString settingsFileRefusal(SettingsUpdateResult result, const QString& settingsFile, const ZvCore::SaveFailure& why)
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
    const QString refusal = ToolText::tr("Failed to save settings file '%1'").arg(settingsFile);
    return why.kind == ZvCore::SaveFailure::Kind::None ? refusal
                                                       : refusal + QStringLiteral(": ") + saveFailureText(why);
}
