// URL and request-header helpers of the HTTP component: encoding, resolving against a base, the
// origin that decides where credentials may go, byte ranges, and the caller's extra header lines.
#pragma once

#include <string>
#include <vector>

namespace ipworks {

// Writes the characters a URL may not hold as they are (controls, blanks, non-ASCII, "<>\^`{|})
// as %XX.
std::string EncodeURL(const std::string& url);

// The parts of a URL that decide where credentials may go.
struct Origin {
    bool valid = false;
    std::string scheme;
    std::string host;
    std::string port;
    bool operator==(const Origin& other) const
    {
        return scheme == other.scheme && host == other.host && port == other.port;
    }
};

// Parses `url`, relative to `base` when `base` is given; empty when it is no http(s) URL.
// `origin`, when given, receives the URL's origin.
std::string ResolveURL(const std::string& base, const std::string& url, Origin* origin);

// A range of the form "first-" or "first-last", digits only.
bool IsValidRange(const std::string& range);

// Splits header text at line ends into header lines without surrounding blanks; blank lines are
// dropped.
std::vector<std::string> HeaderLines(const std::string& text);

// Header lines that carry credentials and never go to another origin.
bool IsCredentialHeader(const std::string& line);

}  // namespace ipworks
