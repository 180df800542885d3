// Implements XML documents kept as their own text: one streaming parse finds every attribute value
// and run of character data with the place of its markup, and a path move replaces only the markup
// of the old root in the values that change. Before a value is changed, its markup is checked to
// begin with markup that reads as the old root (the rest is kept byte for byte) or to read as what
// the parser read, and the new markup is checked to read back as exactly the new root or value, so
// a value whose markup is not where the scan put it is never touched and no value is written wrong.
#include "XmlPathSource.h"

#include <QXmlStreamReader>

#include <algorithm>

#include "XmlPathDocument.h"

namespace ZvCore {

namespace {

const QLatin1String kCdataOpening("<![CDATA[");
const QLatin1String kCdataClosing("]]>");

bool isXmlSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// The characters an XML 1.0 document can hold, as themselves or as references.
bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The code point at `i` (a surrogate pair counts once, a lone surrogate as itself) and its size.
char32_t codePointAt(QStringView text, int i, int* units)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    *units = 1;
    return c.unicode();
}

bool holdsOnlyXmlCharacters(QStringView text)
{
    char32_t found = 0;
    return !findNonXmlCharacter(text, &found);
}

void appendReference(char32_t c, QString& out)
{
    out += QLatin1String("&#");
    out += QString::number(uint(c));
    out += QLatin1Char(';');
}

struct Entity {
    const char* name;
    char16_t character;
};
const Entity kEntities[] = {{"lt", u'<'}, {"gt", u'>'}, {"amp", u'&'}, {"quot", u'"'}, {"apos", u'\''}};

// Appends what the reference between "&" and ";" stands for; false when it is none we know.
// In an attribute value, white space of an entity's text reads as spaces.
bool appendReferenced(QStringView name, bool attribute, const QHash<QString, QString>& entities, QString& out)
{
    if (name.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const bool hex = name.size() > 1 && name.at(1) == QLatin1Char('x');
        const uint code = name.mid(hex ? 2 : 1).toString().toUInt(&ok, hex ? 16 : 10);
        if (!ok || !isXmlCharacter(code))
            return false;
        out.append(QString::fromUcs4(&code, 1));
        return true;
    }
    for (const Entity& entity : kEntities) {
        if (name == QLatin1String(entity.name)) {
            out.append(QChar(entity.character));
            return true;
        }
    }
    const auto found = entities.constFind(name.toString());
    if (found == entities.constEnd())
        return false;
    for (const QChar c : *found)
        out.append(attribute && isXmlSpace(c) ? QLatin1Char(' ') : c);
    return true;
}

bool isNamespaceDeclaration(QStringRef name)
{
    return name == QLatin1String("xmlns") || name.startsWith(QLatin1String("xmlns:"));
}

bool isLineEndOrBlank(QChar c, bool attribute)
{
    return c == QLatin1Char('\r') || (attribute && (c == QLatin1Char('\t') || c == QLatin1Char('\n')));
}

// Appends characters as a parser reads them: line ends (CR LF or CR alone) become LF, or in an
// attribute value every white-space character a space.
void appendNormalised(QStringView markup, bool attribute, QString& out)
{
    int plain = 0;
    for (int i = 0; i < markup.size(); ++i) {
        const QChar c = markup.at(i);
        if (!isLineEndOrBlank(c, attribute))
            continue;
        out.append(markup.mid(plain, i - plain));
        if (c == QLatin1Char('\r') && i + 1 < markup.size() && markup.at(i + 1) == QLatin1Char('\n'))
            ++i;
        out.append(attribute ? QLatin1Char(' ') : QLatin1Char('\n'));
        plain = i + 1;
    }
    out.append(markup.mid(plain));
}

// Whether the markup reads as itself: no reference, no section, no line end to normalise.
bool readsAsItself(QStringView markup, bool attribute, QChar quote)
{
    for (const QChar c : markup) {
        if (c == QLatin1Char('&') || c == QLatin1Char('<') || isLineEndOrBlank(c, attribute) ||
            (attribute && c == quote))
            return false;
    }
    return true;
}

// Whether the reader took the markup as itself. A reader that cannot resolve a reference (one
// named in an external document type, or with a name XML forbids) keeps it as literal text, so
// markup holding "&" never stands for itself.
bool readAsMarkup(QStringView markup, QStringView read)
{
    return markup == read && !markup.contains(QLatin1Char('&'));
}

// What a parser reads from the markup of an attribute value or of a run of character data (text
// with references and CDATA sections); false when the markup is not one. With `keepUnresolved`, a
// reference to an entity it does not know reads as its own markup, as a reader that cannot resolve
// it keeps it.
bool decode(QStringView markup, bool attribute, const QHash<QString, QString>& entities, QString& out,
            bool keepUnresolved = false)
{
    out.clear();
    out.reserve(markup.size());
    int plain = 0;  // start of the characters not yet appended
    for (int i = 0; i < markup.size(); ++i) {
        const QChar c = markup.at(i);
        if (c != QLatin1Char('&') && c != QLatin1Char('<'))
            continue;
        appendNormalised(markup.mid(plain, i - plain), attribute, out);
        if (c == QLatin1Char('&')) {
            const int end = markup.indexOf(QLatin1Char(';'), i);
            if (end < 0)
                return false;
            const QStringView name = markup.mid(i + 1, end - i - 1);
            if (!appendReferenced(name, attribute, entities, out)) {
                if (!keepUnresolved || name.startsWith(QLatin1Char('#')))
                    return false;
                out.append(markup.mid(i, end + 1 - i));
            }
            i = end;
        } else {
            // Only a CDATA section opens inside character data.
            if (attribute || !markup.mid(i).startsWith(kCdataOpening))
                return false;
            const int contents = i + kCdataOpening.size();
            const int close = markup.indexOf(kCdataClosing, contents);
            if (close < 0)
                return false;
            appendNormalised(markup.mid(contents, close - contents), false, out);
            i = close + kCdataClosing.size() - 1;
        }
        plain = i + 1;
    }
    appendNormalised(markup.mid(plain), attribute, out);
    return true;
}

}  // namespace

bool findNonXmlCharacter(QStringView text, char32_t* found)
{
    int units = 1;
    for (int i = 0; i < text.size(); i += units) {
        const char32_t c = codePointAt(text, i, &units);
        if (!isXmlCharacter(c)) {
            *found = c;
            return true;
        }
    }
    return false;
}

bool XmlPathSource::parse(const QByteArray& bytes, bool elements)
{
    values_.clear();
    elements_.clear();
    rootAttributes_.clear();
    rootName_.clear();
    rootInsert_ = -1;
    entities_.clear();
    if (!encoding_.decode(bytes, text_))
        return false;
    // About one value per 32 characters in the documents seen; growing past that is fine.
    values_.reserve(size_t(text_.size() / 32));
    QXmlStreamReader reader(text_);
    // Names as written: a prefix nobody declared is no reason to take the document apart.
    reader.setNamespaceProcessing(false);
    int previous = 0;
    int runStart = -1;
    int runEnd = -1;
    Kind runKind = Kind::Text;
    bool runPlain = false;       // the run so far is its markup; `run` is not kept then
    bool runUnresolved = false;  // the run holds a reference the reader could not resolve
    QString run;
    std::vector<int> open;  // the noted elements the reader is inside
    auto endRun = [&] {
        if (runStart < 0)
            return true;
        Value value{
            runKind, runStart, runEnd, QChar(), runPlain, runPlain ? QString() : run, open.empty() ? -1 : open.back()};
        runStart = -1;
        run.clear();
        if (runUnresolved) {
            // The reader leaves such a reference out; the value keeps its markup there, as an
            // attribute value does. A run ends where markup begins, which checks its place.
            value.unresolved = true;
            if (value.end >= text_.size() || text_.at(value.end) != QLatin1Char('<') ||
                !decode(markupOf(value), false, entities_, value.value, true))
                return false;
        }
        runUnresolved = false;
        values_.push_back(std::move(value));
        return true;
    };
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        const int offset = int(reader.characterOffset());
        if (token == QXmlStreamReader::EntityReference) {
            // Part of the run it stands in, like the characters around it.
            if (runStart < 0) {
                runStart = previous;
                runKind = Kind::Text;
            }
            runPlain = false;
            runUnresolved = true;
            runEnd = offset;
            continue;
        }
        if (token == QXmlStreamReader::Characters) {
            // After text the reader has looked at the "<" that ends it.
            const bool lookedAhead = !reader.isCDATA() && offset > 0 && text_.at(offset - 1) == QLatin1Char('<');
            const int pieceEnd = lookedAhead ? offset - 1 : offset;
            // Adjacent text and CDATA sections make one value, as an element's text.
            if (runStart < 0) {
                runStart = previous;
                runKind = reader.isCDATA() ? Kind::CData : Kind::Text;
                runPlain = !reader.isCDATA() &&
                           readAsMarkup(QStringView(text_).mid(runStart, pieceEnd - runStart), reader.text());
                if (!runPlain)
                    run = reader.text().toString();
            } else {
                if (runPlain)
                    run = text_.mid(runStart, runEnd - runStart);
                runPlain = false;
                run += reader.text();
            }
            runEnd = std::max(runEnd, pieceEnd);
            continue;
        }
        if (!endRun())
            return false;
        switch (token) {
        case QXmlStreamReader::DTD:
            keepEntities(reader);
            break;
        case QXmlStreamReader::StartElement:
            if (!scanStartTag(offset, reader))
                return false;
            if (elements) {
                open.push_back(int(elements_.size()));
                const bool empty = text_.at(offset - 2) == QLatin1Char('/');
                elements_.push_back(Element{offset, empty ? -1 : 0, reader.qualifiedName().toString()});
            }
            break;
        case QXmlStreamReader::EndElement:
            if (elements) {
                Element& element = elements_[size_t(open.back())];
                open.pop_back();
                if (element.contentEnd >= 0)
                    element.contentEnd = text_.lastIndexOf(QLatin1Char('<'), offset - 1);
            }
            break;
        case QXmlStreamReader::StartDocument:
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::EndDocument:
            break;
        default:  // an error
            return false;
        }
        previous = offset;
    }
    return !reader.hasError() && !rootName_.isEmpty();
}

// Keeps the internal entities whose text holds no markup and no reference, so values that use
// them can be checked; a name declared twice is left out, as the reader's choice is not ours.
void XmlPathSource::keepEntities(const QXmlStreamReader& reader)
{
    QHash<QString, int> declared;
    for (const QXmlStreamEntityDeclaration& entity : reader.entityDeclarations())
        ++declared[entity.name().toString()];
    for (const QXmlStreamEntityDeclaration& entity : reader.entityDeclarations()) {
        const QString name = entity.name().toString();
        const QStringRef value = entity.value();
        if (declared.value(name) != 1 || !entity.systemId().isEmpty() || !entity.publicId().isEmpty() ||
            value.contains(QLatin1Char('&')) || value.contains(QLatin1Char('<')))
            continue;
        entities_.insert(name, value.toString());
    }
}

// Finds the attributes in the markup of the start tag that ends at `tagEnd`, in their order there.
bool XmlPathSource::scanStartTag(int tagEnd, const QXmlStreamReader& reader)
{
    const QStringRef name = reader.qualifiedName();
    const bool isRoot = rootName_.isEmpty();
    const int tagStart = text_.lastIndexOf(QLatin1Char('<'), tagEnd - 1);
    if (tagStart < 0 || text_.at(tagEnd - 1) != QLatin1Char('>') || text_.midRef(tagStart + 1, name.size()) != name)
        return false;
    // The attributes in the markup, in their order there, but for namespace declarations (which
    // name namespaces, not stored paths); the document type may add defaults.
    const QXmlStreamAttributes all = reader.attributes();
    std::vector<const QXmlStreamAttribute*> attributes;
    attributes.reserve(size_t(all.size()));
    for (const QXmlStreamAttribute& attribute : all) {
        if (!attribute.isDefault() && !isNamespaceDeclaration(attribute.qualifiedName()))
            attributes.push_back(&attribute);
    }
    size_t found = 0;
    int i = tagStart + 1 + name.size();
    int afterLast = i;
    for (;;) {
        while (i < tagEnd && isXmlSpace(text_.at(i)))
            ++i;
        if (i >= tagEnd || text_.at(i) == QLatin1Char('/') || text_.at(i) == QLatin1Char('>'))
            break;
        const int nameStart = i;
        while (i < tagEnd && !isXmlSpace(text_.at(i)) && text_.at(i) != QLatin1Char('='))
            ++i;
        const QStringRef attributeName = text_.midRef(nameStart, i - nameStart);
        while (i < tagEnd && isXmlSpace(text_.at(i)))
            ++i;
        if (i + 1 >= tagEnd || text_.at(i) != QLatin1Char('='))
            return false;
        ++i;
        while (i < tagEnd && isXmlSpace(text_.at(i)))
            ++i;
        const QChar quote = i < tagEnd ? text_.at(i) : QChar();
        const int valueEnd = text_.indexOf(quote, i + 1);
        if ((quote != QLatin1Char('"') && quote != QLatin1Char('\'')) || valueEnd < 0 || valueEnd >= tagEnd)
            return false;
        const int valueStart = i + 1;
        i = valueEnd + 1;
        afterLast = i;
        if (isNamespaceDeclaration(attributeName))
            continue;
        if (found >= attributes.size() || attributes[found]->qualifiedName() != attributeName)
            return false;
        const QStringRef read = attributes[found]->value();
        if (isRoot)
            rootAttributes_.push_back(RootAttribute{attributeName.toString(), values_.size()});
        const bool plain = readAsMarkup(QStringView(text_).mid(valueStart, valueEnd - valueStart), read);
        values_.push_back(
            Value{Kind::Attribute, valueStart, valueEnd, quote, plain, plain ? QString() : read.toString()});
        ++found;
    }
    if (found != attributes.size())
        return false;
    if (isRoot) {
        // As a namespace-aware tree names it: the local name.
        rootName_ = reader.name().toString();
        rootInsert_ = afterLast;
    }
    return true;
}

QStringView XmlPathSource::markupOf(const Value& value) const
{
    return QStringView(text_).mid(value.start, value.end - value.start);
}

QStringView XmlPathSource::valueOf(const Value& value) const
{
    return value.plain ? markupOf(value) : QStringView(value.value);
}

void XmlPathSource::setValue(Value& value, const QString& text, QStringView markup)
{
    value.plain = readAsMarkup(markup, text);
    value.value = value.plain ? QString() : text;
}

// Whether `markup`, put where `shape` lies, reads as `value`; with `keepUnresolved`, a reference
// the reader cannot resolve reads as its markup.
bool XmlPathSource::readsAs(QStringView markup, const Value& shape, QStringView value, bool keepUnresolved) const
{
    const bool attribute = shape.kind == Kind::Attribute;
    if (readsAsItself(markup, attribute, shape.quote))
        return markup == value;
    if (attribute && markup.contains(shape.quote))
        return false;
    QString read;
    return decode(markup, attribute, entities_, read, keepUnresolved) && read == value;
}

// The markup of `replacement` in the place of `value`: an attribute value or text escaped, a CDATA
// section split where it would close early or where a character needs a reference. Characters
// the encoding cannot hold become character references.
QString XmlPathSource::markupFor(const Value& value, const QString& replacement) const
{
    const bool attribute = value.kind == Kind::Attribute;
    const bool cdata = value.kind == Kind::CData;
    const QStringView text(replacement);
    // Most values need no escaping at all.
    if (!cdata && encoding_.holdsEveryCharacter() && readsAsItself(text, attribute, value.quote) &&
        (attribute || !text.contains(QLatin1Char('>'))))
        return replacement;
    QString out;        // made only once something needs escaping
    bool open = false;  // inside a CDATA section
    int plain = 0;      // start of the characters not yet written
    auto writePlain = [&](int end) {
        if (out.isNull())
            out.reserve(replacement.size() + 32);
        if (cdata && !open && end > plain) {
            out += kCdataOpening;
            open = true;
        }
        out.append(text.mid(plain, end - plain));
    };
    int units = 1;
    for (int i = 0; i < text.size(); i += units) {
        const char32_t c = codePointAt(text, i, &units);
        if (c == '\r' || (attribute && (c == '\t' || c == '\n')) || !encoding_.holds(c)) {
            writePlain(i);
            if (open)
                out += kCdataClosing;
            open = false;
            appendReference(c, out);
        } else if (cdata) {
            // "]]>" would close the section: it is split between the brackets and the ">".
            if (c != '>' || i < 2 || text.at(i - 1) != QLatin1Char(']') || text.at(i - 2) != QLatin1Char(']'))
                continue;
            writePlain(i);
            out += kCdataClosing;
            out += kCdataOpening;
            plain = i;
            continue;
        } else if (c == '&') {
            writePlain(i);
            out += QLatin1String("&amp;");
        } else if (c == '<') {
            writePlain(i);
            out += QLatin1String("&lt;");
        } else if (c == '>' && !attribute) {
            writePlain(i);
            out += QLatin1String("&gt;");
        } else if (attribute && c == value.quote.unicode()) {
            writePlain(i);
            out += c == '"' ? QLatin1String("&quot;") : QLatin1String("&apos;");
        } else {
            continue;
        }
        plain = i + units;
    }
    if (!cdata && plain == 0)
        return replacement;
    writePlain(text.size());
    if (open)
        out += kCdataClosing;
    return out;
}

// For a moved value whose markup does not read here as the value (it holds a reference the reader
// could not resolve, or one to an entity): where in its markup what it reads reaches `from` and `to`
// characters of the value, both between references and sections, so that the markup around can be
// kept byte for byte and reads as before whatever a reference stands for; false when there is none.
bool XmlPathSource::markupSpan(const Value& value, int from, int to, int* start, int* end) const
{
    const QStringView markup = markupOf(value);
    const bool attribute = value.kind == Kind::Attribute;
    if (value.kind == Kind::CData)
        return false;
    *start = -1;
    int read = 0;
    QString piece;
    for (int i = 0;;) {
        if (read == from && *start < 0)
            *start = i;
        if (read == to) {
            *end = i;
            break;
        }
        if (read > to || i >= markup.size())
            return false;
        const QChar c = markup.at(i);
        int next = i + 1;
        if (c == QLatin1Char('&')) {
            next = markup.indexOf(QLatin1Char(';'), i) + 1;
        } else if (c == QLatin1Char('<')) {
            const int close = markup.indexOf(kCdataClosing, i);
            next =
                attribute || !markup.mid(i).startsWith(kCdataOpening) || close < 0 ? 0 : close + kCdataClosing.size();
        } else if ((c == QLatin1Char('\r') && i + 1 < markup.size() && markup.at(i + 1) == QLatin1Char('\n')) ||
                   (c.isHighSurrogate() && i + 1 < markup.size())) {
            next = i + 2;
        }
        if (next <= i || !decode(markup.mid(i, next - i), attribute, entities_, piece, value.unresolved))
            return false;
        read += piece.size();
        i = next;
    }
    // A reference right after the old root may continue its name: the value is then written anew.
    if (*end < markup.size() && (markup.at(*end) == QLatin1Char('&') || markup.at(*end) == QLatin1Char('<')))
        return false;
    QString prefix;
    return *start >= 0 && decode(markup.left(*end), attribute, entities_, prefix, value.unresolved) &&
           prefix == valueOf(value).left(to);
}

bool XmlPathSource::isBlankRun(const Value& value) const
{
    const QStringView read = valueOf(value);
    return !value.unresolved && std::all_of(read.begin(), read.end(), isXmlSpace);
}

bool XmlPathSource::setElementText(int index, const QString& text)
{
    if (index < 0 || size_t(index) >= elements_.size() || !holdsOnlyXmlCharacters(text))
        return false;
    const Element& element = elements_[size_t(index)];
    std::vector<size_t> runs;
    for (size_t i = 0; i < values_.size(); ++i) {
        if (values_[i].kind != Kind::Attribute && values_[i].element == index)
            runs.push_back(i);
    }
    // The value stands where its first run that is not white space only does.
    const auto valueRun = std::find_if(runs.begin(), runs.end(), [this](size_t i) { return !isBlankRun(values_[i]); });
    const bool inPlace = valueRun != runs.end();
    // A value written as a CDATA section stays one, split where the text needs it; not with a
    // carriage return, whose reference would stand alone between two sections, where a tree
    // reader that drops white space loses it.
    const auto shapeRun = inPlace ? valueRun : runs.begin();
    const bool cdata =
        shapeRun != runs.end() && values_[*shapeRun].kind == Kind::CData && !text.contains(QLatin1Char('\r'));
    const Kind kind = cdata ? Kind::CData : Kind::Text;
    const Value shape{kind, 0, 0, QChar(), false, QString()};
    QString markup = markupFor(shape, text);
    if (!readsAs(markup, shape, text))
        return false;
    // Without a value the new text goes before the end tag; an empty-element tag becomes a start
    // and an end tag.
    int at = element.contentEnd;
    int skip = 0;
    if (inPlace) {
        at = values_[*valueRun].start;
    } else if (at < 0) {
        at = element.tagEnd - 2;
        skip = 2;
        if (!QStringView(text_).mid(at).startsWith(QLatin1String("/>")))
            return false;
        markup = QLatin1Char('>') + markup + QLatin1String("</") + element.name + QLatin1Char('>');
    } else if (at < element.tagEnd || !QStringView(text_).mid(at + 2).startsWith(element.name) ||
               !QStringView(text_).mid(at).startsWith(QLatin1String("</"))) {
        return false;
    }
    // Every other run that is not white space only goes, so an old value cannot survive beside the
    // new one; white space between the element's other children stays where there is a value.
    QString out;
    out.reserve(text_.size() + markup.size());
    int copied = 0;
    for (const size_t i : runs) {
        const Value& value = values_[i];
        if (inPlace && i != *valueRun && isBlankRun(value))
            continue;
        if (!value.plain && !readsAs(markupOf(value), value, valueOf(value), value.unresolved))
            return false;
        out.append(QStringView(text_).mid(copied, value.start - copied));
        if (inPlace && i == *valueRun)
            out.append(markup);
        copied = value.end;
    }
    if (!inPlace) {
        out.append(QStringView(text_).mid(copied, at - copied));
        out.append(markup);
        copied = at + skip;
    }
    out.append(QStringView(text_).mid(copied));
    // The places of everything after the change are found again by reading the new text.
    XmlPathSource changed;
    if (!changed.parse(encoding_.encode(out), true))
        return false;
    *this = std::move(changed);
    return true;
}

XmlPathSource::Move XmlPathSource::updatePath(const QString& oldRoot, const QString& newRoot, int* changed)
{
    *changed = 0;
    struct Change {
        size_t index;
        bool plain;  // the new root takes the old root's place in the markup; nothing else changes
        QString value;
        QString markup;
        RootedPathMove::Place place;
    };
    std::vector<Change> changes;
    changes.reserve(values_.size());
    const RootedPathMove move(oldRoot, newRoot);
    const QString& to = move.newRoot();
    // The rest of each value was read from the document, so only the new root can hold what no
    // document can.
    const bool writable = holdsOnlyXmlCharacters(to);
    // A value that reads as its markup still does with a new root that reads as itself (in text
    // also without ">", which could close a CDATA section's "]]"): each part was checked, the
    // rest when it was read, so such a value needs neither escaping nor another check.
    const bool rootIsPlain = writable && encoding_.holdsEveryCharacter() && readsAsItself(to, true, QLatin1Char('"')) &&
                             !to.contains(QLatin1Char('\'')) && !to.contains(QLatin1Char('>'));
    for (size_t i = 0; i < values_.size(); ++i) {
        const Value& value = values_[i];
        const QStringView current = valueOf(value);
        RootedPathMove::Place place;
        if (!move.find(current, &place))
            continue;
        // A file URL's new root is percent-encoded: it reads as itself anywhere.
        const bool byIsPlain = place.by == to ? rootIsPlain : true;
        if (value.plain && byIsPlain) {
            changes.push_back(Change{i, true, QString(), QString(), std::move(place)});
            continue;
        }
        // Only the old root's markup is replaced where it stands on its own: what is around it is
        // kept byte for byte (references, line ends, sections) and reads as before, whatever an
        // entity stands for. Otherwise the whole value is written anew, once its markup was checked
        // to read as the value (a plain value was checked when it was read).
        int start = -1;
        int end = -1;
        const bool span = !value.plain && markupSpan(value, place.at, place.at + place.length, &start, &end);
        if (!span && !value.plain && !readsAs(markupOf(value), value, current))
            return Move::NotInPlace;
        if (!writable)
            return Move::Unwritable;
        QString moved = RootedPathMove::moved(current, place);
        QString markup;
        if (!span) {
            markup = markupFor(value, moved);
            if (!readsAs(markup, value, moved))
                return Move::Unwritable;
        } else {
            markup = markupFor(value, place.by);
            if (!readsAs(markup, value, place.by))
                return Move::Unwritable;
            markup.prepend(markupOf(value).left(start));
            markup.append(markupOf(value).mid(end));
        }
        changes.push_back(Change{i, false, std::move(moved), std::move(markup), std::move(place)});
    }
    if (changes.empty())
        return Move::Done;
    // One pass builds the new text and moves every later value's place by what changed before it.
    QString out;
    int grows = 0;
    for (const Change& change : changes) {
        grows += change.plain ? change.place.by.size() - change.place.length
                              : change.markup.size() - (values_[change.index].end - values_[change.index].start);
    }
    out.reserve(text_.size() + std::max(grows, 0));
    int copied = 0;
    int delta = 0;
    bool rootInsertMoved = false;
    auto change = changes.begin();
    for (size_t i = 0; i < values_.size(); ++i) {
        Value& value = values_[i];
        if (!rootInsertMoved && value.start > rootInsert_) {
            rootInsert_ += delta;
            rootInsertMoved = true;
        }
        if (change == changes.end() || change->index != i) {
            value.start += delta;
            value.end += delta;
            continue;
        }
        out.append(QStringView(text_).mid(copied, value.start - copied));
        const int oldLength = value.end - value.start;
        const int oldStart = value.start;
        copied = value.end;
        value.start = out.size();
        if (change->plain) {
            const RootedPathMove::Place& place = change->place;
            out.append(QStringView(text_).mid(oldStart, place.at));
            out.append(place.by);
            out.append(QStringView(text_).mid(oldStart + place.at + place.length, oldLength - place.at - place.length));
        } else {
            out.append(change->markup);
            setValue(value, change->value, change->markup);
        }
        value.end = out.size();
        delta += value.end - value.start - oldLength;
        ++change;
    }
    if (!rootInsertMoved)
        rootInsert_ += delta;
    out.append(QStringView(text_).mid(copied));
    text_ = std::move(out);
    *changed = int(changes.size());
    return Move::Done;
}

QString XmlPathSource::rootAttribute(const QString& name, bool* present) const
{
    for (const RootAttribute& attribute : rootAttributes_) {
        if (attribute.name == name) {
            *present = true;
            return valueOf(values_[attribute.value]).toString();
        }
    }
    *present = false;
    return QString();
}

void XmlPathSource::shiftValuesFrom(size_t first, int by)
{
    for (size_t i = first; i < values_.size(); ++i) {
        values_[i].start += by;
        values_[i].end += by;
    }
}

bool XmlPathSource::setRootAttribute(const QString& name, const QString& value)
{
    if (!holdsOnlyXmlCharacters(value))
        return false;
    for (const RootAttribute& attribute : rootAttributes_) {
        if (attribute.name != name)
            continue;
        Value& current = values_[attribute.value];
        const QString markup = markupFor(current, value);
        if (!readsAs(markupOf(current), current, valueOf(current)) || !readsAs(markup, current, value))
            return false;
        const int by = markup.size() - (current.end - current.start);
        text_.replace(current.start, current.end - current.start, markup);
        current.end = current.start + markup.size();
        setValue(current, value, markup);
        shiftValuesFrom(attribute.value + 1, by);
        rootInsert_ += by;
        return true;
    }
    // A new attribute goes after the root's last one, before any value that follows the tag.
    const Value added{Kind::Attribute, 0, 0, QLatin1Char('"'), false, value};
    const QString markup = QLatin1Char(' ') + name + QLatin1String("=\"") + markupFor(added, value) + QLatin1Char('"');
    size_t at = 0;
    while (at < values_.size() && values_[at].start < rootInsert_)
        ++at;
    text_.insert(rootInsert_, markup);
    shiftValuesFrom(at, markup.size());
    const int valueStart = rootInsert_ + name.size() + 3;
    values_.insert(values_.begin() + std::ptrdiff_t(at),
                   Value{Kind::Attribute, valueStart, rootInsert_ + markup.size() - 1, QLatin1Char('"'), false, value});
    rootAttributes_.push_back(RootAttribute{name, at});
    rootInsert_ += markup.size();
    return true;
}

}  // namespace ZvCore
