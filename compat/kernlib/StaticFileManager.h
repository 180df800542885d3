#pragma once

#include <QString>

namespace ZvCore {

// Path helpers of the framework.
class StaticFileManager {
public:
    // The path with "." and ".." components resolved, repeated and trailing "/" removed; a
    // relative path stays relative and an empty text stays empty.
    static QString cleanPath(const QString& path);
};

}  // namespace ZvCore
