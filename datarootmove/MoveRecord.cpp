// Implements the record of a move in progress as a small JSON file written atomically and synced.
#include "MoveRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>

#include <cerrno>

#include "DiskSync.h"
#include "DocumentPrints.h"
#include "compat/kernlib/BaseFileHandler.h"
#include "fileops/QtLocalization.h"

const QString kStagingPrefix = QStringLiteral(".BrivelDataRootMove-");

namespace {

// A record is a few hundred bytes; anything far larger is not one of ours.
constexpr qint64 kLargestRecord = 1 << 20;

bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// A clean absolute path below "/": nothing that path cleaning keeps ("/..") or that Qt reads as a
// resource (":old") can name a root whose contents the tool removes.
bool isRoot(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')) || path == QLatin1String("/") || path.contains(QChar(0)) ||
        QDir::cleanPath(path) != path)
        return false;
    for (const QStringRef& part : path.splitRef(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

QString numberText(uint64_t value)
{
    return QString::number(value);
}

// Numbers are kept as text: a JSON number loses the low bits of a 64-bit inode.
bool readNumber(const QJsonObject& object, const char* key, uint64_t& value)
{
    bool read = false;
    value = object.value(QLatin1String(key)).toString().toULongLong(&read);
    return read;
}

// A lent item's path is kept as its bytes: a name below the top folders may be no UTF-8.
QJsonArray lentToJson(const QList<PosixCopy::Lend>& lent)
{
    QJsonArray items;
    for (const PosixCopy::Lend& lend : lent)
        items.append(
            QJsonObject{{QStringLiteral("path"), QString::fromLatin1(QByteArray::fromStdString(lend.path).toBase64())},
                        {QStringLiteral("device"), numberText(lend.device)},
                        {QStringLiteral("inode"), numberText(lend.inode)},
                        {QStringLiteral("mode"), numberText(lend.mode)},
                        {QStringLiteral("lent"), numberText(lend.lent)},
                        {QStringLiteral("birth"), QString::number(lend.birth)},
                        {QStringLiteral("handle"), QString::fromStdString(PosixCopy::HandleText(lend.handle))}});
    return items;
}

// Kept since items are told by their file handle too; a lend noted before has none.
bool readHandle(const QJsonObject& item, std::string& handle)
{
    const QJsonValue text = item.value(QStringLiteral("handle"));
    return text.isUndefined() || (text.isString() && PosixCopy::HandleFromText(text.toString().toStdString(), handle));
}

bool lentFromJson(const QJsonValue& value, QList<PosixCopy::Lend>& lent)
{
    lent.clear();
    // A record written before lends were kept has none; anything else there must be a list of them.
    if (value.isUndefined())
        return true;
    if (!value.isArray())
        return false;
    for (const QJsonValue& entry : value.toArray()) {
        const QJsonObject item = entry.toObject();
        PosixCopy::Lend lend;
        uint64_t device = 0;
        uint64_t inode = 0;
        uint64_t mode = 0;
        uint64_t lentMode = 0;
        const auto path = QByteArray::fromBase64Encoding(item.value(QStringLiteral("path")).toString().toLatin1(),
                                                         QByteArray::AbortOnBase64DecodingErrors);
        // Kept since items are told by their birth time too; a lend noted before has none.
        bool born = true;
        const qlonglong birth = item.contains(QStringLiteral("birth"))
                                    ? item.value(QStringLiteral("birth")).toString().toLongLong(&born)
                                    : 0;
        if (!path || !path.decoded.startsWith('/') || path.decoded.contains('\0') ||
            !readNumber(item, "device", device) || !readNumber(item, "inode", inode) ||
            !readNumber(item, "mode", mode) || !readNumber(item, "lent", lentMode) || mode > 07777 ||
            lentMode > 07777 || !born || !readHandle(item, lend.handle))
            return false;
        lend.birth = birth;
        lend.path = path.decoded.toStdString();
        lend.device = dev_t(device);
        lend.inode = ino_t(inode);
        lend.mode = mode_t(mode);
        lend.lent = mode_t(lentMode);
        lent.append(lend);
    }
    return true;
}

// A file given back as "device:inode:changed".
QJsonArray givenBackToJson(const QList<GivenBackFile>& files)
{
    QJsonArray items;
    for (const GivenBackFile& file : files)
        items.append(QStringLiteral("%1:%2:%3").arg(file.device).arg(file.inode).arg(file.changed));
    return items;
}

// Kept since the copy judges a lent file by it; a record written before has none.
bool givenBackFromJson(const QJsonValue& value, QList<GivenBackFile>& files)
{
    files.clear();
    for (const QJsonValue& entry : value.toArray()) {
        const QStringList parts = entry.toString().split(QLatin1Char(':'));
        bool read[3] = {};
        if (parts.size() != 3)
            return false;
        GivenBackFile file;
        file.device = parts.at(0).toULongLong(&read[0]);
        file.inode = parts.at(1).toULongLong(&read[1]);
        file.changed = parts.at(2).toLongLong(&read[2]);
        if (!read[0] || !read[1] || !read[2])
            return false;
        files.append(file);
    }
    return true;
}

// A file handle as hexadecimal text; a record written before handles were kept has none. Anything
// but text is no handle of ours.
bool readHandle(const QJsonObject& object, const char* key, std::string& handle)
{
    handle.clear();
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return true;
    const QString text = value.toString();
    return value.isString() && (text.isEmpty() || PosixCopy::HandleFromText(text.toStdString(), handle));
}

// A birth time; a record written before birth times were kept has none.
bool readBirth(const QJsonObject& object, const char* key, int64_t& birth)
{
    bool read = true;
    birth = object.contains(QLatin1String(key)) ? object.value(QLatin1String(key)).toString().toLongLong(&read) : 0;
    return read;
}

QJsonObject toJson(const MoveRecord& record)
{
    QJsonArray placed;
    for (const PlacedItem& item : record.placed) {
        placed.append(QJsonObject{
            {QStringLiteral("name"), item.name},
            {QStringLiteral("device"), numberText(item.device)},
            {QStringLiteral("inode"), numberText(item.inode)},
            {QStringLiteral("files"), numberText(item.held.files)},
            {QStringLiteral("bytes"), numberText(item.held.bytes)},
            {QStringLiteral("sourceDevice"), numberText(item.sourceDevice)},
            {QStringLiteral("sourceInode"), numberText(item.sourceInode)},
            {QStringLiteral("sourceFiles"), numberText(item.copied.files)},
            {QStringLiteral("sourceBytes"), numberText(item.copied.bytes)},
            {QStringLiteral("sourceLate"), numberText(item.copied.late)},
            {QStringLiteral("birth"), QString::number(item.birth)},
            {QStringLiteral("handle"), QString::fromStdString(PosixCopy::HandleText(item.handle))},
            {QStringLiteral("sourceBirth"), QString::number(item.sourceBirth)},
            {QStringLiteral("sourceHandle"), QString::fromStdString(PosixCopy::HandleText(item.sourceHandle))}});
    }
    return QJsonObject{{QStringLiteral("version"), record.version},
                       {QStringLiteral("oldRoot"), record.oldRoot},
                       {QStringLiteral("newRoot"), record.newRoot},
                       {QStringLiteral("stage"), int(record.stage)},
                       {QStringLiteral("copyBegan"), QString::number(record.copyBegan)},
                       {QStringLiteral("staging"), record.stagingPrefix},
                       {QStringLiteral("placed"), placed},
                       {QStringLiteral("lent"), lentToJson(record.lent)},
                       {QStringLiteral("givenBack"), givenBackToJson(record.givenBack)}};
}

bool fromJson(const QJsonObject& object, MoveRecord& record)
{
    record.oldRoot = object.value(QStringLiteral("oldRoot")).toString();
    record.newRoot = object.value(QStringLiteral("newRoot")).toString();
    const int stage = object.value(QStringLiteral("stage")).toInt(0);
    record.stagingPrefix = object.value(QStringLiteral("staging")).toString();
    bool dated = false;
    record.copyBegan = object.value(QStringLiteral("copyBegan")).toString().toLongLong(&dated);
    // A record of the first form says none.
    const QJsonValue version = object.value(QStringLiteral("version"));
    record.version = version.isUndefined() ? 1 : version.toInt(0);
    if (!dated || record.version < 1 || record.version > kMoveRecordVersion || !isRoot(record.oldRoot) ||
        !isRoot(record.newRoot) || stage < int(MoveStage::Copying) || stage > int(MoveStage::RemovingOldRoot) ||
        !isPlainName(record.stagingPrefix) || !record.stagingPrefix.startsWith(kStagingPrefix))
        return false;
    record.stage = MoveStage(stage);
    record.placed.clear();
    for (const QJsonValue& value : object.value(QStringLiteral("placed")).toArray()) {
        const QJsonObject item = value.toObject();
        PlacedItem placed;
        placed.name = item.value(QStringLiteral("name")).toString();
        if (!isPlainName(placed.name) || !readNumber(item, "device", placed.device) ||
            !readNumber(item, "inode", placed.inode) || !readNumber(item, "files", placed.held.files) ||
            !readNumber(item, "bytes", placed.held.bytes) || !readNumber(item, "sourceDevice", placed.sourceDevice) ||
            !readNumber(item, "sourceInode", placed.sourceInode) ||
            !readNumber(item, "sourceFiles", placed.copied.files) ||
            !readNumber(item, "sourceBytes", placed.copied.bytes) ||
            !readNumber(item, "sourceLate", placed.copied.late) || !readBirth(item, "birth", placed.birth) ||
            !readHandle(item, "handle", placed.handle) || !readBirth(item, "sourceBirth", placed.sourceBirth) ||
            !readHandle(item, "sourceHandle", placed.sourceHandle))
            return false;
        record.placed.append(placed);
    }
    return lentFromJson(object.value(QStringLiteral("lent")), record.lent) &&
           givenBackFromJson(object.value(QStringLiteral("givenBack")), record.givenBack);
}

}  // namespace

namespace {

PosixCopy::ItemIdentity identityOf(uint64_t device, uint64_t inode, int64_t birth, const std::string& handle)
{
    PosixCopy::ItemIdentity identity;
    identity.device = dev_t(device);
    identity.inode = ino_t(inode);
    identity.birth = birth;
    identity.handle = handle;
    return identity;
}

}  // namespace

PosixCopy::ItemIdentity copyIdentity(const PlacedItem& item)
{
    return identityOf(item.device, item.inode, item.birth, item.handle);
}

PosixCopy::ItemIdentity sourceIdentity(const PlacedItem& item)
{
    return identityOf(item.sourceDevice, item.sourceInode, item.sourceBirth, item.sourceHandle);
}

bool takeIdentities(PlacedItem& item, const QString& copy, const QString& source)
{
    PosixCopy::ItemIdentity copied;
    PosixCopy::ItemIdentity original;
    if (PosixCopy::IdentityAt(AT_FDCWD, QFile::encodeName(copy).constData(), copied) != 0 ||
        PosixCopy::IdentityAt(AT_FDCWD, QFile::encodeName(source).constData(), original) != 0)
        return false;
    item.device = uint64_t(copied.device);
    item.inode = uint64_t(copied.inode);
    item.birth = copied.birth;
    item.handle = copied.handle;
    item.sourceDevice = uint64_t(original.device);
    item.sourceInode = uint64_t(original.inode);
    item.sourceBirth = original.birth;
    item.sourceHandle = original.handle;
    return true;
}

IdentityMatch matchIdentity(const PosixCopy::ItemIdentity& recorded, const PosixCopy::ItemIdentity& found)
{
    if (recorded.Known())
        return PosixCopy::SameItem(recorded, found) ? IdentityMatch::Same : IdentityMatch::Other;
    return recorded.device == found.device && recorded.inode == found.inode ? IdentityMatch::SameNumbers
                                                                            : IdentityMatch::Other;
}

bool isPlacedCopy(const QString& path, const MoveRecord& record, const PlacedItem& item)
{
    const PosixCopy::ItemIdentity recorded = copyIdentity(item);
    if (!recorded.Known() && record.version >= kMoveRecordVersion)
        return false;
    return isRecordedItem(path, recorded);
}

bool isRecordedItem(const QString& path, const PosixCopy::ItemIdentity& recorded)
{
    PosixCopy::ItemIdentity found;
    return PosixCopy::IdentityAt(AT_FDCWD, QFile::encodeName(path).constData(), found) == 0 &&
           matchIdentity(recorded, found) != IdentityMatch::Other;
}

QString moveRecordPath()
{
    return QDir(userApplicationSupportFolder()).absoluteFilePath(QStringLiteral("Talmero/Brivel/DataRootMove.record"));
}

bool writeMoveRecord(const QString& path, const MoveRecord& record)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // A handler of its own: the shared one may have been told not to wait for the disk.
    const ZvCore::BaseFileHandler writer;
    return writer.writeFile(path, QJsonDocument(toJson(record)).toJson());
}

RecordState readMoveRecord(const QString& path, MoveRecord& record)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.exists() ? RecordState::Unreadable : RecordState::None;
    if (file.size() > kLargestRecord)
        return RecordState::Unreadable;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject() || !fromJson(document.object(), record))
        return RecordState::Unreadable;
    return RecordState::Read;
}

QString enteredFoldersPath(const QString& path)
{
    return path + QStringLiteral(".entered");
}

bool removeMoveRecord(const QString& path)
{
    QFile::remove(enteredFoldersPath(path));
    QFile::remove(documentPrintsPath(path));
    if (!QFile::remove(path) && QFileInfo::exists(path))
        return false;
    return syncFolder(QFileInfo(path).absolutePath());
}
