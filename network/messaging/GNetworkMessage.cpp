// Implements the network message value and its wire text: formatting and the parser, which reads
// only inside the datagram it is given and has a defined result on any bytes.
#include "network/messaging/GNetworkMessage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr char kMagic[] = "RRRRiiiiinnnggg";
constexpr int32_t kMagicLength = 15;
constexpr int32_t kNumbersStart = kMagicLength + 1;
constexpr int32_t kHeaderRoom = 45;  // magic, three commas, two signed 32-bit numbers, the zero

std::unique_ptr<char[]> ZeroTerminatedCopy(const std::string& bytes, int32_t& length)
{
    length = static_cast<int32_t>(bytes.size());
    std::unique_ptr<char[]> copy(new char[bytes.size() + 1]);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    copy[bytes.size()] = '\0';
    return copy;
}

// The offset of the next comma at or after `from`; -1 when a zero byte or the end comes first.
int32_t FindComma(const char* bytes, int32_t from, int32_t length)
{
    for (int32_t i = from; i < length; ++i) {
        if (bytes[i] == ',')
            return i;
        if (bytes[i] == '\0')
            return -1;
    }
    return -1;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads a number the way atoi does (white space, a sign, digits up to the first other character;
// none gives 0) from [begin, end), clamping it to the 32-bit range.
int32_t ReadNumber(const char* begin, const char* end)
{
    while (begin < end && IsSpace(*begin))
        ++begin;
    bool negative = false;
    if (begin < end && (*begin == '+' || *begin == '-'))
        negative = *begin++ == '-';
    constexpr int64_t kLimit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    int64_t value = 0;
    for (; begin < end && *begin >= '0' && *begin <= '9'; ++begin)
        value = std::min(kLimit, value * 10 + (*begin - '0'));
    if (negative)
        return static_cast<int32_t>(-value);
    return static_cast<int32_t>(std::min(value, kLimit - 1));
}

}  // namespace

void GNetworkMessage::SetTypeAndId(int32_t type, int32_t id)
{
    type_ = type;
    id_ = id;
}

void GNetworkMessage::SetSenderAddress(const char* address)
{
    address_.assign(address ? address : "");
}

std::unique_ptr<char[]> GNetworkMessage::GetSenderAddress(int32_t& length) const
{
    return ZeroTerminatedCopy(address_, length);
}

void GNetworkMessage::SetBody(const void* bytes, int32_t length)
{
    if (!bytes || length <= 0)
        body_.clear();
    else
        body_.assign(static_cast<const char*>(bytes), size_t(length));
}

void GNetworkMessage::SetBody(const char* text)
{
    body_.assign(text ? text : "");
}

std::unique_ptr<char[]> GNetworkMessage::GetBody(int32_t& length) const
{
    return ZeroTerminatedCopy(body_, length);
}

std::unique_ptr<char[]> GNFormatNetworkMessage(const GNetworkMessage& message, int32_t& length)
{
    const std::string& body = message.Body();
    std::unique_ptr<char[]> text(new char[body.size() + kHeaderRoom]);
    const int header =
        std::snprintf(text.get(), kHeaderRoom, "%s,%i,%i,", kMagic, int(message.GetType()), int(message.GetId()));
    std::memcpy(text.get() + header, body.data(), body.size());
    text[size_t(header) + body.size()] = '\0';
    length = header + static_cast<int32_t>(body.size());
    return text;
}

bool GNParseNetworkMessage(const void* datagram, int32_t length, const char* senderAddress, GNetworkMessage& message)
{
    if (!datagram || length < kNumbersStart)
        return false;
    const char* bytes = static_cast<const char*>(datagram);
    if (std::memcmp(bytes, kMagic, kMagicLength) != 0)
        return false;
    const int32_t first = FindComma(bytes, kNumbersStart, length);
    if (first < 0)
        return false;
    const int32_t second = FindComma(bytes, first + 1, length);
    if (second < 0)
        return false;
    message.SetTypeAndId(ReadNumber(bytes + kNumbersStart, bytes + first),
                         ReadNumber(bytes + first + 1, bytes + second));
    message.SetBody(bytes + second + 1, length - second - 1);
    message.SetSenderAddress(senderAddress);
    return true;
}
