// Implements flow documents: opening one, reading its format version and raising an older
// version to the current one.

#include "Flow.h"

namespace ZvCore {

const QString Flow::cRootElement = QStringLiteral("Flow");
const QString Flow::cVersionAttribute = QStringLiteral("version");

Flow* Flow::open(const QString& path)
{
    Flow* flow = new Flow();
    if (flow->load(path) && flow->rootName() == cRootElement)
        return flow;
    delete flow;
    return nullptr;
}

Flow* Flow::parse(const QByteArray& bytes)
{
    Flow* flow = new Flow();
    if (flow->read(bytes) && flow->rootName() == cRootElement)
        return flow;
    delete flow;
    return nullptr;
}

int Flow::version() const
{
    // A missing or unreadable version counts as 0, the oldest.
    bool present = false;
    return rootAttribute(cVersionAttribute, &present).toInt();
}

bool Flow::UpdateVersion()
{
    bool present = false;
    if (rootAttribute(cVersionAttribute, &present).toInt() >= cCurrentVersion && present)
        return false;
    setRootAttribute(cVersionAttribute, QString::number(cCurrentVersion));
    return true;
}

bool Flow::save(const QString& path) const
{
    return store(path, true);
}

}  // namespace ZvCore
