// Fuzzes the check that a saved document no longer reads as the old root, for three properties: the
// quick look never passes over a document the check finds a reading of the root in; no value of a
// document the check passes reads as the root or below it to a strict reader (expat, values gathered
// as the strict-reader tests gather them, paths resolved as the system resolves them); and a document
// within the check's reading budget, with no reference left unresolved, in which expat reads no value
// as the root or below it, is passed, not refused. An input beginning with byte 1 is a deep document
// told in short (see deepDocument), so that nesting deep enough to reach the reading budget fits in
// the inputs the fuzzer makes; each such input costs the check its whole budget, so
// BRIVEL_FUZZ_DEEP=off passes over them and BRIVEL_FUZZ_DEEP=only over every other input.
#include <expat.h>

#include <QByteArray>
#include <QList>
#include <QXmlStreamReader>
#include <QString>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <algorithm>
#include <vector>

#include "compat/kernlib/XmlOldRootCheck.h"

namespace {

const char kRoot[] = "/old/root";

std::string_view trimmed(std::string_view value)
{
    const char* space = " \t\r\n";
    const size_t start = value.find_first_not_of(space);
    if (start == std::string_view::npos)
        return std::string_view();
    return value.substr(start, value.find_last_not_of(space) + 1 - start);
}

bool equalsIgnoringCase(std::string_view text, std::string_view lowered)
{
    if (text.size() != lowered.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != lowered[i])
            return false;
    }
    return true;
}

int hexValue(char c)
{
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

std::string unquoted(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The path of a local file URL (up to a query or a fragment, decoded); false for any other value.
bool localUrlPath(std::string_view value, std::string* path)
{
    if (value.size() < 5 || !equalsIgnoringCase(value.substr(0, 5), "file:"))
        return false;
    std::string_view rest = value.substr(5);
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.substr(0, 2) == "//") {
        const size_t end = rest.find('/', 2);
        const std::string_view host = rest.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2);
        if (!host.empty() && !equalsIgnoringCase(host, "localhost"))
            return false;
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    *path = unquoted(rest);
    return true;
}

// Whether an absolute path, with "//", "." and ".." read (never above "/"), is the root or below it.
bool resolvesToRoot(std::string_view path)
{
    static const std::vector<std::string_view> root{"old", "root"};
    // Most paths do not hold the root's last component at all.
    if (path.find(root.back()) == std::string_view::npos)
        return false;
    static thread_local std::vector<std::string_view> components;
    components.clear();
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view component = path.substr(start, end - start);
        if (component == "..") {
            if (!components.empty())
                components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        start = end + 1;
    }
    return components.size() >= root.size() && std::equal(root.begin(), root.end(), components.begin());
}

bool hasScheme(std::string_view value)
{
    const size_t colon = value.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(value[0])))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        const char c = value[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

// A value read as a path, a local file URL, or a reference joined to a local base path.
bool readsAsRoot(std::string_view value, const std::string& base)
{
    const std::string_view text = trimmed(value);
    if (text.empty())
        return false;
    if (text[0] == '/' && resolvesToRoot(text))
        return true;
    // A decoded path as a reader takes it; an encoded NUL ends it where it is taken as a C string.
    const auto decodedReadsAsRoot = [](std::string_view path) {
        const std::string_view cut = path.substr(0, path.find('\0'));
        return !path.empty() && path[0] == '/' && (resolvesToRoot(path) || resolvesToRoot(cut));
    };
    std::string path;
    if (localUrlPath(text, &path))
        return decodedReadsAsRoot(path);
    if (base.empty() || hasScheme(text) || text.substr(0, 2) == "//")
        return false;
    const std::string decoded = unquoted(text.substr(0, text.find_first_of("?#")));
    return decodedReadsAsRoot(text[0] == '/' ? decoded : base.substr(0, base.rfind('/') + 1) + decoded);
}

// The base of an element whose xml:base is `reference`, as a local path; empty where it is none.
std::string baseOf(const std::string& parent, std::string_view reference)
{
    const std::string_view text = trimmed(reference);
    std::string path;
    if (localUrlPath(text, &path))
        return path;
    if (hasScheme(text) || text.substr(0, 2) == "//")
        return std::string();
    const std::string decoded = unquoted(text.substr(0, text.find_first_of("?#")));
    if (!decoded.empty() && decoded[0] == '/')
        return decoded;
    if (parent.empty() || text.empty())
        return parent;
    return parent.substr(0, parent.rfind('/') + 1) + decoded;
}

struct Element {
    std::string run;
    size_t start;  // where its whole text begins in the document's character data
    std::string base;
};

// What expat reads, each value judged as it is read with the base it is read against.
struct ExpatReading {
    std::vector<Element> open;
    std::string text;  // the document's character data so far
    bool readsRoot = false;
    std::string found;  // the first value that reads as the root
    // Where expat may have read a reference nobody resolved: one it skipped, or a document type that
    // keeps a part elsewhere or refers to a parameter entity, where expat leaves such references out
    // without a word.
    bool unresolved = false;
    bool characterReferenceInAttribute = false;  // an attribute value reads as a character reference's markup
    XML_Parser parser = nullptr;
    XML_Index doctypeAt = -1;  // where the document type begins
    XML_Index rootAt = -1;     // where the document element begins

    std::string base() const { return open.empty() ? std::string() : open.back().base; }
    void add(std::string_view value, const std::string& base)
    {
        if (!readsRoot && readsAsRoot(value, base)) {
            readsRoot = true;
            found = value;
        }
    }
};

void stylesheetValues(ExpatReading& reading, const std::string& data)
{
    // Pseudo-attributes: name = "value" or 'value', references read.
    size_t i = 0;
    while ((i = data.find('=', i)) != std::string::npos) {
        size_t at = data.find_first_not_of(" \t\r\n", i + 1);
        if (at == std::string::npos || (data[at] != '"' && data[at] != '\''))
            break;
        const size_t end = data.find(data[at], at + 1);
        if (end == std::string::npos)
            break;
        std::string value = data.substr(at + 1, end - at - 1);
        std::string read;
        for (size_t k = 0; k < value.size(); ++k) {
            const size_t close = value[k] == '&' ? value.find(';', k) : std::string::npos;
            const std::string name = close == std::string::npos ? std::string() : value.substr(k + 1, close - k - 1);
            static const std::pair<const char*, char> predefined[] = {
                {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
            bool taken = false;
            for (const auto& entity : predefined) {
                if (name == entity.first) {
                    read += entity.second;
                    taken = true;
                }
            }
            if (!taken && name.size() > 1 && name[0] == '#') {
                const bool isHex = name[1] == 'x';
                char* stop = nullptr;
                const unsigned long code = std::strtoul(name.c_str() + (isHex ? 2 : 1), &stop, isHex ? 16 : 10);
                if (stop != nullptr && *stop == '\0' && code > 0 && code < 0x80) {
                    read += char(code);
                    taken = true;
                }
            }
            if (taken)
                k = close;
            else
                read += value[k];
        }
        reading.add(read, reading.base());
        i = end + 1;
    }
}

void XMLCALL startElement(void* data, const XML_Char*, const XML_Char** attributes)
{
    auto& reading = *static_cast<ExpatReading*>(data);
    if (reading.rootAt < 0)
        reading.rootAt = XML_GetCurrentByteIndex(reading.parser);
    const std::string parentBase = reading.base();
    if (!reading.open.empty()) {
        reading.add(reading.open.back().run, parentBase);
        reading.open.back().run.clear();
    }
    std::string base = parentBase;
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        if (std::string(attributes[i]) == "xml:base")
            base = baseOf(parentBase, attributes[i + 1]);
    }
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        const std::string name = attributes[i];
        reading.characterReferenceInAttribute =
            reading.characterReferenceInAttribute || std::strstr(attributes[i + 1], "&#") != nullptr;
        if (name == "xmlns" || name.compare(0, 6, "xmlns:") == 0)
            continue;
        reading.add(attributes[i + 1], name == "xml:base" ? parentBase : base);
    }
    reading.open.push_back(Element{std::string(), reading.text.size(), base});
}

void XMLCALL endElement(void* data, const XML_Char*)
{
    auto& reading = *static_cast<ExpatReading*>(data);
    const Element ending = std::move(reading.open.back());
    reading.open.pop_back();
    const std::string_view whole = std::string_view(reading.text).substr(ending.start);
    reading.add(ending.run, ending.base);
    reading.add(whole, ending.base);
    if (!reading.open.empty())
        reading.open.back().run.clear();
}

void XMLCALL characters(void* data, const XML_Char* text, int length)
{
    auto& reading = *static_cast<ExpatReading*>(data);
    reading.open.back().run.append(text, size_t(length));
    reading.text.append(text, size_t(length));
}

void XMLCALL instruction(void* data, const XML_Char* target, const XML_Char* text)
{
    if (std::string(target) == "xml-stylesheet")
        stylesheetValues(*static_cast<ExpatReading*>(data), text != nullptr ? text : "");
}

void XMLCALL doctype(void* data, const XML_Char*, const XML_Char* systemId, const XML_Char* publicId, int)
{
    auto& reading = *static_cast<ExpatReading*>(data);
    reading.doctypeAt = XML_GetCurrentByteIndex(reading.parser);
    reading.unresolved = reading.unresolved || systemId != nullptr || publicId != nullptr;
    if (systemId != nullptr)
        reading.add(systemId, std::string());
}

void XMLCALL entity(void* data, const XML_Char*, int parameter, const XML_Char*, int, const XML_Char*,
                    const XML_Char* systemId, const XML_Char*, const XML_Char*)
{
    auto& reading = *static_cast<ExpatReading*>(data);
    reading.unresolved = reading.unresolved || parameter != 0;
    if (systemId != nullptr)
        reading.add(systemId, std::string());
}

void XMLCALL skipped(void* data, const XML_Char*, int)
{
    static_cast<ExpatReading*>(data)->unresolved = true;
}

void XMLCALL notation(void* data, const XML_Char*, const XML_Char*, const XML_Char* systemId, const XML_Char*)
{
    if (systemId != nullptr)
        static_cast<ExpatReading*>(data)->add(systemId, std::string());
}

// What expat makes of a document.
struct ExpatVerdict {
    bool parsed = false;
    bool readsRoot = false;  // a value reads as the root or below it
    std::string value;       // the first such value
    bool unresolved = false;
    // An attribute value reads as a character reference's markup while the document type's text
    // holds one: Qt's reader, as the check reads, gives the same value where an entity's text holds
    // an escaped reference, which expat reads as the character, so the check reads it both ways.
    bool ambiguous = false;
};

ExpatVerdict readWithExpat(const QByteArray& bytes)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    ExpatReading reading;
    reading.parser = parser;
    XML_SetUserData(parser, &reading);
    XML_SetElementHandler(parser, startElement, endElement);
    XML_SetCharacterDataHandler(parser, characters);
    XML_SetProcessingInstructionHandler(parser, instruction);
    XML_SetStartDoctypeDeclHandler(parser, doctype);
    XML_SetEntityDeclHandler(parser, entity);
    XML_SetNotationDeclHandler(parser, notation);
    XML_SetSkippedEntityHandler(parser, skipped);
    ExpatVerdict verdict;
    verdict.parsed = XML_Parse(parser, bytes.constData(), bytes.size(), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    if (!verdict.parsed)
        return verdict;
    // A parameter entity referred to but never declared leaves no other trace than its "%".
    const int percent = reading.doctypeAt < 0 ? -1 : bytes.indexOf('%', int(reading.doctypeAt));
    verdict.unresolved = reading.unresolved || (percent >= 0 && percent < reading.rootAt);
    const QByteArray doctype = reading.doctypeAt < 0 ? QByteArray() : bytes.mid(int(reading.doctypeAt));
    const QByteArray type = doctype.left(int(reading.rootAt - reading.doctypeAt));
    verdict.ambiguous =
        reading.characterReferenceInAttribute &&
        (type.contains("&#") || type.contains(QByteArray("&\0#", 3)) || type.contains(QByteArray("\0&\0#", 4)));
    verdict.readsRoot = reading.readsRoot;
    verdict.value = reading.found;
    return verdict;
}

// Text as the document's own reading decodes it, where that is plain UTF-8.
bool plainUtf8(const QByteArray& bytes, QString* text)
{
    if (bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xFF\xFE") || bytes.contains("encoding") ||
        bytes.contains('\0'))
        return false;
    *text = QString::fromUtf8(bytes);
    return text->toUtf8() == bytes;
}

// A deep document told in short: byte 1, a count byte c, then a head, a unit and a closing, each
// ended by byte 1, and a tail: the head, the unit 256 + 8c times, the closing as many times, the tail.
// Empty where the input is none such or the document would be larger than a reading of it that
// stays quick.
QByteArray deepDocument(const QByteArray& input)
{
    const QList<QByteArray> parts = input.mid(2).split('\x01');
    if (input.size() < 2 || parts.size() != 4 || parts[1].isEmpty() || parts[1].size() + parts[2].size() > 64)
        return QByteArray();
    const int count = 256 + 8 * static_cast<unsigned char>(input.at(1));
    return parts[0] + parts[1].repeated(count) + parts[2].repeated(count) + parts[3];
}

// Whether the check reads the whole text of each element to the end: it stops past 16 characters
// of whole texts per byte of the document (and a million more) and refuses the document, which may
// then be one the quick look passes or expat reads no root in. Each character the reader gives is
// in the whole text of each element it stands in, which bounds what the check reads.
bool withinReadingBudget(const QByteArray& bytes)
{
    const qint64 budget = 16 * qint64(bytes.size()) + (1 << 20);
    QXmlStreamReader reader(bytes);
    qint64 depth = 0;
    qint64 read = 0;
    while (!reader.atEnd() && read <= budget) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            read += depth * std::max(1, reader.text().size());
            break;
        default:
            break;
        }
    }
    return read <= budget;
}

[[noreturn]] void fail(const char* what, const std::string& detail = std::string())
{
    std::fprintf(stderr, "%s%s\n", what, detail.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QByteArray deepMode = qgetenv("BRIVEL_FUZZ_DEEP");
    const bool deep = size > 0 && data[0] == 1;
    if (size > 1 << 16 || (deep && deepMode == "off") || (!deep && deepMode == "only"))
        return 0;
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    if (deep) {
        bytes = deepDocument(bytes);
        if (bytes.isEmpty())
            return 0;
    }
    const QString root = QString::fromLatin1(kRoot);
    ZvCore::OldRootPlace place = ZvCore::OldRootPlace::None;
    const ZvCore::OldRootReading reading = ZvCore::findOldRootReading(bytes, root, -1, &place);
    const bool judgedWhole = withinReadingBudget(bytes);
    QString text;
    if (reading == ZvCore::OldRootReading::Found && judgedWhole && plainUtf8(bytes, &text) &&
        !ZvCore::mayReadAsRoot(text, root))
        fail("the quick look passes over a document the check refuses, place ", std::to_string(int(place)));
    const ExpatVerdict expat = readWithExpat(bytes);
    if (reading == ZvCore::OldRootReading::None && expat.readsRoot)
        fail("the check passes a document whose value expat reads as the root: ", expat.value.substr(0, 200));
    if (reading == ZvCore::OldRootReading::Found && judgedWhole && expat.parsed && !expat.readsRoot &&
        !expat.unresolved && !expat.ambiguous)
        fail("the check refuses a document in which expat reads no value as the root, place ",
             std::to_string(int(place)));
    return 0;
}
