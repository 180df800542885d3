// Implements the documents' prints: one read of a document gives its bytes and its print; the prints
// are kept one line per document, its path as base64 and a closing field last, so that a line cut
// short names nothing, written atomically and synced like the record.
#include "DocumentPrints.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "compat/kernlib/BaseFileHandler.h"
#include "compat/posix/AccessLend.h"
#include "compat/posix/CopyJudgement.h"
#include "compat/posix/PosixIO.h"

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Far more than the documents of any data root.
constexpr qint64 kLargestPrints = qint64(1) << 30;
// The largest document a parser takes.
constexpr qint64 kLargestDocument = std::numeric_limits<int>::max() - 1;
constexpr int64_t kNanosecondsPerSecond = 1000000000;
// size, time, mode, owner, group, digest, attributes, path and the closing field.
constexpr int kFields = 9;
const QByteArray kClosingField = QByteArrayLiteral(".");
// SHA-256.
constexpr int kDigestLength = 32;

int64_t modifiedOf(const struct stat& status)
{
    return int64_t(status.st_mtim.tv_sec) * kNanosecondsPerSecond + status.st_mtim.tv_nsec;
}

int64_t changedOf(const struct stat& status)
{
    return int64_t(status.st_ctim.tv_sec) * kNanosecondsPerSecond + status.st_ctim.tv_nsec;
}

QByteArray attributesDigest(const Attributes& attributes)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const auto& [name, value] : attributes) {
        // Each part framed by its length: no two lists read alike.
        const quint64 lengths[2] = {name.size(), value.size()};
        hash.addData(reinterpret_cast<const char*>(lengths), int(sizeof lengths));
        hash.addData(name.data(), int(name.size()));
        hash.addData(value.data(), int(value.size()));
    }
    return hash.result();
}

// The file's bytes to its end, sized by what fstat said: a file that does not change while it is read
// takes one read and one more that finds its end. False when it holds more than a parser takes, or
// when a read fails (`error` then says why).
bool readBytes(int fd, uint64_t size, QByteArray& bytes, int& error)
{
    if (size >= uint64_t(kLargestDocument))
        return false;
    bytes.resize(int(size + 1));
    qint64 have = 0;
    for (;;) {
        if (have == bytes.size()) {
            // A file that grew meanwhile: read on, then the print tells.
            if (have >= kLargestDocument)
                return false;
            bytes.resize(int(std::min(have * 2 + 1, kLargestDocument)));
        }
        const ssize_t got =
            PosixIO::RetryInterrupted([&] { return ::read(fd, bytes.data() + have, size_t(bytes.size() - have)); });
        if (got < 0) {
            error = errno;
            return false;
        }
        if (got == 0)
            break;
        have += got;
    }
    bytes.resize(int(have));
    return true;
}

// What opening a document found: its descriptor, and the attributes it carries, read while it could
// be read (a user's attributes need read access).
struct Opened {
    PosixIO::Descriptor file;
    int error = 0;
    bool regular = true;
    bool attributesRead = false;
    Attributes attributes;
    bool notGivenBack = false;
    bool throughLink = false;  // a link followed
};

void openDocument(int folder, const char* name, LastLink link, Opened& opened)
{
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    opened.file.Reset(::openat(folder, name, kFlags | O_NOFOLLOW));
    if (!opened.file.IsOpen() && errno == ELOOP && link == LastLink::Followed) {
        opened.file.Reset(::openat(folder, name, kFlags));
        opened.throughLink = true;
    }
    if (opened.file.IsOpen()) {
        opened.attributesRead = PosixCopy::CarriedAttributes(opened.file.Get(), opened.attributes);
        return;
    }
    const int error = errno;
    const PosixIO::Descriptor item(::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (!item.IsOpen() || ::fstat(item.Get(), &status) != 0) {
        opened.error = errno;
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        opened.regular = false;
        return;
    }
    if (error != EACCES || status.st_uid != ::geteuid()) {
        opened.error = error;
        return;
    }
    PosixCopy::Lend lend;
    if (const int failed = PosixCopy::LendAccess(item.Get(), S_IRUSR, lend)) {
        opened.error = failed;
        return;
    }
    opened.file.Reset(::open(PosixIO::SelfPath(item.Get()).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    opened.error = opened.file.IsOpen() ? 0 : errno;
    if (opened.file.IsOpen())
        opened.attributesRead = PosixCopy::CarriedAttributes(opened.file.Get(), opened.attributes);
    opened.notGivenBack = !PosixCopy::IsBack(PosixCopy::GiveBack(item.Get(), lend));
}

}  // namespace

bool DocumentPrint::operator==(const DocumentPrint& other) const
{
    return size == other.size && modified == other.modified && mode == other.mode && owner == other.owner &&
           group == other.group && digest == other.digest && attributes == other.attributes;
}

DocumentRead readDocument(int folder, const char* name, LastLink link, const struct stat* expected)
{
    DocumentRead read;
    Opened opened;
    openDocument(folder, name, link, opened);
    read.lentNotGivenBack = opened.notGivenBack;
    struct stat before;
    if (opened.error == 0 && opened.regular && ::fstat(opened.file.Get(), &before) != 0)
        opened.error = errno;
    if (opened.error != 0 || !opened.regular || !S_ISREG(before.st_mode)) {
        read.error = opened.error;
        return read;
    }
    read.regular = true;
    if (!readBytes(opened.file.Get(), uint64_t(before.st_size), read.bytes, read.error)) {
        // One whose read failed is not read, never taken for no document.
        read.bytes.clear();
        return read;
    }
    // The print holds what was read only where nothing changed the file meanwhile.
    struct stat after;
    const bool itself =
        !opened.throughLink &&
        (expected == nullptr || (before.st_dev == expected->st_dev && before.st_ino == expected->st_ino));
    read.printed = opened.attributesRead && itself && ::fstat(opened.file.Get(), &after) == 0 &&
                   changedOf(after) == changedOf(before) && uint64_t(read.bytes.size()) == uint64_t(before.st_size);
    if (!read.printed)
        return read;
    read.print.size = uint64_t(before.st_size);
    read.print.modified = modifiedOf(before);
    read.print.mode = uint32_t(before.st_mode);
    read.print.owner = uint32_t(before.st_uid);
    read.print.group = uint32_t(before.st_gid);
    read.print.digest = QCryptographicHash::hash(read.bytes, QCryptographicHash::Sha256);
    read.print.attributes = attributesDigest(opened.attributes);
    return read;
}

bool takeDocumentPrint(int folder, const char* name, DocumentPrint& print)
{
    DocumentRead read = readDocument(folder, name);
    print = read.print;
    return read.printed;
}

bool matchesDocumentPrint(int folder, const char* name, const struct stat& status, const DocumentPrint& print,
                          bool* lentNotGivenBack)
{
    // The cheap figures first: most changes show in them.
    if (!S_ISREG(status.st_mode) || uint64_t(status.st_size) != print.size || modifiedOf(status) != print.modified ||
        uint32_t(status.st_mode) != print.mode || uint32_t(status.st_uid) != print.owner ||
        uint32_t(status.st_gid) != print.group)
        return false;
    const DocumentRead read = readDocument(folder, name, LastLink::NotFollowed, &status);
    if (lentNotGivenBack != nullptr)
        *lentNotGivenBack = read.lentNotGivenBack;
    return read.printed && read.print == print;
}

QString documentPrintsPath(const QString& recordPath)
{
    return recordPath + QStringLiteral(".documents");
}

bool writeDocumentPrints(const QString& path, const DocumentPrints& prints)
{
    QByteArray text;
    for (const auto& [relative, print] : prints)
        text += QByteArray::number(qulonglong(print.size)) + ' ' + QByteArray::number(qlonglong(print.modified)) + ' ' +
                QByteArray::number(print.mode) + ' ' + QByteArray::number(print.owner) + ' ' +
                QByteArray::number(print.group) + ' ' + print.digest.toHex() + ' ' + print.attributes.toHex() + ' ' +
                QByteArray::fromStdString(relative).toBase64() + ' ' + kClosingField + '\n';
    // A handler of its own: the shared one may have been told not to wait for the disk.
    const ZvCore::BaseFileHandler writer;
    return writer.writeFile(path, text);
}

DocumentPrints readDocumentPrints(const QString& path)
{
    DocumentPrints prints;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestPrints)
        return prints;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != kFields || fields.last() != kClosingField)
            continue;
        DocumentPrint print;
        bool read[5] = {};
        print.size = fields[0].toULongLong(&read[0]);
        print.modified = fields[1].toLongLong(&read[1]);
        print.mode = fields[2].toUInt(&read[2]);
        print.owner = fields[3].toUInt(&read[3]);
        print.group = fields[4].toUInt(&read[4]);
        print.digest = QByteArray::fromHex(fields[5]);
        print.attributes = QByteArray::fromHex(fields[6]);
        const auto relative = QByteArray::fromBase64Encoding(fields[7], QByteArray::AbortOnBase64DecodingErrors);
        if (!read[0] || !read[1] || !read[2] || !read[3] || !read[4] || print.digest.size() != kDigestLength ||
            print.attributes.size() != kDigestLength || !relative || relative.decoded.isEmpty())
            continue;
        prints[relative.decoded.toStdString()] = print;
    }
    return prints;
}
