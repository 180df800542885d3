// Implements the documents' prints: one line per document, its path as base64, written atomically
// and synced like the record.
#include "DocumentPrints.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>

#include "compat/kernlib/BaseFileHandler.h"
#include "compat/posix/PosixIO.h"

namespace {

// Far more than the documents of any data root.
constexpr qint64 kLargestPrints = qint64(1) << 30;
constexpr int64_t kNanosecondsPerSecond = 1000000000;
constexpr int kFields = 7;
// SHA-256.
constexpr int kDigestLength = 32;

int64_t modifiedOf(const struct stat& status)
{
    return int64_t(status.st_mtim.tv_sec) * kNanosecondsPerSecond + status.st_mtim.tv_nsec;
}

// The digest of the file's bytes through the descriptor; empty when it cannot be read whole.
QByteArray digestOf(int fd, uint64_t size)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::string bytes;
    if (PosixIO::ReadToEnd(fd, bytes) != 0 || bytes.size() != size)
        return QByteArray();
    hash.addData(bytes.data(), int(bytes.size()));
    return hash.result();
}

bool readPrint(int folder, const char* name, const struct stat* expected, DocumentPrint& print)
{
    const PosixIO::Descriptor file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    if (!file.IsOpen() || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    if (expected != nullptr && (status.st_dev != expected->st_dev || status.st_ino != expected->st_ino))
        return false;
    print.size = uint64_t(status.st_size);
    print.modified = modifiedOf(status);
    print.mode = uint32_t(status.st_mode);
    print.owner = uint32_t(status.st_uid);
    print.group = uint32_t(status.st_gid);
    print.digest = digestOf(file.Get(), print.size);
    return !print.digest.isEmpty();
}

}  // namespace

bool takeDocumentPrint(int folder, const char* name, DocumentPrint& print)
{
    return readPrint(folder, name, nullptr, print);
}

bool matchesDocumentPrint(int folder, const char* name, const struct stat& status, const DocumentPrint& print)
{
    // The cheap figures first: most changes show in them.
    if (!S_ISREG(status.st_mode) || uint64_t(status.st_size) != print.size || modifiedOf(status) != print.modified ||
        uint32_t(status.st_mode) != print.mode || uint32_t(status.st_uid) != print.owner ||
        uint32_t(status.st_gid) != print.group)
        return false;
    DocumentPrint found;
    return readPrint(folder, name, &status, found) && found.size == print.size && found.modified == print.modified &&
           found.digest == print.digest;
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
                QByteArray::number(print.group) + ' ' + print.digest.toHex() + ' ' +
                QByteArray::fromStdString(relative).toBase64() + '\n';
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
        if (fields.size() != kFields)
            continue;
        DocumentPrint print;
        bool read[5] = {};
        print.size = fields[0].toULongLong(&read[0]);
        print.modified = fields[1].toLongLong(&read[1]);
        print.mode = fields[2].toUInt(&read[2]);
        print.owner = fields[3].toUInt(&read[3]);
        print.group = fields[4].toUInt(&read[4]);
        print.digest = QByteArray::fromHex(fields[5]);
        const auto relative = QByteArray::fromBase64Encoding(fields[6], QByteArray::AbortOnBase64DecodingErrors);
        if (!read[0] || !read[1] || !read[2] || !read[3] || !read[4] || print.digest.size() != kDigestLength ||
            !relative || relative.decoded.isEmpty())
            continue;
        prints[relative.decoded.toStdString()] = print;
    }
    return prints;
}
