#include "StaticFileManager.h"

#include <QDir>

namespace ZvCore {

QString StaticFileManager::cleanPath(const QString& path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(path);
}

}  // namespace ZvCore
