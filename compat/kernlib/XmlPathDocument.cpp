// Implements path moving inside XML documents and their loading and saving. Only whole path
// components match: "/old/rootX" is not below "/old/root".
#include "XmlPathDocument.h"

#include <QFileInfo>

#include "BaseFileHandler.h"

namespace ZvCore {

namespace {

QString withoutTrailingSlashes(const QString& path)
{
    int end = path.size();
    while (end > 0 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    return path.left(end);
}

// Visits every node of the tree below `root` without recursion, so deep documents cannot
// exhaust the stack.
template <typename Visit>
void forEachNode(const QDomNode& root, Visit visit)
{
    QDomNode node = root;
    while (!node.isNull()) {
        visit(node);
        if (!node.firstChild().isNull()) {
            node = node.firstChild();
            continue;
        }
        while (!node.isNull() && node != root && node.nextSibling().isNull())
            node = node.parentNode();
        if (node.isNull() || node == root)
            break;
        node = node.nextSibling();
    }
}

int rewriteAttributes(const QDomElement& element, const QString& oldRoot, const QString& newRoot)
{
    int changed = 0;
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        QDomAttr attribute = attributes.item(i).toAttr();
        QString value = attribute.value();
        if (rewriteRootedPath(value, oldRoot, newRoot)) {
            attribute.setValue(value);
            ++changed;
        }
    }
    return changed;
}

int rewriteText(QDomText text, const QString& oldRoot, const QString& newRoot)
{
    QString value = text.data();
    if (!rewriteRootedPath(value, oldRoot, newRoot))
        return 0;
    text.setData(value);
    return 1;
}

}  // namespace

bool rewriteRootedPath(QString& value, const QString& oldRoot, const QString& newRoot)
{
    const QString from = withoutTrailingSlashes(oldRoot);
    const QString to = withoutTrailingSlashes(newRoot);
    if (from.isEmpty() || to.isEmpty() || !value.startsWith(from))
        return false;
    if (value.size() > from.size() && value.at(from.size()) != QLatin1Char('/'))
        return false;
    value = to + value.mid(from.size());
    return true;
}

int rewriteRootedPaths(QDomNode node, const QString& oldRoot, const QString& newRoot)
{
    int changed = 0;
    forEachNode(node, [&](const QDomNode& current) {
        if (current.isElement())
            changed += rewriteAttributes(current.toElement(), oldRoot, newRoot);
        else if (current.isText())  // CDATA sections too; Qt does not count them as character data
            changed += rewriteText(current.toText(), oldRoot, newRoot);
    });
    return changed;
}

int XmlPathDocument::updatePath(const QString& oldRoot, const QString& newRoot)
{
    if (keptAsText_) {
        const int changed = source_.updatePath(oldRoot, newRoot);
        if (changed > 0)
            treeMade_ = false;
        if (changed >= 0)
            return changed;
    }
    return rewriteRootedPaths(mutableDocument(), oldRoot, newRoot);
}

const QDomDocument& XmlPathDocument::document() const
{
    if (!treeMade_) {
        document_.setContent(source_.text(), true);
        treeMade_ = true;
    }
    return document_;
}

QDomDocument& XmlPathDocument::mutableDocument()
{
    document();
    keptAsText_ = false;
    return document_;
}

QString XmlPathDocument::rootName() const
{
    return keptAsText_ ? source_.rootName() : document().documentElement().tagName();
}

QString XmlPathDocument::rootAttribute(const QString& name, bool* present) const
{
    if (keptAsText_)
        return source_.rootAttribute(name, present);
    const QDomElement root = document().documentElement();
    *present = root.hasAttribute(name);
    return root.attribute(name);
}

void XmlPathDocument::setRootAttribute(const QString& name, const QString& value)
{
    if (keptAsText_ && source_.setRootAttribute(name, value)) {
        treeMade_ = false;
        return;
    }
    mutableDocument().documentElement().setAttribute(name, value);
}

bool XmlPathDocument::load(const QString& path)
{
    bool read = false;
    const QByteArray bytes =
        BaseFileHandler::instance() ? BaseFileHandler::instance()->readFile(path, &read) : QByteArray();
    if (!read)
        return false;
    keptAsText_ = source_.parse(bytes);
    treeMade_ = !keptAsText_;
    document_.clear();
    // What the text scan does not keep, the tree parser decides on.
    return keptAsText_ || document_.setContent(bytes, true);
}

bool XmlPathDocument::store(const QString& path, bool overwrite) const
{
    BaseFileHandler* handler = BaseFileHandler::instance();
    if (handler == nullptr || (!overwrite && QFileInfo::exists(path)))
        return false;
    return keptAsText_ ? handler->writeFile(path, source_.bytes()) : handler->writeXml(document_, path, false);
}

}  // namespace ZvCore
