// Implements the checks before a move that the copy asks for: the new root's access by every user,
// and the names of the old root's folders, read as the bytes they are.
#include "MoveCopyChecks.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

#include "ToolText.h"

namespace {

// The name shown with every byte that is no UTF-8 written as \xHH.
QString shownName(const QByteArray& name)
{
    QString shown;
    for (int at = 0; at < name.size();) {
        int length = 1;
        for (; length <= 4 && at + length <= name.size(); ++length) {
            const QByteArray piece = name.mid(at, length);
            const QString text = QString::fromUtf8(piece);
            if (!text.contains(QChar::ReplacementCharacter) && text.toUtf8() == piece)
                break;
        }
        if (length <= 4 && at + length <= name.size()) {
            shown += QString::fromUtf8(name.mid(at, length));
            at += length;
        } else {
            shown += QStringLiteral("\\x%1").arg(uchar(name.at(at)), 2, 16, QLatin1Char('0'));
            ++at;
        }
    }
    return shown;
}

// Whether the bytes come back unchanged through the path conversion the move uses.
bool namesItself(const QByteArray& name)
{
    return QFile::encodeName(QFile::decodeName(name)) == name && QString::fromUtf8(name).toUtf8() == name;
}

// Whether every user may rename or replace what the folder holds.
bool everyUserMayChange(const QString& folder)
{
    struct stat status;
    return ::stat(QFile::encodeName(folder).constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           (status.st_mode & S_IWOTH) != 0 && (status.st_mode & S_ISVTX) == 0;
}

// The first folder above `folder` every user may change, on the path as given and on the one its
// links lead to; empty when there is none.
QString changeableFolderAbove(const QString& folder)
{
    const QString real = QFileInfo(folder).canonicalFilePath();
    for (const QString& path : {QDir::cleanPath(folder), real}) {
        for (QString above = QFileInfo(path).path(); !path.isEmpty() && above != path;
             above = QFileInfo(above).path()) {
            if (everyUserMayChange(above))
                return above;
            if (above == QLatin1String("/"))
                break;
        }
    }
    return QString();
}

}  // namespace

QString MoveCopyChecks::newRootAccessRefusal(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return QString();  // the other checks name it
    if (everyUserMayChange(folder))
        return tr("Folder '%1' can be changed by every user of this computer. Please, choose another folder")
            .arg(folder);
    // Whoever may rename the folder or one above it may put a folder of their own in its place.
    const QString above = changeableFolderAbove(folder);
    if (above.isEmpty())
        return QString();
    return tr("Folder '%1' lies in '%2', which every user of this computer can change. Please, choose another folder")
        .arg(folder, above);
}

QString MoveCopyChecks::oldRootNamesRefusal(const QString& oldRoot)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(QFile::encodeName(oldRoot).constData()), ::closedir);
    if (!listing)
        return QString();
    while (const dirent* entry = ::readdir(listing.get())) {
        const QByteArray name(entry->d_name);
        if (name.startsWith('.') || namesItself(name))
            continue;  // hidden items are not copied
        struct stat status;
        const QByteArray path = QFile::encodeName(oldRoot) + '/' + name;
        if (::stat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
            continue;  // loose files are not copied either
        return ToolText::tr("The application data root '%1' cannot be moved: the name of its folder '%2' is not "
                            "UTF-8 text. Please, rename that folder")
            .arg(oldRoot, shownName(name));
    }
    return QString();
}
