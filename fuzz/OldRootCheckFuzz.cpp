// Fuzzes the check that a saved document no longer reads as the old root, for two properties: the
// quick look never passes over a document the check finds a reading of the root in, and no value
// of a document the check passes reads as the root or below it to a strict reader (expat, values
// gathered as the strict-reader tests gather them, paths resolved as the system resolves them).
#include <expat.h>

#include <QByteArray>
#include <QString>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "compat/kernlib/XmlOldRootCheck.h"

namespace {

const char kRoot[] = "/old/root";

std::string trimmed(const std::string& value)
{
    const char* space = " \t\r\n";
    const size_t start = value.find_first_not_of(space);
    if (start == std::string::npos)
        return std::string();
    return value.substr(start, value.find_last_not_of(space) + 1 - start);
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return text;
}

std::string unquoted(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The path of a local file URL (up to a query or a fragment, decoded); false for any other value.
bool localUrlPath(const std::string& value, std::string* path)
{
    if (lower(value.substr(0, 5)) != "file:")
        return false;
    std::string rest = value.substr(5);
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.compare(0, 2, "//") == 0) {
        const size_t end = rest.find('/', 2);
        const std::string host = lower(rest.substr(2, end == std::string::npos ? std::string::npos : end - 2));
        if (host != "" && host != "localhost")
            return false;
        rest = end == std::string::npos ? std::string() : rest.substr(end);
    }
    *path = unquoted(rest);
    return true;
}

// An absolute path with "//", "." and ".." read, never above "/".
std::string resolved(const std::string& path)
{
    std::vector<std::string> components;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string component = path.substr(start, end - start);
        if (component == "..") {
            if (!components.empty())
                components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& component : components)
        out += "/" + component;
    return out.empty() ? "/" : out;
}

bool hasScheme(const std::string& value)
{
    const size_t colon = value.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(value[0])))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        const char c = value[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

// A value read as a path, a local file URL, or a reference joined to a local base path.
bool readsAsRoot(const std::string& value, const std::string& base)
{
    const std::string text = trimmed(value);
    std::vector<std::string> candidates{text};
    std::string path;
    if (localUrlPath(text, &path))
        candidates.push_back(path);
    else if (!base.empty() && !text.empty() && !hasScheme(text) && text.compare(0, 2, "//") != 0)
        candidates.push_back(text[0] == '/' ? unquoted(text.substr(0, text.find_first_of("?#")))
                                            : base.substr(0, base.rfind('/') + 1) +
                                                  unquoted(text.substr(0, text.find_first_of("?#"))));
    const std::string root = kRoot;
    for (const std::string& candidate : candidates) {
        if (candidate.empty() || candidate[0] != '/')
            continue;
        const std::string cleaned = resolved(candidate);
        if (cleaned == root || cleaned.compare(0, root.size() + 1, root + "/") == 0)
            return true;
    }
    return false;
}

// The base of an element whose xml:base is `reference`, as a local path; empty where it is none.
std::string baseOf(const std::string& parent, const std::string& reference)
{
    const std::string text = trimmed(reference);
    std::string path;
    if (localUrlPath(text, &path))
        return path;
    if (hasScheme(text) || text.compare(0, 2, "//") == 0)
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
    std::string whole;
    std::string base;
};

// What expat reads: each value with the base it is read against.
struct ExpatReading {
    std::vector<Element> open;
    std::vector<std::pair<std::string, std::string>> values;

    std::string base() const { return open.empty() ? std::string() : open.back().base; }
    void add(const std::string& value, const std::string& base) { values.emplace_back(value, base); }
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
        if (name == "xmlns" || name.compare(0, 6, "xmlns:") == 0)
            continue;
        reading.add(attributes[i + 1], name == "xml:base" ? parentBase : base);
    }
    reading.open.push_back(Element{std::string(), std::string(), base});
}

void XMLCALL endElement(void* data, const XML_Char*)
{
    auto& reading = *static_cast<ExpatReading*>(data);
    const Element ending = reading.open.back();
    reading.open.pop_back();
    reading.add(ending.run, ending.base);
    reading.add(ending.whole, ending.base);
    if (!reading.open.empty())
        reading.open.back().run.clear();
}

void XMLCALL characters(void* data, const XML_Char* text, int length)
{
    auto& reading = *static_cast<ExpatReading*>(data);
    reading.open.back().run.append(text, size_t(length));
    for (Element& element : reading.open)
        element.whole.append(text, size_t(length));
}

void XMLCALL instruction(void* data, const XML_Char* target, const XML_Char* text)
{
    if (std::string(target) == "xml-stylesheet")
        stylesheetValues(*static_cast<ExpatReading*>(data), text != nullptr ? text : "");
}

void XMLCALL doctype(void* data, const XML_Char*, const XML_Char* systemId, const XML_Char*, int)
{
    if (systemId != nullptr)
        static_cast<ExpatReading*>(data)->add(systemId, std::string());
}

void XMLCALL entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char* systemId,
                    const XML_Char*, const XML_Char*)
{
    if (systemId != nullptr)
        static_cast<ExpatReading*>(data)->add(systemId, std::string());
}

void XMLCALL notation(void* data, const XML_Char*, const XML_Char*, const XML_Char* systemId, const XML_Char*)
{
    if (systemId != nullptr)
        static_cast<ExpatReading*>(data)->add(systemId, std::string());
}

// The first value expat reads as the root or below it; false when none does or expat refuses the
// document.
bool expatReadsRoot(const uint8_t* data, size_t size, std::string* found)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    ExpatReading reading;
    XML_SetUserData(parser, &reading);
    XML_SetElementHandler(parser, startElement, endElement);
    XML_SetCharacterDataHandler(parser, characters);
    XML_SetProcessingInstructionHandler(parser, instruction);
    XML_SetStartDoctypeDeclHandler(parser, doctype);
    XML_SetEntityDeclHandler(parser, entity);
    XML_SetNotationDeclHandler(parser, notation);
    const bool parsed = XML_Parse(parser, reinterpret_cast<const char*>(data), int(size), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    if (!parsed)
        return false;
    for (const auto& [value, base] : reading.values) {
        if (readsAsRoot(value, base)) {
            *found = value;
            return true;
        }
    }
    return false;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QString root = QString::fromLatin1(kRoot);
    ZvCore::OldRootPlace place = ZvCore::OldRootPlace::None;
    const ZvCore::OldRootReading reading = ZvCore::findOldRootReading(bytes, root, -1, &place);
    QString text;
    if (reading == ZvCore::OldRootReading::Found && plainUtf8(bytes, &text) && !ZvCore::mayReadAsRoot(text, root)) {
        std::fprintf(stderr, "the quick look passes over a document the check refuses (place %d)\n", int(place));
        std::abort();
    }
    std::string value;
    if (reading == ZvCore::OldRootReading::None && expatReadsRoot(data, size, &value)) {
        std::fprintf(stderr, "the check passes a document whose value '%s' expat reads as the root\n", value.c_str());
        std::abort();
    }
    return 0;
}
