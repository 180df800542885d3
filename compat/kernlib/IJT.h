#pragma once

#include <QString>

#include "XmlPathDocument.h"

namespace ZvCore {

// A job ticket: an XML document whose document element is "JobTicket".
class IJT : public XmlPathDocument {
public:
    static const QString cRootElement;

    // The ticket at `path`, or null when the file is not one. `checkRoot` refuses documents with
    // another document element; `createIfMissing` gives an empty ticket for a missing file;
    // `quiet` keeps failures out of the log.
    static IJT* open(const QString& path, bool checkRoot, bool createIfMissing, bool quiet);
    // The ticket the bytes of a file hold, read by the caller, or null when they hold none.
    static IJT* parse(const QByteArray& bytes, bool checkRoot);
    // Writes the ticket to `path`; an existing file is replaced only when `overwrite`.
    bool saveToFile(const QString& path, bool overwrite) const;

private:
    IJT() = default;
};

}  // namespace ZvCore
