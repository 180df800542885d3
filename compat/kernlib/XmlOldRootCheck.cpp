// Implements the check for values that still read as the old root. Each value is gathered as a
// reader gives it, references nobody resolved standing as a mark of their own, and judged as a path
// or a local file URL, trimmed of white space, against the root with the set of how much of the
// root (or of "root/") can have been read so far, so one pass per value tells whether it reads as
// the root or a path below it for some text the references may stand for: nothing, or after the
// root the rest of a path. The document type is read as a reader reads it: its declarations in
// order, internal entities expanded twice (at declaration and at use), as expat does.
#include "XmlOldRootCheck.h"

#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>
#include <vector>

namespace ZvCore {

namespace {

// A reference nobody resolved, in a gathered value: no document holds the character.
const QChar kUnknown(0xFFFF);
// Where attribute values are read apart in a quick look.
const QChar kApart(0xFFFE);

bool isXmlSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

QStringView trimmed(QStringView value)
{
    int start = 0;
    int end = value.size();
    while (start < end && (isXmlSpace(value.at(start)) || value.at(start) == kUnknown))
        ++start;
    while (end > start && (isXmlSpace(value.at(end - 1)) || value.at(end - 1) == kUnknown))
        --end;
    return value.mid(start, end - start);
}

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
        for (int i = 0; !states_.empty() && i < text.size(); ++i) {
            if (text.at(i) == kUnknown)
                anything();
            else
                character(text.at(i));
        }
    }

    bool readsAsRoot() const { return !states_.empty() && (states_.back() == past_ || states_.back() == past_ - 1); }

private:
    // A reference nobody resolved: it may stand for nothing, or, once the root was read, for the rest
    // of a path below it. That it stands for the root's own characters is not assumed, or a value of
    // references alone would always count.
    void anything()
    {
        const int end = past_ - 1;
        if (!states_.empty() && states_.back() >= end && states_.back() != past_)
            states_.push_back(past_);
    }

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

int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The path of a local file URL as a reader of it takes it: up to a query or a fragment, its
// percent-encoded bytes decoded as UTF-8. Marks of references stay where they were.
QString urlPath(QStringView url)
{
    int end = 0;
    while (end < url.size() && url.at(end) != QLatin1Char('?') && url.at(end) != QLatin1Char('#'))
        ++end;
    QString out;
    QByteArray bytes;
    int plain = 0;  // start of the characters not yet taken into `bytes`
    const auto flush = [&](int upTo) {
        bytes.append(url.mid(plain, upTo - plain).toUtf8());
        plain = upTo;
    };
    for (int i = 0; i < end; ++i) {
        const QChar c = url.at(i);
        if (c == QLatin1Char('%') && i + 2 < end && hexValue(url.at(i + 1)) >= 0 && hexValue(url.at(i + 2)) >= 0) {
            flush(i);
            bytes.append(char(hexValue(url.at(i + 1)) * 16 + hexValue(url.at(i + 2))));
            i += 2;
            plain = i + 1;
        } else if (c == kUnknown) {
            flush(i);
            out += QString::fromUtf8(bytes) + kUnknown;
            bytes.clear();
            plain = i + 1;
        }
    }
    flush(end);
    return out + QString::fromUtf8(bytes);
}

// An absolute path as the system resolves it with no links: "//" and "." taken out, ".." taking the
// component before it.
QString cleaned(QStringView path)
{
    QStringList components;
    for (const QString& component : path.toString().split(QLatin1Char('/'))) {
        if (component.isEmpty() || component == QLatin1String("."))
            continue;
        if (component == QLatin1String("..")) {
            if (!components.isEmpty())
                components.removeLast();
        } else {
            components << component;
        }
    }
    return QLatin1Char('/') + components.join(QLatin1Char('/'));
}

bool mayBeSpelledOtherwise(QStringView path)
{
    return path.startsWith(QLatin1Char('/')) &&
           (path.contains(QLatin1String("//")) || path.contains(QLatin1String("/.")));
}

// Judges values against one root.
class Judge {
public:
    explicit Judge(const QString& root) : root_(root), match_(root_) {}

    const QString& root() const { return root_; }

    OldRootPlace of(QStringView value)
    {
        const QStringView v = trimmed(value);
        if (v.isEmpty())
            return OldRootPlace::None;
        if (reads(v))
            return OldRootPlace::Value;
        const int start = localFileUrlPathStart(v);
        const QString path = start >= 0 ? urlPath(v.mid(start)) : QString();
        if (start >= 0 && reads(path))
            return OldRootPlace::Value;
        if ((mayBeSpelledOtherwise(v) && reads(cleaned(v))) || (mayBeSpelledOtherwise(path) && reads(cleaned(path))))
            return OldRootPlace::Spelling;
        return OldRootPlace::None;
    }

private:
    bool reads(QStringView path)
    {
        match_.reset();
        match_.text(path);
        return match_.readsAsRoot();
    }

    const QString root_;
    RootMatch match_;
};

// A value gathered piece by piece: its leading white space left out, then as much as can tell
// whether it reads as the root, and whether anything but white space came after that.
class Gathered {
public:
    explicit Gathered(int most) : most_(most) {}

    void clear()
    {
        text_.clear();
        more_ = false;
    }
    bool isEmpty() const { return text_.isEmpty() && !more_; }

    void append(QStringView text)
    {
        int from = 0;
        while (text_.isEmpty() && from < text.size() && (isXmlSpace(text.at(from)) || text.at(from) == kUnknown))
            ++from;
        const int room = std::max(0, most_ - text_.size());
        text_.append(text.mid(from, std::min(room, int(text.size()) - from)));
        for (int i = from + room; !more_ && i < text.size(); ++i)
            more_ = !isXmlSpace(text.at(i));
    }
    void unknown()
    {
        if (!text_.isEmpty())
            append(QStringView(&kUnknown, 1));
    }

    // Nothing gathered from now on can make it read as the root: it begins otherwise than any
    // reading of the root can.
    bool beginsOtherwise(QChar rootStart) const
    {
        if (text_.isEmpty())
            return false;
        const QChar c = text_.at(0);
        return c != rootStart && c != QLatin1Char('/') && c != QLatin1Char('f') && c != QLatin1Char('F');
    }
    bool full() const { return more_; }

    QString value() const { return more_ ? text_ + QLatin1Char('x') : text_; }

private:
    const int most_;
    QString text_;
    bool more_ = false;
};

bool isNameEnd(QChar c)
{
    return c == QLatin1Char(';') || c == QLatin1Char('&') || c == QLatin1Char('<') || c == QLatin1Char('%') ||
           c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('>') || isXmlSpace(c);
}

bool appendCharacter(QStringView name, QString& out);

// An attribute value with each reference the reader kept as its markup ("&x;") marked unresolved.
QString withUnknowns(QStringView value)
{
    QString out;
    int plain = 0;
    for (int i = 0; i < value.size(); ++i) {
        if (value.at(i) != QLatin1Char('&'))
            continue;
        int end = i + 1;
        while (end < value.size() && !isNameEnd(value.at(end)))
            ++end;
        if (end == i + 1 || end >= value.size() || value.at(end) != QLatin1Char(';'))
            continue;
        out.append(value.mid(plain, i - plain));
        out.append(kUnknown);
        plain = end + 1;
        i = end;
    }
    out.append(value.mid(plain));
    return out;
}

// An attribute value with each character reference the reader left in it read: where an entity's
// text holds one, a reader that reads the text again at its use (expat, libxml2) reads the
// character, while Qt's reader keeps the reference as its markup.
QString withCharactersRead(QStringView value)
{
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        const int end = value.at(i) == QLatin1Char('&') ? value.indexOf(QLatin1Char(';'), i) : -1;
        if (end > i && appendCharacter(value.mid(i + 1, end - i - 1), out))
            i = end;
        else
            out.append(value.at(i));
    }
    return out;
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

bool isNamespaceDeclaration(QStringRef name)
{
    return name == QLatin1String("xmlns") || name.startsWith(QLatin1String("xmlns:"));
}

const struct {
    const char* name;
    char16_t character;
} kPredefined[] = {{"lt", u'<'}, {"gt", u'>'}, {"amp", u'&'}, {"quot", u'"'}, {"apos", u'\''}};

// The character a character reference ("#47", "#x2F") stands for; false when it is none.
bool appendCharacter(QStringView name, QString& out)
{
    if (!name.startsWith(QLatin1Char('#')))
        return false;
    bool ok = false;
    const bool hex = name.size() > 1 && name.at(1) == QLatin1Char('x');
    const uint code = name.mid(hex ? 2 : 1).toString().toUInt(&ok, hex ? 16 : 10);
    if (!ok || code == 0 || code > 0x10FFFF)
        return false;
    out.append(QString::fromUcs4(&code, 1));
    return true;
}

// The document type's internal subset read as a reader reads it, declaration by declaration: what
// it finds that a move cannot rewrite or judge.
class SubsetReading {
public:
    explicit SubsetReading(Judge& judge) : judge_(judge) {}

    OldRootPlace read(QStringView doctype)
    {
        int i = 0;
        QChar quote;
        for (; i < doctype.size(); ++i) {
            const QChar c = doctype.at(i);
            if (!quote.isNull())
                quote = c == quote ? QChar() : quote;
            else if (c == QLatin1Char('"') || c == QLatin1Char('\''))
                quote = c;
            else if (c == QLatin1Char('['))
                break;
        }
        if (i < doctype.size())
            declarations(doctype.mid(i + 1), 0);
        return found_;
    }

private:
    void note(OldRootPlace place)
    {
        if (found_ == OldRootPlace::None)
            found_ = place;
    }

    static int skipPast(QStringView text, int from, QLatin1String close)
    {
        const int at = text.indexOf(close, from);
        return at < 0 ? text.size() : at + close.size();
    }

    // The end of the declaration that begins at `from`: past its ">", literals read over.
    static int declarationEnd(QStringView text, int from)
    {
        QChar quote;
        for (int i = from; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (!quote.isNull())
                quote = c == quote ? QChar() : quote;
            else if (c == QLatin1Char('"') || c == QLatin1Char('\''))
                quote = c;
            else if (c == QLatin1Char('>'))
                return i + 1;
        }
        return text.size();
    }

    static void skipSpace(QStringView text, int& i)
    {
        while (i < text.size() && isXmlSpace(text.at(i)))
            ++i;
    }
    static QStringView name(QStringView text, int& i)
    {
        const int start = i;
        while (i < text.size() && !isNameEnd(text.at(i)) && text.at(i) != QLatin1Char('[') &&
               text.at(i) != QLatin1Char(']'))
            ++i;
        return text.mid(start, i - start);
    }
    static bool literal(QStringView text, int& i, QStringView* value)
    {
        if (i >= text.size() || (text.at(i) != QLatin1Char('"') && text.at(i) != QLatin1Char('\'')))
            return false;
        const int end = text.indexOf(text.at(i), i + 1);
        if (end < 0)
            return false;
        *value = text.mid(i + 1, end - i - 1);
        i = end + 1;
        return true;
    }

    void declarations(QStringView text, int depth)
    {
        int i = 0;
        while (i < text.size()) {
            const QStringView rest = text.mid(i);
            if (rest.startsWith(QLatin1String("<!--"))) {
                i = skipPast(text, i + 4, QLatin1String("-->"));
            } else if (rest.startsWith(QLatin1String("<?"))) {
                i = skipPast(text, i + 2, QLatin1String("?>"));
            } else if (rest.startsWith(QLatin1String("<!ENTITY"))) {
                entity(text.mid(i, declarationEnd(text, i) - i), depth);
                i = declarationEnd(text, i);
            } else if (rest.startsWith(QLatin1String("<!NOTATION"))) {
                const int end = declarationEnd(text, i);
                externalId(text.mid(i, end - i));
                i = end;
            } else if (rest.startsWith(QLatin1String("<!"))) {
                // An attribute list after a part no reader here loads may or may not be taken.
                if (rest.startsWith(QLatin1String("<!ATTLIST")) && pastUnread_)
                    note(OldRootPlace::UnjudgedDeclarations);
                i = declarationEnd(text, i);
            } else if (rest.startsWith(QLatin1Char('%'))) {
                ++i;
                const QString pe = name(text, i).toString();
                if (i < text.size() && text.at(i) == QLatin1Char(';'))
                    ++i;
                const auto internal = parameter_.constFind(pe);
                if (internal != parameter_.constEnd() && depth < 8)
                    declarations(*internal, depth + 1);
                else
                    pastUnread_ = true;
            } else if (depth == 0 && rest.startsWith(QLatin1Char(']'))) {
                break;
            } else {
                ++i;
            }
        }
    }

    // The system identifiers of a declaration name a file a reader may load.
    void externalId(QStringView declaration)
    {
        // The keyword that comes first: a public identifier may hold the other one's letters.
        const int system = declaration.indexOf(QLatin1String("SYSTEM"));
        const int publicId = declaration.indexOf(QLatin1String("PUBLIC"));
        if (system < 0 && publicId < 0)
            return;
        const bool isPublic = publicId >= 0 && (system < 0 || publicId < system);
        int i = (isPublic ? publicId : system) + 6;
        QStringView value;
        for (int literals = isPublic ? 2 : 1; literals > 0; --literals) {
            skipSpace(declaration, i);
            if (!literal(declaration, i, &value))
                return;
        }
        if (judge_.of(value) != OldRootPlace::None)
            note(OldRootPlace::Value);
    }

    void entity(QStringView declaration, int depth)
    {
        // What a reader may or may not take cannot be judged by one reading of it.
        if (pastUnread_)
            note(OldRootPlace::UnjudgedDeclarations);
        int i = 8;
        skipSpace(declaration, i);
        const bool isParameter = i < declaration.size() && declaration.at(i) == QLatin1Char('%');
        if (isParameter) {
            ++i;
            skipSpace(declaration, i);
        }
        const QString entityName = name(declaration, i).toString();
        skipSpace(declaration, i);
        QStringView value;
        if (!literal(declaration, i, &value)) {
            externalId(declaration.mid(i));
            return;
        }
        // The first declaration of a name binds; a parameter entity's text is read as declarations.
        QString replacement;
        if (isParameter && !parameter_.contains(entityName) && declared(value, replacement, depth))
            parameter_.insert(entityName, replacement);
    }

    // A parameter entity's replacement text: its literal with character references (and references
    // to parameter entities declared) expanded; references to general entities stay as they are.
    bool declared(QStringView value, QString& out, int depth) const
    {
        for (int i = 0; i < value.size(); ++i) {
            const QChar c = value.at(i);
            if (c != QLatin1Char('&') && c != QLatin1Char('%')) {
                out.append(c);
                continue;
            }
            const int end = value.indexOf(QLatin1Char(';'), i);
            if (end < 0)
                return false;
            const QStringView referenced = value.mid(i + 1, end - i - 1);
            if (c == QLatin1Char('%')) {
                const auto internal = parameter_.constFind(referenced.toString());
                if (internal == parameter_.constEnd() || depth >= 8 || !declared(*internal, out, depth + 1))
                    return false;
            } else if (!referenced.startsWith(QLatin1Char('#')) || !appendCharacter(referenced, out)) {
                out.append(value.mid(i, end + 1 - i));
            }
            i = end;
        }
        return true;
    }

    Judge& judge_;
    OldRootPlace found_ = OldRootPlace::None;
    bool pastUnread_ = false;  // a reference to a parameter entity no reader here loads was met
    QHash<QString, QString> parameter_;
};

// The data of a stylesheet instruction: pseudo-attributes whose values a reader resolves.
OldRootPlace stylesheetPlace(QStringView data, Judge& judge)
{
    int i = 0;
    while (i < data.size()) {
        const int equals = data.indexOf(QLatin1Char('='), i);
        if (equals < 0)
            break;
        int at = equals + 1;
        while (at < data.size() && isXmlSpace(data.at(at)))
            ++at;
        if (at >= data.size() || (data.at(at) != QLatin1Char('"') && data.at(at) != QLatin1Char('\'')))
            return OldRootPlace::None;
        const int end = data.indexOf(data.at(at), at + 1);
        if (end < 0)
            return OldRootPlace::None;
        const QStringView value = data.mid(at + 1, end - at - 1);
        QString read;
        for (int k = 0; k < value.size(); ++k) {
            const int close = value.at(k) == QLatin1Char('&') ? value.indexOf(QLatin1Char(';'), k) : -1;
            if (close > k && appendCharacter(value.mid(k + 1, close - k - 1), read)) {
                k = close;
                continue;
            }
            bool predefined = false;
            for (const auto& entity : kPredefined) {
                if (close > k && value.mid(k + 1, close - k - 1) == QLatin1String(entity.name)) {
                    read.append(QChar(entity.character));
                    predefined = true;
                }
            }
            if (predefined)
                k = close;
            else
                read.append(value.at(k));
        }
        if (judge.of(read) != OldRootPlace::None)
            return OldRootPlace::StylesheetInstruction;
        i = end + 1;
    }
    return OldRootPlace::None;
}

// An open element: whether its values count, and its whole text so far where it counts.
struct OpenElement {
    bool judged;
    Gathered whole;
    bool pending;  // its whole text is still to be judged at its end
};

// Whether the text in `text` is white space only.
bool isBlank(QStringView text)
{
    return std::all_of(text.begin(), text.end(), isXmlSpace);
}

}  // namespace

int localFileUrlPathStart(QStringView value)
{
    if (!value.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return -1;
    constexpr int kAfterScheme = 5;
    if (value.mid(kAfterScheme).startsWith(QLatin1String("//"))) {
        const int slash = value.indexOf(QLatin1Char('/'), kAfterScheme + 2);
        if (slash < 0)
            return -1;
        const QStringView host = value.mid(kAfterScheme + 2, slash - kAfterScheme - 2);
        return host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ? slash : -1;
    }
    return value.mid(kAfterScheme).startsWith(QLatin1Char('/')) ? kAfterScheme : -1;
}

namespace {

// Whether "file:" stands in the text in any case: found from its colons, which most documents lack.
bool holdsFileScheme(QStringView text)
{
    for (int colon = text.indexOf(QLatin1Char(':'), 4); colon >= 0; colon = text.indexOf(QLatin1Char(':'), colon + 1)) {
        if (text.mid(colon - 4, 4).compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The first quote in text between `from` and `to`; -1 when there is none.
int firstQuote(QStringView text, int from, int to)
{
    const QStringView part = text.mid(from, to - from);
    const int doubleQuote = part.indexOf(QLatin1Char('"'));
    const int singleQuote = part.indexOf(QLatin1Char('\''));
    if (doubleQuote < 0 && singleQuote < 0)
        return -1;
    return from + (doubleQuote < 0 ? singleQuote : singleQuote < 0 ? doubleQuote : std::min(doubleQuote, singleQuote));
}

// The root's characters in text, once "//" and "/./" are squeezed; "/.." may be anything.
bool holdsRoot(QStringView text, const QString& root)
{
    if (text.contains(root))
        return true;
    if (!text.contains(QLatin1String("//")) && !text.contains(QLatin1String("/.")))
        return false;
    if (text.contains(QLatin1String("/..")))
        return true;
    QString squeezed;
    squeezed.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('/') && squeezed.endsWith(QLatin1Char('/')))
            continue;
        if (c == QLatin1Char('/') && squeezed.endsWith(QLatin1String("/.")))
            squeezed.chop(1);
        else
            squeezed.append(c);
    }
    return squeezed.contains(root);
}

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
        text.contains(QLatin1String("<!DOCTYPE")) || holdsFileScheme(text))
        return true;
    // Without references every value is its characters. Character data reads across markup, as an
    // element's whole text does; attribute values and stylesheet instructions are read apart.
    QString read;
    QString attributes;
    read.reserve(text.size());
    int plain = 0;
    const auto readApart = [&](int from, int to) {
        attributes.append(kApart);
        attributes.append(text.mid(from, to - from));
    };
    for (int i = text.indexOf(QLatin1Char('<')); i >= 0; i = text.indexOf(QLatin1Char('<'), i)) {
        read.append(text.mid(plain, i - plain));
        const QStringView rest = text.mid(i);
        int end = text.size();
        if (rest.startsWith(QLatin1String("<!--"))) {
            const int close = text.indexOf(QLatin1String("-->"), i + 4);
            end = close < 0 ? end : close + 3;
        } else if (rest.startsWith(QLatin1String("<![CDATA["))) {
            const int close = text.indexOf(QLatin1String("]]>"), i + 9);
            read.append(text.mid(i + 9, (close < 0 ? end : close) - i - 9));
            end = close < 0 ? end : close + 3;
        } else if (rest.startsWith(QLatin1String("<?"))) {
            const int close = text.indexOf(QLatin1String("?>"), i + 2);
            end = close < 0 ? end : close + 2;
            if (rest.startsWith(QLatin1String("<?xml-stylesheet")))
                readApart(i, end);
        } else {
            // A tag: its attribute values, each from its quote to the same quote; a ">" inside one
            // does not end the tag.
            int at = i + 1;
            for (;;) {
                const int close = text.indexOf(QLatin1Char('>'), at);
                const int quote = firstQuote(text, at, close < 0 ? text.size() : close);
                if (quote < 0) {
                    end = close < 0 ? end : close + 1;
                    break;
                }
                const int unquote = text.indexOf(text.at(quote), quote + 1);
                if (unquote < 0)
                    break;
                readApart(quote + 1, unquote);
                at = unquote + 1;
            }
        }
        plain = end;
        i = end;
    }
    read.append(text.mid(plain));
    return holdsRoot(read, from) || holdsRoot(attributes, from);
}

OldRootReading findOldRootReading(const QByteArray& bytes, const QString& root, int element, OldRootPlace* place)
{
    QString from = root;
    while (from.endsWith(QLatin1Char('/')))
        from.chop(1);
    if (from.isEmpty())
        return OldRootReading::None;
    Judge judge(from);
    // Enough of a value to read a file URL of the root, each character percent-encoded.
    const int most = 64 + 13 * from.size();
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false);
    std::vector<OpenElement> open;
    // The open elements whose whole text may still read as the root, outermost first; from
    // `emptyFrom` on, those that read only white space so far.
    std::vector<size_t> alive;
    size_t emptyFrom = 0;
    int elements = 0;
    OldRootPlace found = OldRootPlace::None;
    bool unresolvedKept = false;
    bool referencesInEntities = false;  // an internal entity's text holds a character reference
    Gathered run(most);
    const auto note = [&found](OldRootPlace at) {
        if (found == OldRootPlace::None)
            found = at;
    };
    // A run of character data ends at a child element or at the element's end.
    const auto endRun = [&] {
        if (!open.empty() && open.back().judged && !run.isEmpty())
            note(judge.of(run.value()));
        run.clear();
    };
    const auto gather = [&](QStringView text, bool unknown) {
        if (open.empty())
            return;
        unknown ? run.unknown() : run.append(text);
        const bool blank = !unknown && isBlank(text);
        for (size_t i = 0; i < (blank ? emptyFrom : alive.size()); ++i) {
            Gathered& whole = open[alive[i]].whole;
            unknown ? whole.unknown() : whole.append(text);
        }
        if (blank)
            return;
        // Those that cannot read as the root any more, or whose reading is settled, are let go.
        const QChar rootStart = from.at(0);
        alive.erase(std::remove_if(alive.begin(), alive.end(),
                                   [&](size_t at) {
                                       OpenElement& element = open[at];
                                       element.pending = !element.whole.beginsOtherwise(rootStart);
                                       return !element.pending || element.whole.full();
                                   }),
                    alive.end());
        emptyFrom = alive.size();
    };
    while (!reader.atEnd() && found == OldRootPlace::None) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            endRun();
            const bool judged = element < 0 || elements == element || (!open.empty() && open.back().judged);
            ++elements;
            open.push_back(OpenElement{judged, Gathered(most), judged});
            if (!judged)
                break;
            alive.push_back(open.size() - 1);
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                if (isNamespaceDeclaration(attribute.qualifiedName()))
                    continue;
                note(judge.of(attribute.value()));
                // Where the reader keeps a reference it could not resolve, "&x;" may as well have been
                // written "&amp;x;": both readings count.
                if (unresolvedKept)
                    note(judge.of(withUnknowns(attribute.value())));
                if (referencesInEntities && judge.of(withCharactersRead(attribute.value())) != OldRootPlace::None)
                    note(OldRootPlace::EntityText);
            }
            break;
        }
        // What the document type loads from elsewhere is lost with the root, whichever element counts.
        case QXmlStreamReader::DTD: {
            unresolvedKept = keepsUnresolvedReferences(reader);
            for (const QXmlStreamEntityDeclaration& entity : reader.entityDeclarations())
                referencesInEntities = referencesInEntities || entity.value().contains(QLatin1String("&#"));
            if (judge.of(reader.dtdSystemId()) != OldRootPlace::None)
                note(OldRootPlace::Value);
            for (const QXmlStreamEntityDeclaration& entity : reader.entityDeclarations()) {
                if (judge.of(entity.systemId()) != OldRootPlace::None)
                    note(OldRootPlace::Value);
            }
            for (const QXmlStreamNotationDeclaration& notation : reader.notationDeclarations()) {
                if (judge.of(notation.systemId()) != OldRootPlace::None)
                    note(OldRootPlace::Value);
            }
            note(SubsetReading(judge).read(reader.text()));
            break;
        }
        case QXmlStreamReader::EndElement: {
            endRun();
            const OpenElement& ending = open.back();
            if (!alive.empty() && alive.back() == open.size() - 1)
                alive.pop_back();
            emptyFrom = std::min(emptyFrom, alive.size());
            // No run of it read as the root, so a reading of its whole text is split across elements.
            if (ending.pending && !ending.whole.isEmpty()) {
                const OldRootPlace whole = judge.of(ending.whole.value());
                note(whole == OldRootPlace::Value ? OldRootPlace::SplitAcrossElements : whole);
            }
            open.pop_back();
            break;
        }
        case QXmlStreamReader::Characters:
            gather(reader.text(), false);
            break;
        case QXmlStreamReader::EntityReference:
            gather(QStringView(), true);
            break;
        case QXmlStreamReader::ProcessingInstruction:
            // Comments and processing instructions do not end a run; a stylesheet's is resolved.
            if (reader.processingInstructionTarget() == QLatin1String("xml-stylesheet"))
                note(stylesheetPlace(reader.processingInstructionData(), judge));
            break;
        default:
            break;
        }
    }
    if (place != nullptr)
        *place = found;
    if (found != OldRootPlace::None)
        return OldRootReading::Found;
    return reader.hasError() ? OldRootReading::Unreadable : OldRootReading::None;
}

}  // namespace ZvCore
