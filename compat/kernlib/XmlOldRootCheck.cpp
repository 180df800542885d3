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

// References before the value's first character may stand for nothing or white space, so they go
// with it. One at its end stays: its text may lengthen the last component ("..&e;" may read "..x").
QStringView trimmed(QStringView value)
{
    int start = 0;
    int end = value.size();
    while (start < end && (isXmlSpace(value.at(start)) || value.at(start) == kUnknown))
        ++start;
    while (end > start && isXmlSpace(value.at(end - 1)))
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

// The value of the hex digit at the first character from `from` on that is no mark of a reference
// (which may stand for nothing), its place in `at`; -1 where that is no hex digit.
int hexDigitAfterMarks(QStringView url, int from, int end, int* at)
{
    while (from < end && url.at(from) == kUnknown)
        ++from;
    *at = from;
    return from < end ? hexValue(url.at(from)) : -1;
}

// The path of a local file URL as a reader of it takes it: up to a query or a fragment, each "%"
// with two hex digits decoded as a UTF-8 byte (an encoded NUL kept). Marks of references stay where
// they were, but for those inside an encoding, which is read with them standing for nothing.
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
    const auto decoded = [&bytes] { return QString::fromUtf8(bytes.constData(), bytes.size()); };
    for (int i = 0; i < end; ++i) {
        const QChar c = url.at(i);
        int first = i;
        int second = i;
        const int high = c == QLatin1Char('%') ? hexDigitAfterMarks(url, i + 1, end, &first) : -1;
        const int low = high >= 0 ? hexDigitAfterMarks(url, first + 1, end, &second) : -1;
        if (low >= 0) {
            flush(i);
            bytes.append(char(high * 16 + low));
            i = second;
            plain = i + 1;
        } else if (c == kUnknown) {
            flush(i);
            out += decoded() + kUnknown;
            bytes.clear();
            plain = i + 1;
        }
    }
    flush(end);
    return out + decoded();
}

QString withoutUnknowns(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c != kUnknown)
            out.append(c);
    }
    return out;
}

// Whether a path, as the system resolves it with no links ("//" and "." taken out, ".." taking the
// component before it, never above "/"), is the root or below it, for some text the references in
// it may stand for: nothing, or once the root was read the rest of a path. Read whole, in one pass:
// only how many of the root's components lead the path so far and how many follow them count.
class ResolvedPath {
public:
    explicit ResolvedPath(const QString& root) : components_(root.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {}

    bool readsAsRoot(QStringView path) const
    {
        if (!path.startsWith(QLatin1Char('/')))
            return false;
        const int depth = components_.size();
        State state;
        int start = 0;  // of the component being read
        for (int i = 0; i < path.size(); ++i) {
            const QChar c = path.at(i);
            if (c == QLatin1Char('/')) {
                take(state, path.mid(start, i - start));
                start = i + 1;
            } else if (c == kUnknown) {
                State ended = state;
                take(ended, path.mid(start, i - start));
                if (state.matched == depth || ended.matched == depth)
                    return true;
            }
        }
        take(state, path.mid(start));
        return state.matched == depth;
    }

private:
    struct State {
        int matched = 0;  // the root's components leading the path
        int beyond = 0;   // components after them (after a differing one, while matched is short)
    };

    // A component read as if the references in it stood for nothing.
    void take(State& state, QStringView written) const
    {
        const QString plain = written.contains(kUnknown) ? withoutUnknowns(written) : QString();
        const QStringView component = plain.isNull() ? written : QStringView(plain);
        if (component.isEmpty() || component == QLatin1String("."))
            return;
        if (component == QLatin1String("..")) {
            if (state.beyond > 0)
                --state.beyond;
            else if (state.matched > 0)
                --state.matched;
            return;
        }
        if (state.beyond == 0 && state.matched < components_.size() && component == components_.at(state.matched))
            ++state.matched;
        else
            ++state.beyond;
    }

    const QStringList components_;
};

// Where the path of a local file URL begins in a value whose references may stand for nothing.
int urlPathStart(QStringView value)
{
    const int start = localFileUrlPathStart(value);
    if (start >= 0 || !value.contains(kUnknown))
        return start;
    const int plainStart = localFileUrlPathStart(withoutUnknowns(value));
    if (plainStart < 0)
        return -1;
    int seen = 0;
    int at = 0;
    for (; at < value.size() && seen < plainStart; ++at)
        seen += value.at(at) == kUnknown ? 0 : 1;
    // References before the path's first character stand for nothing there, as before a path.
    while (at < value.size() && value.at(at) == kUnknown)
        ++at;
    return at;
}

// Whether a URL reference begins with a scheme: then it is no relative reference.
bool hasScheme(QStringView value)
{
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char(':'))
            return i > 0;
        const bool letter =
            (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        const bool other = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') ||
                           c == QLatin1Char('-') || c == QLatin1Char('.');
        if (!letter && (i == 0 || !other))
            return false;
    }
    return false;
}

// The folder of a base path a relative reference is joined to: up to its last "/".
QStringView folderOf(QStringView base)
{
    return base.left(base.lastIndexOf(QLatin1Char('/')) + 1);
}

// Judges values against one root, each read whole: as a path, as a local file URL, and where an
// xml:base gives a local base, as a reference joined to it.
class Judge {
public:
    explicit Judge(const QString& root) : root_(root), match_(root_), resolved_(root_) {}

    const QString& root() const { return root_; }

    OldRootPlace of(QStringView value, QStringView base = QStringView())
    {
        const QStringView v = trimmed(value);
        if (v.isEmpty())
            return OldRootPlace::None;
        OldRootPlace found = path(v);
        const int start = found == OldRootPlace::None ? urlPathStart(v) : -1;
        if (start >= 0)
            found = path(urlPath(v.mid(start)));
        // A relative reference (or a path, read as a URL's) is resolved against the base.
        if (found == OldRootPlace::None && start < 0 && !base.isEmpty() && !hasScheme(withoutUnknowns(v))) {
            const QString joined =
                (v.startsWith(QLatin1Char('/')) ? QString() : folderOf(base).toString()) + urlPath(v);
            found = path(joined) != OldRootPlace::None ? OldRootPlace::Value : OldRootPlace::None;
        }
        return found;
    }

    // The base of an element whose xml:base is `reference`, its parent's being `parent`: a local path,
    // or empty where a reader's base is none or not a local file.
    static QString base(const QString& parent, QStringView reference)
    {
        const QString value = withoutUnknowns(trimmed(reference));
        const int start = localFileUrlPathStart(value);
        if (start >= 0)
            return urlPath(QStringView(value).mid(start));
        if (hasScheme(value) || value.startsWith(QLatin1String("//")))
            return QString();
        if (value.startsWith(QLatin1Char('/')))
            return urlPath(value);
        if (parent.isEmpty() || value.isEmpty())
            return parent;
        return folderOf(parent).toString() + urlPath(value);
    }

private:
    // A decoded NUL ends a path for a reader that takes it as a C string, and not for others: both
    // readings count.
    OldRootPlace path(QStringView path)
    {
        const int nul = path.indexOf(QChar());
        const OldRootPlace found = reading(path);
        return found == OldRootPlace::None && nul >= 0 ? reading(path.left(nul)) : found;
    }

    // A path reads as the root as the system resolves it; it was written so when it reads so as it is.
    OldRootPlace reading(QStringView path)
    {
        if (!resolved_.readsAsRoot(path))
            return OldRootPlace::None;
        match_.reset();
        match_.text(path);
        return match_.readsAsRoot() ? OldRootPlace::Value : OldRootPlace::Spelling;
    }

    const QString root_;
    RootMatch match_;
    ResolvedPath resolved_;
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
    const QStringRef text = reader.text();
    // An external identifier, even an empty one, makes the reader keep them.
    const QStringRef head =
        text.left(text.indexOf(QLatin1Char('[')) < 0 ? text.size() : text.indexOf(QLatin1Char('[')));
    if (head.contains(QLatin1String("SYSTEM")) || head.contains(QLatin1String("PUBLIC")))
        return true;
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
OldRootPlace stylesheetPlace(QStringView data, Judge& judge, const QString& base)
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
        if (judge.of(read, base) != OldRootPlace::None)
            return OldRootPlace::StylesheetInstruction;
        i = end + 1;
    }
    return OldRootPlace::None;
}

// An open element: whether its values count, where its whole text begins in the gathered text, and
// the base its relative references are joined to.
struct OpenElement {
    bool judged;
    int start;
    bool pending;  // its whole text is still to be judged at its end
    bool decided;  // what its whole text begins with is known
    QString base;
};

// Whether the text in `text` is white space only.
bool isBlank(QStringView text)
{
    return std::all_of(text.begin(), text.end(), isXmlSpace);
}

// Whether a value beginning with `c` (its first character but white space) can read as the root:
// as a path, or as a file URL; under a base, anything may be a relative reference.
bool mayBegin(QChar c, QChar rootStart, bool underBase)
{
    return underBase || c == rootStart || c == QLatin1Char('/') || c == QLatin1Char('f') || c == QLatin1Char('F');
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
    // An encoded "/" begins the path as well: readers decode the path before they open it.
    const QStringView path = value.mid(kAfterScheme);
    return path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("%2F"), Qt::CaseInsensitive)
               ? kAfterScheme
               : -1;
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
        text.contains(QLatin1String("<!DOCTYPE")) || text.contains(QLatin1String("xml:base")))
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
    // A file URL may encode any character, so one that stands in a value as it is read is judged.
    return holdsFileScheme(read) || holdsFileScheme(attributes) || holdsRoot(read, from) || holdsRoot(attributes, from);
}

OldRootReading findOldRootReading(const QByteArray& bytes, const QString& root, int element, OldRootPlace* place)
{
    QString from = root;
    while (from.endsWith(QLatin1Char('/')))
        from.chop(1);
    if (from.isEmpty())
        return OldRootReading::None;
    Judge judge(from);
    const QChar rootStart = from.at(0);
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false);
    std::vector<OpenElement> open;
    // The character data of the open elements, in document order with references nobody resolved
    // marked: each value is read whole from it. It starts afresh where no open element needs it.
    QString text;
    int runStart = 0;
    std::vector<size_t> undecided;  // open elements whose whole text is white space so far
    int pendingCount = 0;
    struct {
        int start = -1;
        int end = -1;
        QString base;
    } lastWhole;  // the whole text judged last, which an element holding only it need not judge again
    // Nested elements each read their whole text again: a document that makes that cost more than a
    // few readings of it is not judged, and counts as one that may read as the root.
    qint64 wholeReadingsLeft = 16 * qint64(bytes.size()) + (1 << 20);
    int elements = 0;
    OldRootPlace found = OldRootPlace::None;
    bool unresolvedKept = false;
    bool referencesInEntities = false;  // an internal entity's text holds a character reference
    const auto note = [&found](OldRootPlace at) {
        if (found == OldRootPlace::None)
            found = at;
    };
    const auto baseOfOpen = [&open]() { return open.empty() ? QString() : open.back().base; };
    // After a run, the gathered text starts afresh where no element's whole text is still to be judged.
    const auto nextRun = [&] {
        if (pendingCount == 0) {
            text.clear();
            lastWhole = {};
            for (const size_t at : undecided)
                open[at].start = 0;
        }
        runStart = text.size();
    };
    // A run of character data ends at a child element or at the element's end.
    const auto endRun = [&] {
        if (!open.empty() && open.back().judged && runStart < text.size())
            note(judge.of(QStringView(text).mid(runStart), open.back().base));
        nextRun();
    };
    const auto gather = [&](QStringView piece, bool unknown) {
        if (open.empty())
            return;
        if (unknown)
            text.append(kUnknown);
        else
            text.append(piece);
        if (unknown || isBlank(piece))
            return;
        // The first character but white space tells whether the whole text of each element that was
        // blank so far may read as the root.
        const QChar first = *std::find_if_not(piece.begin(), piece.end(), isXmlSpace);
        for (const size_t at : undecided) {
            OpenElement& element = open[at];
            element.decided = true;
            element.pending = element.pending && mayBegin(first, rootStart, !element.base.isEmpty());
            pendingCount += element.pending ? 1 : 0;
        }
        undecided.clear();
    };
    while (!reader.atEnd() && found == OldRootPlace::None) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            endRun();
            const bool judged = element < 0 || elements == element || (!open.empty() && open.back().judged);
            ++elements;
            const QString parentBase = baseOfOpen();
            QString base = parentBase;
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute& attribute : attributes) {
                if (attribute.qualifiedName() == QLatin1String("xml:base"))
                    base = Judge::base(parentBase, attribute.value());
            }
            open.push_back(OpenElement{judged, int(text.size()), judged, false, base});
            undecided.push_back(open.size() - 1);
            if (!judged)
                break;
            for (const QXmlStreamAttribute& attribute : attributes) {
                if (isNamespaceDeclaration(attribute.qualifiedName()))
                    continue;
                // xml:base is itself resolved against the parent's base.
                const QString& against = attribute.qualifiedName() == QLatin1String("xml:base") ? parentBase : base;
                note(judge.of(attribute.value(), against));
                // Where the reader keeps a reference it could not resolve, "&x;" may as well have been
                // written "&amp;x;": both readings count.
                if (unresolvedKept)
                    note(judge.of(withUnknowns(attribute.value()), against));
                if (referencesInEntities &&
                    judge.of(withCharactersRead(attribute.value()), against) != OldRootPlace::None)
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
            const OpenElement ending = open.back();
            open.pop_back();
            if (!undecided.empty() && undecided.back() == open.size())
                undecided.pop_back();
            if (ending.pending && ending.decided) {
                --pendingCount;
                // No run of it read as the root, so a reading of its whole text is split across elements.
                const QStringView whole = trimmed(QStringView(text).mid(ending.start));
                const int start = whole.isEmpty() ? -1 : int(whole.data() - text.constData());
                const bool judgedAlready =
                    start == lastWhole.start && start + whole.size() == lastWhole.end && ending.base == lastWhole.base;
                wholeReadingsLeft -= judgedAlready ? 0 : whole.size();
                if (wholeReadingsLeft < 0)
                    note(OldRootPlace::Value);
                if (start >= 0 && !judgedAlready && wholeReadingsLeft >= 0) {
                    const OldRootPlace at = judge.of(whole, ending.base);
                    note(at == OldRootPlace::Value ? OldRootPlace::SplitAcrossElements : at);
                    lastWhole = {start, int(start + whole.size()), ending.base};
                }
            }
            nextRun();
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
                note(stylesheetPlace(reader.processingInstructionData(), judge, baseOfOpen()));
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
