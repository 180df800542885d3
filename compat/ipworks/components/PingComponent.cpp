// Implements the ping component: one ICMP echo request to an IPv4 host and the wait for its reply,
// over an ICMP datagram socket where the system grants one to the process's group, else over a raw
// ICMP socket.
#include "compat/ipworks/IPWorksComponent.h"
#include "compat/ipworks/IPWorksPing.h"
#include "compat/ipworks/internal/IPWorksProperties.h"
#include "compat/ipworks/internal/IPWorksResults.h"
#include "compat/ipworks/internal/HostLookup.h"

#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "compat/posix/PosixIO.h"

namespace ipworks {

namespace {

constexpr int kDefaultTimeoutSeconds = 10;
constexpr int kDefaultPacketSize = 32;
constexpr int kMaxPacketSize = 65000;
constexpr size_t kReceiveBuffer = 65536 + 128;

std::atomic<uint16_t> nextSequence{1};

// The internet checksum of RFC 1071 over the message.
uint16_t Checksum(const unsigned char* bytes, size_t length)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += uint32_t(bytes[i]) << 8 | bytes[i + 1];
    if (length % 2)
        sum += uint32_t(bytes[length - 1]) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFFu) + (sum >> 16);
    return htons(static_cast<uint16_t>(~sum & 0xFFFFu));
}

// An ICMP socket and whether the system adds and strips the IP header (datagram) or not (raw).
struct EchoSocket {
    int fd = -1;
    bool raw = false;
    ~EchoSocket()
    {
        if (fd >= 0)
            PosixIO::CloseDescriptor(fd);
    }
};

bool OpenEchoSocket(EchoSocket& echo)
{
    echo.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (echo.fd >= 0)
        return true;
    echo.fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    echo.raw = echo.fd >= 0;
    return echo.raw;
}

// The ICMP message of a received packet; null when the packet is too short to hold one.
const icmphdr* IcmpOf(const unsigned char* packet, size_t length, bool raw)
{
    size_t offset = 0;
    if (raw) {
        if (length < sizeof(iphdr))
            return nullptr;
        offset = size_t(reinterpret_cast<const iphdr*>(packet)->ihl) * 4;
    }
    if (offset < length && length - offset >= sizeof(icmphdr))
        return reinterpret_cast<const icmphdr*>(packet + offset);
    return nullptr;
}

class PingComponent final : public Component {
public:
    using Component::Component;

    int Set(int property, int, const void* value, int length) override
    {
        const ValueForm form = FormOfProperty(Kind::Ping, property);
        if (form == ValueForm::Unknown)
            return Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown property");
        const PropertyValue held = ReadSetValue(form, value, length);
        switch (property) {
        case IPWORKS_PING_PROP_TIMEOUT:
            timeoutSeconds_ = held.number > 0 ? int(std::min<int64_t>(held.number, 3600)) : kDefaultTimeoutSeconds;
            return IPWORKS_OK;
        case IPWORKS_PING_PROP_REMOTE_HOST:
            return SetHost(held.bytes);
        case IPWORKS_PING_PROP_PACKET_SIZE:
            if (held.number < 0 || held.number > kMaxPacketSize)
                return Fail(IPWORKS_ERR_INVALID_VALUE, "Packet size out of range");
            packetSize_ = int(held.number);
            return IPWORKS_OK;
        }
        return Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown property");
    }

    void* Get(int property, int, int* length, int64_t* value64) override
    {
        returned_ = PropertyValue{};
        returned_.form = FormOfProperty(Kind::Ping, property);
        switch (property) {
        case IPWORKS_PING_PROP_TIMEOUT:
            returned_.number = timeoutSeconds_;
            break;
        case IPWORKS_PING_PROP_REMOTE_HOST:
            returned_.bytes = host_;
            break;
        case IPWORKS_PING_PROP_PACKET_SIZE:
            returned_.number = packetSize_;
            break;
        default:
            Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown property");
            return nullptr;
        }
        return ReturnGetValue(returned_, length, value64);
    }

    int Do(int method, int paramCount, void* params[], int[]) override
    {
        if (method != IPWORKS_PING_METHOD_PING)
            return Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown method");
        const char* host = paramCount > 0 && params ? static_cast<const char*>(params[0]) : nullptr;
        if (host && *host) {
            const int set = SetHost(host);
            if (set != IPWORKS_OK)
                return set;
        }
        if (host_.empty())
            return Fail(IPWORKS_PING_ERR_NO_HOST, "No host to ping");
        return Echo();
    }

    bool IsInterrupt(int) const override { return false; }

private:
    int SetHost(const std::string& host)
    {
        in_addr address{};
        const int resolved = ResolveIPv4(host, address);
        if (resolved != IPWORKS_OK)
            return Fail(resolved, TextOfResult(resolved));
        host_ = host;
        address_ = address;
        return IPWORKS_OK;
    }

    int SocketFailure(const char* what)
    {
        const int error = errno;
        return Fail(ResultOfSocketErrno(error, IPWORKS_ERR_TRANSFER), std::string(what) + ": " + std::strerror(error));
    }

    int Echo()
    {
        EchoSocket echo;
        if (!OpenEchoSocket(echo))
            return Fail(IPWORKS_ERR_ACCESS, "No ICMP socket may be opened by this process");
        const uint16_t identifier = static_cast<uint16_t>(getpid());
        const uint16_t sequence = nextSequence.fetch_add(1);
        std::vector<unsigned char> request(sizeof(icmphdr) + size_t(packetSize_));
        for (size_t i = sizeof(icmphdr); i < request.size(); ++i)
            request[i] = static_cast<unsigned char>(i);
        icmphdr header{};
        header.type = ICMP_ECHO;
        header.un.echo.id = htons(identifier);
        header.un.echo.sequence = htons(sequence);
        std::memcpy(request.data(), &header, sizeof header);
        header.checksum = Checksum(request.data(), request.size());
        std::memcpy(request.data(), &header, sizeof header);

        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_addr = address_;
        if (PosixIO::RetryInterrupted([&] {
                return ::sendto(echo.fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                                sizeof target);
            }) < 0)
            return SocketFailure("sendto");
        return AwaitReply(echo, identifier, sequence);
    }

    // Waits until the reply of this request arrives or the time-out passes; other ICMP traffic a
    // raw socket sees is passed over.
    int AwaitReply(const EchoSocket& echo, uint16_t identifier, uint16_t sequence)
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeoutSeconds_);
        std::vector<unsigned char> packet(kReceiveBuffer);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return Fail(IPWORKS_ERR_TIMEOUT, "No echo reply within the time-out");
            pollfd wait{echo.fd, POLLIN, 0};
            const int ready = ::poll(&wait, 1, int(left.count()));
            if (ready < 0 && errno != EINTR)
                return SocketFailure("poll");
            if (ready <= 0)
                continue;
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t got = ::recvfrom(echo.fd, packet.data(), packet.size(), MSG_DONTWAIT,
                                           reinterpret_cast<sockaddr*>(&from), &size);
            if (got < 0) {
                if (errno == EAGAIN || errno == EINTR)
                    continue;
                return SocketFailure("recvfrom");
            }
            if (IsReply(IcmpOf(packet.data(), size_t(got), echo.raw), echo.raw, from, identifier, sequence))
                return IPWORKS_OK;
        }
    }

    bool IsReply(const icmphdr* icmp, bool raw, const sockaddr_in& from, uint16_t identifier, uint16_t sequence) const
    {
        if (!icmp || icmp->type != ICMP_ECHOREPLY || ntohs(icmp->un.echo.sequence) != sequence)
            return false;
        if (from.sin_addr.s_addr != address_.s_addr)
            return false;
        // A datagram socket's identifier is chosen by the system, which also sorts replies to it.
        return !raw || ntohs(icmp->un.echo.id) == identifier;
    }

    std::string host_;
    in_addr address_{};
    int timeoutSeconds_ = kDefaultTimeoutSeconds;
    int packetSize_ = kDefaultPacketSize;
    PropertyValue returned_;
};

}  // namespace

std::unique_ptr<Component> CreatePingComponent(IPWorksEventSink sink, void* context)
{
    return std::make_unique<PingComponent>(sink, context);
}

}  // namespace ipworks
