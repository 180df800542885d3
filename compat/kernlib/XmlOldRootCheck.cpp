// Implements the check for values that still read as the old root. Each value is read as a row of
// pieces, text and references nobody resolved, and the pieces are matched against the root with
// the set of how much of the root (or of "root/") can have been read so far, so one pass per value
// tells whether the value holds the root so that it reads as the root or a path below it for some
// text the references may stand for: nothing, or after the root the rest of a path.
#include "XmlOldRootCheck.h"

#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <vector>

namespace ZvCore {

namespace {

// How far a value could have been read along "root" or "root/…": each state is the number of the
// root's characters matched, and one more state stands for past "root/". States are kept in
// ascending order; each character takes a state to at most one other, in the same order.
class RootMatch {
public:
    explicit RootMatch(const QString& root) : root_(root), past_(root.size() + 1)
    {
        states_.reserve(size_t(past_) + 1);
        next_.reserve(size_t(past_) + 1);
        reset();
    }

    void reset() { states_.assign(1, 0); }

    void text(QStringView text)
    {
        for (int i = 0; !states_.empty() && i < text.size(); ++i)
            character(text.at(i));
    }

    // A reference nobody resolved: it may stand for nothing, or, once the root was read, for the rest
    // of a path below it. That it stands for the root's own characters is not assumed, or a value of
    // references alone would always count.
    void anything()
    {
        const int end = past_ - 1;
        if (!states_.empty() && states_.back() >= end && states_.back() != past_)
            states_.push_back(past_);
    }

    bool readsAsRoot() const { return !states_.empty() && (states_.back() == past_ || states_.back() == past_ - 1); }

private:
    void character(QChar c)
    {
        const int end = past_ - 1;
        next_.clear();
        for (const int state : states_) {
            int to = -1;
            if (state < end && root_.at(state) == c)
                to = state + 1;
            else if ((state == end && c == QLatin1Char('/')) || state == past_)
                to = past_;
            if (to >= 0 && (next_.empty() || next_.back() != to))
                next_.push_back(to);
        }
        states_.swap(next_);
    }

    const QString& root_;
    const int past_;
    std::vector<int> states_;
    std::vector<int> next_;
};

bool isReferenceNameEnd(QChar c)
{
    return c == QLatin1Char(';') || c == QLatin1Char('&') || c == QLatin1Char('<') || c.isSpace();
}

// An attribute value as the reader gives it. Only where the document type has a part kept elsewhere
// does the reader keep a reference it could not resolve as its markup; "&x;" there may as well have
// been written "&amp;x;", so both readings count. Elsewhere the value is its characters.
bool attributeReadsAsRoot(QStringView value, RootMatch& match, bool unresolvedKept)
{
    match.reset();
    match.text(value);
    if (match.readsAsRoot() || !unresolvedKept)
        return match.readsAsRoot();
    match.reset();
    int plain = 0;
    for (int i = 0; i < value.size(); ++i) {
        if (value.at(i) != QLatin1Char('&'))
            continue;
        int end = i + 1;
        while (end < value.size() && !isReferenceNameEnd(value.at(end)))
            ++end;
        if (end == i + 1 || end >= value.size() || value.at(end) != QLatin1Char(';'))
            continue;
        match.text(value.mid(plain, i - plain));
        match.anything();
        plain = end + 1;
        i = end;
    }
    match.text(value.mid(plain));
    return match.readsAsRoot();
}

// Whether the reader keeps references it cannot resolve: with an external subset, or once the
// internal subset refers to a parameter entity, which must have been declared in it.
bool keepsUnresolvedReferences(const QXmlStreamReader& reader)
{
    if (!reader.dtdSystemId().isEmpty() || !reader.dtdPublicId().isEmpty())
        return true;
    const QStringRef text = reader.text();
    for (int at = text.indexOf(QLatin1String("<!ENTITY")); at >= 0;
         at = text.indexOf(QLatin1String("<!ENTITY"), at + 1)) {
        int i = at + 8;
        while (i < text.size() && text.at(i).isSpace())
            ++i;
        if (i < text.size() && text.at(i) == QLatin1Char('%'))
            return true;
    }
    return false;
}

// A system identifier names a file a reader loads: as a path, or as a file URL on this machine.
bool systemIdReadsAsRoot(QStringRef id, RootMatch& match)
{
    match.reset();
    match.text(id);
    if (match.readsAsRoot())
        return true;
    const QUrl url(id.toString());
    if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
        return false;
    match.reset();
    match.text(url.path(QUrl::FullyDecoded));
    return match.readsAsRoot();
}

// The system identifiers of the document type and of its entity and notation declarations.
bool dtdNamesRoot(const QXmlStreamReader& reader, RootMatch& match)
{
    bool found = systemIdReadsAsRoot(reader.dtdSystemId(), match);
    for (const QXmlStreamEntityDeclaration& entity : reader.entityDeclarations())
        found = found || systemIdReadsAsRoot(entity.systemId(), match);
    for (const QXmlStreamNotationDeclaration& notation : reader.notationDeclarations())
        found = found || systemIdReadsAsRoot(notation.systemId(), match);
    match.reset();
    return found;
}

bool isNamespaceDeclaration(QStringRef name)
{
    return name == QLatin1String("xmlns") || name.startsWith(QLatin1String("xmlns:"));
}

// The character data of one open element so far.
struct OpenElement {
    bool judged;  // inside the element whose values count
    bool any;     // some character data was read since the last child element
};

}  // namespace

bool mayReadAsRoot(QStringView text, const QString& root)
{
    QString from = root;
    while (from.endsWith(QLatin1Char('/')))
        from.chop(1);
    // White space reads otherwise in attribute values and at line ends: such a root is read.
    if (from.isEmpty())
        return false;
    if (std::any_of(from.begin(), from.end(), [](QChar c) { return c.isSpace(); }) || text.contains(QLatin1Char('&')) ||
        text.contains(QLatin1String("<!DOCTYPE")))
        return true;
    // Without references every value is its characters, split only by markup that a run reads across.
    static const struct {
        QLatin1String open;
        QLatin1String close;
    } kSkipped[] = {{QLatin1String("<!--"), QLatin1String("-->")},
                    {QLatin1String("<?"), QLatin1String("?>")},
                    {QLatin1String("<![CDATA["), QLatin1String("")},
                    {QLatin1String("]]>"), QLatin1String("")}};
    QString read;
    read.reserve(text.size());
    int plain = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('<') && text.at(i) != QLatin1Char(']'))
            continue;
        for (const auto& skipped : kSkipped) {
            if (!text.mid(i).startsWith(skipped.open))
                continue;
            int end = i + skipped.open.size();
            if (skipped.close.size() > 0) {
                const int close = text.indexOf(skipped.close, end);
                end = close < 0 ? text.size() : close + skipped.close.size();
            }
            read.append(text.mid(plain, i - plain));
            plain = end;
            i = end - 1;
            break;
        }
    }
    read.append(text.mid(plain));
    return read.contains(from);
}

OldRootReading findOldRootReading(const QByteArray& bytes, const QString& root, int element)
{
    QString from = root;
    while (from.endsWith(QLatin1Char('/')))
        from.chop(1);
    if (from.isEmpty())
        return OldRootReading::None;
    RootMatch match(from);
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false);
    std::vector<OpenElement> open;
    int elements = 0;
    bool found = false;
    bool unresolvedKept = false;
    // A run of character data ends at a child element or at the element's end.
    auto endRun = [&] {
        if (!open.empty() && open.back().judged && open.back().any && match.readsAsRoot())
            found = true;
        match.reset();
        if (!open.empty())
            open.back().any = false;
    };
    while (!reader.atEnd() && !found) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            endRun();
            const bool judged = element < 0 || elements == element || (!open.empty() && open.back().judged);
            ++elements;
            open.push_back(OpenElement{judged, false});
            if (!judged)
                break;
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                if (!isNamespaceDeclaration(attribute.qualifiedName()) &&
                    attributeReadsAsRoot(attribute.value(), match, unresolvedKept))
                    found = true;
            }
            match.reset();
            break;
        }
        // What the document type loads from elsewhere is lost with the root, whichever element counts.
        case QXmlStreamReader::DTD:
            unresolvedKept = keepsUnresolvedReferences(reader);
            found = dtdNamesRoot(reader, match);
            break;
        case QXmlStreamReader::EndElement:
            endRun();
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty()) {
                match.text(reader.text());
                open.back().any = true;
            }
            break;
        case QXmlStreamReader::EntityReference:
            if (!open.empty()) {
                match.anything();
                open.back().any = true;
            }
            break;
        default:  // comments and processing instructions do not end a run
            break;
        }
    }
    if (found)
        return OldRootReading::Found;
    return reader.hasError() ? OldRootReading::Unreadable : OldRootReading::None;
}

}  // namespace ZvCore
