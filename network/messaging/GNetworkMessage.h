#pragma once

#include <cstdint>
#include <memory>
#include <string>

// A small typed message {type; id; body bytes; sender address} that the kit exchanges over UDP.
class GNetworkMessage {
public:
    // A message made for parsing starts as (-1, 0).
    explicit GNetworkMessage(int32_t type = -1, int32_t id = 0) : type_(type), id_(id) {}

    void SetTypeAndId(int32_t type, int32_t id);
    int32_t GetType() const { return type_; }
    int32_t GetId() const { return id_; }
    // A null text gives an empty address.
    void SetSenderAddress(const char* address);
    // A copy the caller owns, zero-terminated; `length` does not count the zero byte.
    std::unique_ptr<char[]> GetSenderAddress(int32_t& length) const;
    // Any bytes, zero bytes included; a negative length or null bytes give an empty body.
    void SetBody(const void* bytes, int32_t length);
    // A zero-terminated text; null gives an empty body.
    void SetBody(const char* text);
    std::unique_ptr<char[]> GetBody(int32_t& length) const;

    // Direct views for the kit's own code.
    const std::string& Body() const { return body_; }
    const std::string& SenderAddress() const { return address_; }

private:
    int32_t type_;
    int32_t id_;
    std::string body_;
    std::string address_;
};

// The message's wire text: "RRRRiiiiinnnggg,<type>,<id>," and the body bytes, with no terminator.
// The result is zero-terminated for convenience; `length` does not count that byte.
std::unique_ptr<char[]> GNFormatNetworkMessage(const GNetworkMessage& message, int32_t& length);

// Reads a datagram in the wire text into `message` (whose sender becomes `senderAddress`). False,
// leaving the message unchanged, when the datagram is not in that form. Reads nothing outside the
// datagram; numbers outside the 32-bit range are clamped to it.
bool GNParseNetworkMessage(const void* datagram, int32_t length, const char* senderAddress, GNetworkMessage& message);
