// Implements path moving inside XML documents and their loading and saving. Only whole path
// components match: "/old/rootX" is not below "/old/root".
#include "XmlPathDocument.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "BaseFileHandler.h"
#include "XmlOldRootCheck.h"

namespace ZvCore {

namespace {

const QString kCdataClosing = QStringLiteral("]]>");

bool isXmlSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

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

int rewriteAttributes(const QDomElement& element, const RootedPathMove& move)
{
    int changed = 0;
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        QDomAttr attribute = attributes.item(i).toAttr();
        QString value = attribute.value();
        if (move.apply(value)) {
            attribute.setValue(value);
            ++changed;
        }
    }
    return changed;
}

// The nodes that hold `value` as character data: CDATA sections, split after each "]]" that a ">"
// follows, when `cdata` and the value holds no carriage return (which a CDATA section would read
// as a line feed); else one text.
std::vector<QDomNode> characterData(QDomDocument document, const QString& value, bool cdata)
{
    if (!cdata || value.contains(QLatin1Char('\r')))
        return {document.createTextNode(value)};
    std::vector<QDomNode> sections;
    int from = 0;
    for (int at = value.indexOf(kCdataClosing); at >= 0; at = value.indexOf(kCdataClosing, at + 1)) {
        sections.push_back(document.createCDATASection(value.mid(from, at + 2 - from)));
        from = at + 2;
    }
    sections.push_back(document.createCDATASection(value.mid(from)));
    return sections;
}

// Puts `value` in place of the run of character data, as CDATA when the run began with it.
void replaceRun(QDomNode parent, const std::vector<QDomNode>& run, const QString& value)
{
    for (const QDomNode& node : characterData(parent.ownerDocument(), value, run.front().isCDATASection()))
        parent.insertBefore(node, run.front());
    for (const QDomNode& node : run)
        parent.removeChild(node);
}

// Rewrites each run of adjacent text and CDATA children of `parent` as one value.
int rewriteRuns(QDomNode parent, const RootedPathMove& move)
{
    int changed = 0;
    QDomNode child = parent.firstChild();
    while (!child.isNull()) {
        if (!child.isText()) {  // CDATA sections are text too
            child = child.nextSibling();
            continue;
        }
        std::vector<QDomNode> run;
        QString value;
        for (; !child.isNull() && child.isText(); child = child.nextSibling()) {
            run.push_back(child);
            value += child.toText().data();
        }
        if (move.apply(value)) {
            replaceRun(parent, run, value);
            ++changed;
        }
    }
    return changed;
}

}  // namespace

RootedPathMove::RootedPathMove(const QString& oldRoot, const QString& newRoot)
    : from_(withoutTrailingSlashes(oldRoot)),
      to_(withoutTrailingSlashes(newRoot)),
      fromBytes_(from_.toUtf8()),
      // Only what a path of a URL holds as itself is left: "&" and "'" too are encoded, so that the
      // new root's part reads as itself in any value.
      toEncoded_(QString::fromLatin1(QUrl::toPercentEncoding(to_, "/!$()*+,;=:@")))
{
}

namespace {

// Whether the rest of a path after a root has a ".." that leads out of it: such a path is not below
// the root, so moving the root's characters would make it name something else. In a URL the rest
// ends at a query or a fragment and only "%" with two hex digits is decoded; an encoded NUL, which
// ends the path for some readers and not for others, names no one path and counts as leading out.
bool leadsOut(QStringView rest, bool url)
{
    int end = rest.size();
    while (end > 0 && isXmlSpace(rest.at(end - 1)))
        --end;
    // Only ".", "/" and NUL count here: any other character stands as one byte.
    QByteArray path;
    for (int i = 0; i < end; ++i) {
        const QChar c = rest.at(i);
        if (url && (c == QLatin1Char('?') || c == QLatin1Char('#')))
            break;
        if (url && c == QLatin1Char('%') && i + 2 < end && isHexDigit(rest.at(i + 1)) && isHexDigit(rest.at(i + 2))) {
            path.append(char(rest.mid(i + 1, 2).toString().toUInt(nullptr, 16)));
            i += 2;
        } else {
            path.append(c.unicode() < 0x80 ? char(c.unicode()) : 'x');
        }
    }
    if (path.contains('\0'))
        return true;
    int below = 0;
    for (const QByteArray& component : path.split('/')) {
        if (component == "..") {
            if (--below < 0)
                return true;
        } else if (!component.isEmpty() && component != ".") {
            ++below;
        }
    }
    return false;
}

}  // namespace

bool RootedPathMove::find(QStringView value, Place* place) const
{
    if (from_.isEmpty() || to_.isEmpty())
        return false;
    int start = 0;
    while (start < value.size() && isXmlSpace(value.at(start)))
        ++start;
    const QStringView rest = value.mid(start);
    // The root ends where the value does but for white space, or at "/" (in a URL also where the
    // path ends, or at an encoded "/").
    const auto endsPath = [&rest](int at, bool url) {
        if (at == rest.size() || rest.at(at) == QLatin1Char('/'))
            return true;
        const QStringView after = rest.mid(at);
        if (url && (after.startsWith(QLatin1Char('?')) || after.startsWith(QLatin1Char('#')) ||
                    after.startsWith(QLatin1String("%2F"), Qt::CaseInsensitive)))
            return true;
        return std::all_of(after.begin(), after.end(), isXmlSpace);
    };
    if (rest.startsWith(from_) && endsPath(from_.size(), false) && !leadsOut(rest.mid(from_.size()), false)) {
        if (place != nullptr)
            *place = Place{start, int(from_.size()), to_};
        return true;
    }
    const int path = localFileUrlPathStart(rest);
    if (path < 0)
        return false;
    // The path's bytes, percent-encoded or as characters, against the old root's.
    int i = path;
    int matched = 0;
    while (matched < fromBytes_.size() && i < rest.size()) {
        QByteArray bytes;
        if (rest.at(i) == QLatin1Char('%') && i + 2 < rest.size() && isHexDigit(rest.at(i + 1)) &&
            isHexDigit(rest.at(i + 2))) {
            bytes.append(char(rest.mid(i + 1, 2).toString().toUInt(nullptr, 16)));
            i += 3;
        } else {
            const int units = rest.at(i).isHighSurrogate() && i + 1 < rest.size() ? 2 : 1;
            bytes = rest.mid(i, units).toUtf8();
            i += units;
        }
        if (fromBytes_.mid(matched, bytes.size()) != bytes)
            return false;
        matched += bytes.size();
    }
    if (matched < fromBytes_.size() || !endsPath(i, true) || leadsOut(rest.mid(i), true))
        return false;
    if (place != nullptr)
        *place = Place{start + path, i - path, toEncoded_};
    return true;
}

bool RootedPathMove::matches(QStringView value) const
{
    return find(value, nullptr);
}

QString RootedPathMove::moved(QStringView value, const Place& place)
{
    QString out;
    out.reserve(value.size() - place.length + place.by.size());
    out.append(value.left(place.at));
    out.append(place.by);
    out.append(value.mid(place.at + place.length));
    return out;
}

bool RootedPathMove::apply(QString& value) const
{
    Place place;
    if (!find(value, &place))
        return false;
    value = moved(value, place);
    return true;
}

bool rewriteRootedPath(QString& value, const QString& oldRoot, const QString& newRoot)
{
    return RootedPathMove(oldRoot, newRoot).apply(value);
}

int rewriteRootedPaths(QDomNode node, const QString& oldRoot, const QString& newRoot)
{
    const RootedPathMove move(oldRoot, newRoot);
    int changed = 0;
    // Runs are rewritten from their parent, before the walk goes down into them.
    forEachNode(node, [&](const QDomNode& current) {
        if (current.isElement())
            changed += rewriteAttributes(current.toElement(), move);
        if (current.isElement() || current.isDocument() || current.isDocumentFragment())
            changed += rewriteRuns(current, move);
    });
    return changed;
}

void setElementText(QDomElement element, const QString& text)
{
    std::vector<std::vector<QDomNode>> runs;
    bool inRun = false;
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        const bool character = child.isText() || child.isEntityReference();  // CDATA sections are text too
        if (character && !inRun)
            runs.emplace_back();
        if (character)
            runs.back().push_back(child);
        inRun = character;
    }
    const auto blank = [](const std::vector<QDomNode>& run) {
        return std::all_of(run.begin(), run.end(), [](const QDomNode& node) {
            const QString data = node.isText() ? node.toText().data() : QStringLiteral("&");
            return std::all_of(data.begin(), data.end(), isXmlSpace);
        });
    };
    // Every run but white space goes, so an old value cannot survive beside the new one, and with
    // it every reference that stood in it; a value written as CDATA stays CDATA.
    const auto value = std::find_if_not(runs.begin(), runs.end(), blank);
    const auto shape = value != runs.end() ? value : runs.begin();
    const bool cdata = shape != runs.end() && shape->front().isCDATASection();
    for (const QDomNode& node : characterData(element.ownerDocument(), text, cdata)) {
        if (value != runs.end())
            element.insertBefore(node, value->front());
        else
            element.appendChild(node);
    }
    for (auto run = runs.begin(); run != runs.end(); ++run) {
        if (value == runs.end() || run == value || !blank(*run)) {
            for (const QDomNode& node : *run)
                element.removeChild(node);
        }
    }
}

QDomElement elementInDocumentOrder(const QDomNode& node, int index)
{
    QDomElement found;
    int seen = 0;
    forEachNode(node, [&](const QDomNode& current) {
        if (current.isElement() && seen++ == index)
            found = current.toElement();
    });
    return found;
}

int indexInDocumentOrder(const QDomElement& element)
{
    int index = -1;
    int seen = 0;
    if (!element.isNull()) {
        forEachNode(element.ownerDocument(), [&](const QDomNode& current) {
            if (index < 0 && current.isElement() && current == element)
                index = seen;
            seen += current.isElement() ? 1 : 0;
        });
    }
    return index;
}

int XmlPathDocument::updatePath(const QString& oldRoot, const QString& newRoot)
{
    newValues_ += newRoot;
    keepFrom(oldRoot, -1);
    movedTo(newRoot);
    if (form_ == Form::Text) {
        int changed = 0;
        switch (source_.updatePath(oldRoot, newRoot, &changed)) {
        case XmlPathSource::Move::Done:
            viewMade_ = viewMade_ && changed == 0;
            return changed;
        case XmlPathSource::Move::Unwritable:
            fail(SaveFailure::Kind::NotReadBack);
            return -1;
        case XmlPathSource::Move::NotInPlace:
            if (!useTree())
                return -1;
            break;
        }
    }
    if (form_ == Form::Failed)
        return -1;
    const int changed = rewriteRootedPaths(tree_.document, oldRoot, newRoot);
    changeTree(changed);
    return form_ == Form::Failed ? -1 : changed;
}

// Continues with the document as a tree, read from its text as it now is.
bool XmlPathDocument::useTree()
{
    unchanged_ = source_.bytes();
    viewMade_ = false;
    treeChanged_ = false;
    if (unchanged_.isEmpty() || !readXmlTree(unchanged_, tree_)) {
        fail(SaveFailure::Kind::NotReadBack);
        return false;
    }
    form_ = Form::Tree;
    return true;
}

void XmlPathDocument::changeTree(int changes)
{
    if (changes == 0)
        return;
    treeChanged_ = true;
    if (!tree_.faithful())
        fail(tree_.lost == XmlTree::Lost::DocumentType ? SaveFailure::Kind::DocumentType
                                                       : SaveFailure::Kind::DeepElements);
}

void XmlPathDocument::fail(SaveFailure::Kind kind)
{
    failure_ = failureOf(kind);
    form_ = Form::Failed;
}

SaveFailure XmlPathDocument::failureOf(SaveFailure::Kind kind, bool inAnyForm) const
{
    SaveFailure failure;
    failure.kind = kind;
    // Text keeps a character its encoding cannot hold as a reference; the tree's writer cannot.
    const bool text = form_ == Form::Text;
    const QString encoding = text ? source_.encodingName() : tree_.encoding;
    if (findNonXmlCharacter(newValues_, &failure.character)) {
        failure.kind = SaveFailure::Kind::NotXmlCharacter;
    } else if ((inAnyForm || !text) &&
               XmlTextEncoding::findUnencodableAstral(encoding, newValues_, &failure.character)) {
        failure.kind = SaveFailure::Kind::EncodingCannotHold;
        failure.encoding = encoding;
    } else {
        failure.character = 0;
    }
    return failure;
}

SaveFailure XmlPathDocument::saveProblem() const
{
    if (form_ == Form::Failed)
        return failure_;
    SaveFailure why;
    bytesToStore(&why);
    return why;
}

void XmlPathDocument::keepFrom(const QString& oldRoot, int index)
{
    if (!movedFrom_.contains(oldRoot))
        movedFrom_ << oldRoot;
    movedFromElement_ = index;
}

void XmlPathDocument::movedTo(const QString& newRoot)
{
    // A root the document was moved back to may be named again.
    movedFrom_.removeAll(newRoot);
}

const QDomDocument& XmlPathDocument::document() const
{
    if (form_ == Form::Tree)
        return tree_.document;
    if (!viewMade_) {
        XmlTree view;
        if (form_ == Form::Text)
            readXmlTree(source_.bytes(), view);
        view_ = view.document;
        viewMade_ = true;
    }
    return view_;
}

QDomDocument& XmlPathDocument::newDocument()
{
    form_ = Form::Tree;
    tree_ = XmlTree();
    unchanged_.clear();
    treeChanged_ = true;
    return tree_.document;
}

QString XmlPathDocument::rootName() const
{
    if (form_ == Form::Text)
        return source_.rootName();
    // The local name, as a namespace-aware reader gives it.
    const QString name = tree_.document.documentElement().tagName();
    return name.mid(name.indexOf(QLatin1Char(':')) + 1);
}

QString XmlPathDocument::rootAttribute(const QString& name, bool* present) const
{
    if (form_ == Form::Text)
        return source_.rootAttribute(name, present);
    const QDomElement root = tree_.document.documentElement();
    *present = root.hasAttribute(name);
    return root.attribute(name);
}

void XmlPathDocument::setRootAttribute(const QString& name, const QString& value)
{
    newValues_ += value;
    if (form_ == Form::Text) {
        if (source_.setRootAttribute(name, value)) {
            viewMade_ = false;
            return;
        }
        if (!useTree())
            return;
    }
    if (form_ == Form::Failed)
        return;
    tree_.document.documentElement().setAttribute(name, value);
    changeTree(1);
}

bool XmlPathDocument::setElementText(int index, const QString& text)
{
    newValues_ += text;
    if (form_ == Form::Text) {
        if (source_.setElementText(index, text)) {
            viewMade_ = false;
            return true;
        }
        if (!useTree())
            return false;
    }
    if (form_ == Form::Failed)
        return false;
    const QDomElement element = elementInDocumentOrder(tree_.document, index);
    if (element.isNull())
        return false;
    ZvCore::setElementText(element, text);
    changeTree(1);
    return form_ != Form::Failed;
}

bool XmlPathDocument::load(const QString& path)
{
    bool loaded = false;
    const QByteArray bytes =
        BaseFileHandler::instance() ? BaseFileHandler::instance()->readFile(path, &loaded) : QByteArray();
    return loaded && read(bytes);
}

bool XmlPathDocument::read(const QByteArray& bytes, bool elements)
{
    viewMade_ = false;
    if (source_.parse(bytes, elements)) {
        form_ = Form::Text;
        return true;
    }
    // What is not kept as text is read as a tree, and written back as read until it changes.
    form_ = Form::Tree;
    unchanged_ = bytes;
    treeChanged_ = false;
    return readXmlTree(bytes, tree_);
}

// The tree's bytes, when they read back as the tree; empty otherwise. Qt's writer has ways of its
// own (a line end after a processing instruction, "?" for what the encoding cannot hold), so
// nothing it writes is trusted unread.
QByteArray XmlPathDocument::treeBytes() const
{
    const QByteArray bytes = writeXmlTree(tree_.document);
    XmlTree again;
    if (!readXmlTree(bytes, again) || !again.faithful() || !sameXmlValues(tree_.document, again.document))
        return QByteArray();
    return bytes;
}

// Whatever wrote the bytes, they are judged as a reader reads them: a value that still reads as a
// root the document was moved from (beside a reference nobody resolves, or a default the document
// type gives) would name what the move removes.
QByteArray XmlPathDocument::bytesToStore(SaveFailure* why) const
{
    SaveFailure failure = form_ == Form::Failed ? failure_ : SaveFailure();
    QByteArray bytes = formBytes();
    if (bytes.isEmpty() && failure.kind == SaveFailure::Kind::None)
        failure = failureOf(SaveFailure::Kind::NotReadBack);
    for (const QString& root : movedFrom_) {
        if (bytes.isEmpty())
            break;
        // The text form's text is what its bytes read as: most documents are passed by a look at it.
        if (form_ == Form::Text && !mayReadAsRoot(source_.text(), root))
            continue;
        OldRootPlace place = OldRootPlace::None;
        switch (findOldRootReading(bytes, root, movedFromElement_, &place)) {
        case OldRootReading::None:
            continue;
        case OldRootReading::Found:
            failure = SaveFailure();
            failure.kind = SaveFailure::Kind::NamesOldRoot;
            failure.place = place;
            break;
        case OldRootReading::Unreadable:
            failure = failureOf(SaveFailure::Kind::NotReadBack);
            break;
        }
        bytes.clear();
    }
    if (why != nullptr)
        *why = failure;
    return bytes;
}

QByteArray XmlPathDocument::formBytes() const
{
    switch (form_) {
    case Form::Text:
        return source_.bytes();
    case Form::Tree:
        return treeChanged_ ? treeBytes() : unchanged_;
    case Form::Failed:
        break;
    }
    return QByteArray();
}

bool XmlPathDocument::store(const QString& path, bool overwrite) const
{
    lastSave_ = SaveFailure();
    if (form_ == Form::Failed) {
        lastSave_ = failure_;
        return false;
    }
    BaseFileHandler* handler = BaseFileHandler::instance();
    lastSave_.kind = SaveFailure::Kind::NotWritten;
    if (!overwrite && QFileInfo::exists(path)) {
        lastSave_.error = EEXIST;
        return false;
    }
    if (handler == nullptr)
        return false;
    SaveFailure why;
    const QByteArray bytes = bytesToStore(&why);
    if (bytes.isEmpty()) {
        lastSave_ = why;
        return false;
    }
    if (!handler->writeFile(path, bytes)) {
        lastSave_.error = errno;
        return false;
    }
    lastSave_ = SaveFailure();
    return true;
}

}  // namespace ZvCore
