// Implements the comparison of data-root folders by whole path components.
#include "DataRootPaths.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool isWithin(const QString& path, const QString& folder)
{
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path.startsWith(folder) && path.size() > folder.size() && path.at(folder.size()) == QLatin1Char('/');
}

RootRelation relationOfPaths(const QString& newRoot, const QString& oldRoot)
{
    if (newRoot.isEmpty() || oldRoot.isEmpty())
        return RootRelation::Apart;
    if (newRoot == oldRoot)
        return RootRelation::Same;
    if (isWithin(newRoot, oldRoot))
        return RootRelation::Inside;
    if (isWithin(oldRoot, newRoot))
        return RootRelation::Contains;
    return RootRelation::Apart;
}

}  // namespace

RootRelation relationOfRoots(const QString& newRoot, const QString& oldRoot)
{
    const RootRelation written = relationOfPaths(QDir::cleanPath(newRoot), QDir::cleanPath(oldRoot));
    if (written != RootRelation::Apart)
        return written;
    // A missing folder has no canonical path and is then compared as written only.
    return relationOfPaths(QFileInfo(newRoot).canonicalFilePath(), QFileInfo(oldRoot).canonicalFilePath());
}
