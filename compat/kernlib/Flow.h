#pragma once

#include <QString>

#include "XmlPathDocument.h"

namespace ZvCore {

// A flow: an XML document whose document element is "Flow" with a "version" attribute.
class Flow : public XmlPathDocument {
public:
    static const QString cRootElement;
    static const QString cVersionAttribute;
    // The flow format version this library writes.
    static constexpr int cCurrentVersion = 12;

    // The flow at `path`, or null when the file is not one.
    static Flow* open(const QString& path);
    // The flow the bytes of a file hold, read by the caller, or null when they hold none.
    static Flow* parse(const QByteArray& bytes);
    // Raises a missing or older version to the current one; a newer version stays.
    // True when the version changed.
    bool UpdateVersion();
    int version() const;
    // Writes the flow to `path`, replacing the file.
    bool save(const QString& path) const;

private:
    Flow() = default;
};

}  // namespace ZvCore
