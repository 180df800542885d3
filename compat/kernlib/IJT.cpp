// Implements job tickets: opening one (optionally as an empty ticket when the file is missing)
// and saving it.

#include "IJT.h"

#include <QDebug>
#include <QFileInfo>

namespace ZvCore {

const QString IJT::cRootElement = QStringLiteral("JobTicket");

IJT* IJT::open(const QString& path, bool checkRoot, bool createIfMissing, bool quiet)
{
    IJT* ticket = new IJT();
    if (createIfMissing && !QFileInfo::exists(path)) {
        QDomDocument& document = ticket->newDocument();
        document.appendChild(document.createElement(cRootElement));
        return ticket;
    }
    if (ticket->load(path) && (!checkRoot || ticket->rootName() == cRootElement))
        return ticket;
    if (!quiet)
        qWarning().noquote() << "Not a job ticket:" << path;
    delete ticket;
    return nullptr;
}

IJT* IJT::parse(const QByteArray& bytes, bool checkRoot)
{
    IJT* ticket = new IJT();
    if (ticket->read(bytes) && (!checkRoot || ticket->rootName() == cRootElement))
        return ticket;
    delete ticket;
    return nullptr;
}

bool IJT::saveToFile(const QString& path, bool overwrite) const
{
    return store(path, overwrite);
}

}  // namespace ZvCore
