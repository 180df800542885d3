// Implements the check of header values and extra header lines for line ends and NUL.
#include "compat/ipworks/internal/HeaderValueCheck.h"

namespace ipworks {

bool IsSafeHeaderValue(const std::string& value, LineFolding folding)
{
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\0' || c == '\n')
            return false;
        if (c != '\r')
            continue;
        const bool folded = folding == LineFolding::Allowed && i + 2 < value.size() && value[i + 1] == '\n' &&
                            (value[i + 2] == ' ' || value[i + 2] == '\t');
        if (!folded)
            return false;
        i += 1;
    }
    return true;
}

bool AreSafeHeaderLines(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\0' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            return false;
    return true;
}

}  // namespace ipworks
