// Implements GBuffer's number texts: decimal integers, doubles in a printf format or with a
// number of decimals (trailing fraction zeros dropped), and the reading of integers back.

#include "GBuffer.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "GByteHelpers.h"

namespace {

// Removes trailing zeros of the fraction and then a bare point; an exponent after the fraction stays.
void StripFractionZeros(char* text, size_t& length)
{
    char* point = static_cast<char*>(std::memchr(text, '.', length));
    if (point == nullptr)
        return;
    size_t fractionEnd = size_t(point - text) + 1;
    while (fractionEnd < length && text[fractionEnd] >= '0' && text[fractionEnd] <= '9')
        ++fractionEnd;
    size_t keep = fractionEnd;
    while (keep > size_t(point - text) + 1 && text[keep - 1] == '0')
        --keep;
    if (keep == size_t(point - text) + 1)
        --keep;  // the point itself
    std::memmove(text + keep, text + fractionEnd, length - fractionEnd);
    length -= fractionEnd - keep;
}

// A format holding exactly one floating conversion (flags, width, precision, f/e/g/a) and "%%".
bool IsSingleDoubleFormat(const char* format)
{
    int conversions = 0;
    for (const char* p = format; *p != 0; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (*p != 0 && std::strchr("-+ #0", *p) != nullptr)
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        if (*p == 'l')
            ++p;  // no effect on a double
        if (*p == 0 || std::strchr("fFeEgGaA", *p) == nullptr)
            return false;
        ++conversions;
    }
    return conversions == 1;
}

double ClampToFinite(double x)
{
    const double largest = std::numeric_limits<double>::max();
    if (x > largest)
        return largest;
    if (x < -largest)
        return -largest;
    return x;
}

// "%d" / "%lld" without the cost of printf; returns the length written (at most 20).
int WriteDecimal(int64_t number, char* out)
{
    char digits[20];
    int n = 0;
    uint64_t magnitude = number < 0 ? 0 - uint64_t(number) : uint64_t(number);
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int length = 0;
    if (number < 0)
        out[length++] = '-';
    while (n > 0)
        out[length++] = digits[--n];
    return length;
}

// Decimal digits of a non-negative integral double, every digit even beyond 2^63.
size_t WriteIntegerDigits(double integral, char* out)
{
    if (integral < 9223372036854775808.0)
        return size_t(WriteDecimal(static_cast<int64_t>(integral), out));
    int digits = 1;
    while (integral / std::pow(10.0, digits) >= 1.0)
        ++digits;
    for (int j = digits - 1, i = 0; j >= 0; --j, ++i)
        out[i] = char('0' + int(std::floor(std::fmod(integral / std::pow(10.0, j), 10.0))));
    return size_t(digits);
}

}  // namespace

GBuffer::GBuffer(int64_t number)
{
    char text[24];
    const int n = WriteDecimal(number, text);
    SetData(text, n, n);
}

void GBuffer::SetNumber(int32_t number)
{
    char text[24];
    const int n = WriteDecimal(number, text);
    SetData(text, n, n);
}

void GBuffer::SetNumber(const GBuffer& format, double number)
{
    const char* f = format.GetCString();
    const double x = ClampToFinite(number);
    if (!IsSingleDoubleFormat(f)) {
        length_ = 0;  // a format that is not for one double would read arguments that are not there
        return;
    }
    char small[512];
    int needed = std::snprintf(small, sizeof small, f, x);
    if (needed < 0) {
        length_ = 0;
        return;
    }
    char* text = small;
    char* large = nullptr;
    if (size_t(needed) >= sizeof small) {
        large = new char[size_t(needed) + 1];
        std::snprintf(large, size_t(needed) + 1, f, x);
        text = large;
    }
    size_t length = size_t(needed);
    StripFractionZeros(text, length);
    SetData(text, int32_t(length), int32_t(length));
    delete[] large;
}

void GBuffer::SetNumber(int32_t decimals, double number)
{
    const double x = ClampToFinite(number);
    if (std::isnan(x)) {
        Assign(std::signbit(x) ? "-nan" : "nan");
        return;
    }
    const int d = (decimals >= 0 && decimals <= 16) ? decimals : 16;
    const double scale = std::pow(10.0, d);
    double integral = 0;
    const double fraction = std::modf(std::fabs(x), &integral);
    double f = std::floor(fraction * scale + 0.5);
    if (f >= scale) {
        f = std::floor(f - scale);
        integral += 1;
    }
    int k = 0;
    if (f != 0 && decimals != 0) {
        k = d;
        while (k > 0 && std::floor(std::fmod(f, 10.0)) == 0) {
            f = std::floor(f / 10.0);
            --k;
        }
    }
    // Sign, up to 309 integer digits, point, up to 16 fraction digits.
    char text[352];
    size_t n = 0;
    if (x < 0 && !(integral == 0 && f == 0))
        text[n++] = '-';
    n += WriteIntegerDigits(integral, text + n);
    text[n++] = '.';
    if (k > 0)
        n += size_t(std::snprintf(text + n, sizeof text - n, "%0*lld", k, static_cast<long long>(f)));
    StripFractionZeros(text, n);
    SetData(text, int32_t(n), int32_t(n));
}

long GBuffer::ToLong() const
{
    // strtol rather than atol: same value in range, clamped instead of undefined beyond it.
    return std::strtol(GetCString(), nullptr, 10);
}

int64_t GBuffer::ToInt64() const
{
    const char* p = GetCString();
    while (GIsWhitespace(*p))
        ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    // Accumulated unsigned and held at the limits, so a long digit run cannot overflow.
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const unsigned digit = unsigned(*p - '0');
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    if (!negative)
        return int64_t(value);
    return value == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(value);
}
