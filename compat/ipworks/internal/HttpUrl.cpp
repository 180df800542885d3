// Implements the HTTP component's URL and request-header helpers over libcurl's URL parser.
#include "compat/ipworks/internal/HttpUrl.h"

#include "compat/ipworks/internal/HttpResponseHead.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstring>
#include <memory>

namespace ipworks {

namespace {

bool NeedsEncoding(unsigned char c)
{
    return c <= 0x20 || c >= 0x7f || std::strchr("\"<>\\^`{|}", c) != nullptr;
}

// Request headers that carry credentials.
constexpr const char* kCredentialHeaders[] = {"Authorization", "Cookie", "Proxy-Authorization"};

std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags = 0)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text)
        return std::string();
    std::string value(text);
    curl_free(text);
    return value;
}

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

}  // namespace

std::string EncodeURL(const std::string& url)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : url) {
        if (NeedsEncoding(c)) {
            encoded += '%';
            encoded += digits[c >> 4];
            encoded += digits[c & 15];
        } else {
            encoded += static_cast<char>(c);
        }
    }
    return encoded;
}

std::string ResolveURL(const std::string& base, const std::string& url, Origin* origin)
{
    // The parser reads up to the first NUL: a URL that holds one would be followed cut.
    if (base.find('\0') != std::string::npos || url.find('\0') != std::string::npos)
        return std::string();
    UrlHandle handle(curl_url(), &curl_url_cleanup);
    if (!handle)
        return std::string();
    if (!base.empty() && curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK)
        return std::string();
    if (curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return std::string();
    std::string scheme = UrlPart(handle.get(), CURLUPART_SCHEME);
    if (scheme != "http" && scheme != "https")
        return std::string();
    if (origin) {
        origin->valid = true;
        origin->scheme = scheme;
        origin->host = UrlPart(handle.get(), CURLUPART_HOST);
        origin->port = UrlPart(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    }
    return UrlPart(handle.get(), CURLUPART_URL);
}

bool IsValidRange(const std::string& range)
{
    size_t dash = range.find('-');
    if (dash == 0 || dash == std::string::npos)
        return false;
    for (size_t i = 0; i < range.size(); ++i)
        if (i != dash && (range[i] < '0' || range[i] > '9'))
            return false;
    return true;
}

std::vector<std::string> HeaderLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = TrimHeaderText(text.substr(start, end - start));
        if (!line.empty())
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The name is what a server reads before the colon: blanks or tabs there do not make another one.
bool IsCredentialHeader(const std::string& line)
{
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string name = TrimHeaderText(line.substr(0, colon));
    for (const char* credential : kCredentialHeaders)
        if (strcasecmp(name.c_str(), credential) == 0)
            return true;
    return false;
}

}  // namespace ipworks
