// Implements XML documents kept as their own text: one streaming parse finds every attribute value
// and run of character data with the place of its markup, and a path move replaces only the markup
// of the values that change. Each replaced value is checked against what the parser read before
// it is replaced, so a value whose markup is not where the scan put it is never touched.
#include "XmlPathSource.h"

#include <QXmlStreamReader>

#include "XmlPathDocument.h"

namespace ZvCore {

namespace {

const QString kCdataOpening = QStringLiteral("<![CDATA[");
const QString kCdataClosing = QStringLiteral("]]>");

bool isXmlSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

struct Entity {
    const char* name;
    char16_t character;
};
const Entity kEntities[] = {{"lt", u'<'}, {"gt", u'>'}, {"amp", u'&'}, {"quot", u'"'}, {"apos", u'\''}};

// The character a reference between "&" and ";" stands for; false when it is none we know.
bool appendReference(QStringView name, QString& out)
{
    if (name.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const bool hex = name.size() > 1 && name.at(1) == QLatin1Char('x');
        const uint code = name.mid(hex ? 2 : 1).toString().toUInt(&ok, hex ? 16 : 10);
        if (!ok || code > 0x10FFFF)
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
    return false;
}

// What a parser reads from the markup of a value: references resolved, line ends normalised, and
// in attributes every white-space character a space.
bool decode(QStringView markup, bool attribute, bool references, QString& out)
{
    out.clear();
    out.reserve(markup.size());
    for (int i = 0; i < markup.size(); ++i) {
        const QChar c = markup.at(i);
        if (c == QLatin1Char('&') && references) {
            const int end = markup.indexOf(QLatin1Char(';'), i);
            if (end < 0 || !appendReference(markup.mid(i + 1, end - i - 1), out))
                return false;
            i = end;
        } else if (c == QLatin1Char('\r')) {
            if (i + 1 < markup.size() && markup.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out.append(attribute ? QLatin1Char(' ') : QLatin1Char('\n'));
        } else if (attribute && (c == QLatin1Char('\t') || c == QLatin1Char('\n'))) {
            out.append(QLatin1Char(' '));
        } else {
            out.append(c);
        }
    }
    return true;
}

// The markup of an attribute value between `quote`s or of character data: characters that a
// parser would read otherwise become references.
QString escape(const QString& value, bool attribute, QChar quote)
{
    QString out;
    out.reserve(value.size() + 16);
    for (const QChar c : value) {
        if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('>') && !attribute)
            out += QLatin1String("&gt;");
        else if (attribute && c == quote)
            out += c == QLatin1Char('"') ? QLatin1String("&quot;") : QLatin1String("&apos;");
        else if (c == QLatin1Char('\r') || (attribute && (c == QLatin1Char('\t') || c == QLatin1Char('\n'))))
            out += QLatin1String("&#") + QString::number(c.unicode()) + QLatin1Char(';');
        else
            out += c;
    }
    return out;
}

}  // namespace

bool XmlPathSource::parse(const QByteArray& bytes)
{
    values_.clear();
    rootAttributes_.clear();
    rootName_.clear();
    rootInsert_ = -1;
    text_ = QString::fromUtf8(bytes);
    // Only text that comes back byte for byte is kept as text: no malformed UTF-8, no byte-order mark.
    if (text_.toUtf8() != bytes)
        return false;
    QXmlStreamReader reader(text_);
    int previous = 0;
    int runStart = -1;
    int runEnd = -1;
    QString run;
    auto endRun = [&] {
        if (runStart >= 0)
            values_.push_back(Value{Kind::Text, runStart, runEnd, QChar(), run});
        runStart = -1;
        run.clear();
    };
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        const int offset = int(reader.characterOffset());
        switch (token) {
        case QXmlStreamReader::StartDocument: {
            const QStringRef encoding = reader.documentEncoding();
            if (!encoding.isEmpty() && encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0)
                return false;
            break;
        }
        case QXmlStreamReader::StartElement:
            endRun();
            if (!scanStartTag(offset, reader))
                return false;
            break;
        case QXmlStreamReader::Characters:
            if (reader.isCDATA()) {
                endRun();
                const int start = text_.lastIndexOf(kCdataOpening, offset - 1);
                if (start < 0)
                    return false;
                values_.push_back(Value{Kind::CData, start + kCdataOpening.size(), offset - kCdataClosing.size(),
                                        QChar(), reader.text().toString()});
                break;
            }
            // The reader has looked at the "<" that ends the run.
            if (runStart < 0)
                runStart = previous;
            run += reader.text();
            runEnd = offset > 0 && text_.at(offset - 1) == QLatin1Char('<') ? offset - 1 : offset;
            break;
        case QXmlStreamReader::EndElement:
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::EndDocument:
            endRun();
            break;
        default:  // a document type, an entity reference or an error
            return false;
        }
        previous = offset;
    }
    return !reader.hasError() && !rootName_.isEmpty();
}

// Finds the attributes in the markup of the start tag that ends at `tagEnd`, in their order there.
bool XmlPathSource::scanStartTag(int tagEnd, const QXmlStreamReader& reader)
{
    const QStringRef name = reader.qualifiedName();
    const bool isRoot = rootName_.isEmpty();
    // A prefixed document element is left to the tree, which decides what its name is.
    if (isRoot && name.contains(QLatin1Char(':')))
        return false;
    const int tagStart = text_.lastIndexOf(QLatin1Char('<'), tagEnd - 1);
    if (tagStart < 0 || text_.at(tagEnd - 1) != QLatin1Char('>') || text_.midRef(tagStart + 1, name.size()) != name)
        return false;
    const QXmlStreamAttributes attributes = reader.attributes();
    int found = 0;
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
        // Namespace declarations name namespaces, not stored paths.
        if (attributeName == QLatin1String("xmlns") || attributeName.startsWith(QLatin1String("xmlns:")))
            continue;
        const QStringRef value = attributes.value(attributeName.toString());
        if (!attributes.hasAttribute(attributeName.toString()))
            return false;
        if (isRoot)
            rootAttributes_.push_back(RootAttribute{attributeName.toString(), values_.size()});
        values_.push_back(Value{Kind::Attribute, valueStart, valueEnd, quote, value.toString()});
        ++found;
    }
    if (found != attributes.size())
        return false;
    if (isRoot) {
        rootName_ = name.toString();
        rootInsert_ = afterLast;
    }
    return true;
}

// Whether the value's markup reads as the value the parser gave, and the replacement fits there.
bool XmlPathSource::replaceable(const Value& value, const QString& replacement) const
{
    QString read;
    const QStringView markup = QStringView(text_).mid(value.start, value.end - value.start);
    const bool cdata = value.kind == Kind::CData;
    if (!decode(markup, value.kind == Kind::Attribute, !cdata, read) || read != value.value)
        return false;
    return !cdata || !replacement.contains(kCdataClosing);
}

namespace {

QString markupFor(bool attribute, bool cdata, QChar quote, const QString& replacement)
{
    return cdata ? replacement : escape(replacement, attribute, quote);
}

}  // namespace

int XmlPathSource::updatePath(const QString& oldRoot, const QString& newRoot)
{
    std::vector<std::pair<size_t, QString>> changes;
    for (size_t i = 0; i < values_.size(); ++i) {
        QString moved = values_[i].value;
        if (!rewriteRootedPath(moved, oldRoot, newRoot))
            continue;
        if (!replaceable(values_[i], moved))
            return -1;
        changes.emplace_back(i, std::move(moved));
    }
    if (changes.empty())
        return 0;
    // One pass builds the new text and moves every later value's place by what changed before it.
    QString out;
    out.reserve(text_.size() + int(changes.size()) * (newRoot.size() + 8));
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
        if (change == changes.end() || change->first != i) {
            value.start += delta;
            value.end += delta;
            continue;
        }
        const QString markup =
            markupFor(value.kind == Kind::Attribute, value.kind == Kind::CData, value.quote, change->second);
        out.append(QStringView(text_).mid(copied, value.start - copied));
        const int oldLength = value.end - value.start;
        copied = value.end;
        value.start = out.size();
        out.append(markup);
        value.end = out.size();
        value.value = std::move(change->second);
        delta += markup.size() - oldLength;
        ++change;
    }
    if (!rootInsertMoved)
        rootInsert_ += delta;
    out.append(QStringView(text_).mid(copied));
    text_ = std::move(out);
    return int(changes.size());
}

QString XmlPathSource::rootAttribute(const QString& name, bool* present) const
{
    for (const RootAttribute& attribute : rootAttributes_) {
        if (attribute.name == name) {
            *present = true;
            return values_[attribute.value].value;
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
    for (const RootAttribute& attribute : rootAttributes_) {
        if (attribute.name != name)
            continue;
        Value& current = values_[attribute.value];
        if (!replaceable(current, value))
            return false;
        const QString markup = markupFor(true, false, current.quote, value);
        const int by = markup.size() - (current.end - current.start);
        text_.replace(current.start, current.end - current.start, markup);
        current.end = current.start + markup.size();
        current.value = value;
        shiftValuesFrom(attribute.value + 1, by);
        rootInsert_ += by;
        return true;
    }
    // A new attribute goes after the root's last one, before any value that follows the tag.
    const QString markup =
        QLatin1Char(' ') + name + QLatin1String("=\"") + escape(value, true, QLatin1Char('"')) + QLatin1Char('"');
    size_t at = 0;
    while (at < values_.size() && values_[at].start < rootInsert_)
        ++at;
    text_.insert(rootInsert_, markup);
    shiftValuesFrom(at, markup.size());
    const int valueStart = rootInsert_ + name.size() + 3;
    values_.insert(values_.begin() + std::ptrdiff_t(at),
                   Value{Kind::Attribute, valueStart, rootInsert_ + markup.size() - 1, QLatin1Char('"'), value});
    rootAttributes_.push_back(RootAttribute{name, at});
    rootInsert_ += markup.size();
    return true;
}

}  // namespace ZvCore
