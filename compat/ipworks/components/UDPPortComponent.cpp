// Implements the UDP port component over a datagram socket: binding the local port (broadcasts
// allowed, optionally shared with other sockets), sending datagrams to the remote host and port, and
// raising DataIn for waiting datagrams when asked to deliver events.
#include "compat/ipworks/IPWorksComponent.h"
#include "compat/ipworks/internal/IPWorksProperties.h"
#include "compat/ipworks/internal/IPWorksResults.h"
#include "compat/ipworks/IPWorksUDPPort.h"
#include "compat/ipworks/internal/HostLookup.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "compat/posix/PosixIO.h"

namespace ipworks {

namespace {

// One delivery hands on every waiting datagram, up to far more than a socket's buffer holds, so
// that a sender faster than the handlers cannot keep one call running without end.
constexpr int kMaxDatagramsPerDelivery = 4096;
// Datagrams wait in the socket until the next delivery; a receiver the machine keeps waiting for a
// while still finds them there (the kernel caps the size at its own maximum).
constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;
constexpr size_t kMaxDatagram = 65536;
constexpr int kMaxPort = 65535;

class UDPPortComponent final : public Component {
public:
    UDPPortComponent(IPWorksEventSink sink, void* context) : Component(sink, context), buffer_(kMaxDatagram) {}
    ~UDPPortComponent() override { Close(); }

    int Set(int property, int, const void* value, int length) override
    {
        const ValueForm form = FormOfProperty(Kind::UDPPort, property);
        if (form == ValueForm::Unknown)
            return Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown property");
        const PropertyValue held = ReadSetValue(form, value, length);
        switch (property) {
        case IPWORKS_UDPPORT_PROP_ACTIVE:
            return held.number ? Open() : (Close(), IPWORKS_OK);
        case IPWORKS_UDPPORT_PROP_DATA_TO_SEND:
            return SendDatagram(held.bytes);
        case IPWORKS_UDPPORT_PROP_LOCAL_PORT:
            return socket_ >= 0 ? Rebind(held.number) : SetPort(localPort_, held.number);
        case IPWORKS_UDPPORT_PROP_REMOTE_HOST:
            remoteHost_ = held.bytes;
            return IPWORKS_OK;
        case IPWORKS_UDPPORT_PROP_REMOTE_PORT:
            return SetPort(remotePort_, held.number);
        }
        return Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown property");
    }

    void* Get(int property, int, int* length, int64_t* value64) override
    {
        const ValueForm form = FormOfProperty(Kind::UDPPort, property);
        returned_ = PropertyValue{};
        returned_.form = form;
        switch (property) {
        case IPWORKS_UDPPORT_PROP_ACTIVE:
            returned_.number = socket_ >= 0 ? 1 : 0;
            break;
        case IPWORKS_UDPPORT_PROP_LOCAL_PORT:
            returned_.number = socket_ >= 0 ? BoundPort() : localPort_;
            break;
        case IPWORKS_UDPPORT_PROP_REMOTE_HOST:
            returned_.bytes = remoteHost_;
            break;
        case IPWORKS_UDPPORT_PROP_REMOTE_PORT:
            returned_.number = remotePort_;
            break;
        default:
            Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown or write-only property");
            return nullptr;
        }
        return ReturnGetValue(returned_, length, value64);
    }

    int Do(int method, int paramCount, void* params[], int paramLengths[]) override
    {
        switch (method) {
        case IPWORKS_UDPPORT_METHOD_CONFIG:
            return Configure(paramCount > 0 && params && params[0] ? static_cast<const char*>(params[0]) : "");
        case IPWORKS_UDPPORT_METHOD_DO_EVENTS:
            DeliverWaitingDatagrams();
            return IPWORKS_OK;
        case IPWORKS_UDPPORT_METHOD_SEND:
            if (paramCount < 1 || !params || !params[0] || !paramLengths || paramLengths[0] < 0)
                return Fail(IPWORKS_ERR_INVALID_VALUE, "Send needs the bytes and their length");
            return SendDatagram(std::string(static_cast<const char*>(params[0]), size_t(paramLengths[0])));
        }
        return Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown method");
    }

    bool IsInterrupt(int) const override { return false; }

private:
    int SetPort(int& port, int64_t value)
    {
        if (value < 0 || value > kMaxPort)
            return Fail(IPWORKS_ERR_INVALID_VALUE, "Port out of range");
        port = static_cast<int>(value);
        return IPWORKS_OK;
    }

    int Configure(const std::string& setting)
    {
        static const std::string kShare = "ShareLocalPort=";
        if (setting.compare(0, kShare.size(), kShare) != 0)
            return Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown setting");
        const std::string value = setting.substr(kShare.size());
        if (value != "true" && value != "false")
            return Fail(IPWORKS_ERR_INVALID_VALUE, "ShareLocalPort takes true or false");
        shareLocalPort_ = value == "true";
        return IPWORKS_OK;
    }

    int SocketFailure(const char* what)
    {
        const int error = errno;
        const int code = ResultOfSocketErrno(error, IPWORKS_ERR_TRANSFER);
        return Fail(code, std::string(what) + ": " + std::strerror(error));
    }

    // A socket bound to the port, in `fd`; 0 or the failure's result.
    int BoundSocket(int port, int& fd)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return SocketFailure("socket");
        const int on = 1;
        // Broadcasts are sent and received by every port; sharing lets several programs listen.
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBufferBytes, sizeof kReceiveBufferBytes);
        if (shareLocalPort_)
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        local.sin_port = htons(static_cast<uint16_t>(port));
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            const int result = SocketFailure("bind");
            PosixIO::CloseDescriptor(fd);
            fd = -1;
            return result;
        }
        return IPWORKS_OK;
    }

    int Open()
    {
        if (socket_ >= 0)
            return IPWORKS_OK;
        return BoundSocket(localPort_, socket_);
    }

    // A new local port while active: the new port is bound first, and only then does it take the
    // old one's place; when it cannot be bound, the old port stays as it was.
    int Rebind(int64_t port)
    {
        if (port < 0 || port > kMaxPort)
            return Fail(IPWORKS_ERR_INVALID_VALUE, "Port out of range");
        int fd = -1;
        if (int result = BoundSocket(static_cast<int>(port), fd))
            return result;
        Close();
        socket_ = fd;
        localPort_ = static_cast<int>(port);
        return IPWORKS_OK;
    }

    void Close()
    {
        if (socket_ < 0)
            return;
        PosixIO::CloseDescriptor(socket_);
        socket_ = -1;
    }

    int BoundPort() const
    {
        sockaddr_in bound{};
        socklen_t size = sizeof bound;
        if (getsockname(socket_, reinterpret_cast<sockaddr*>(&bound), &size) != 0)
            return localPort_;
        return ntohs(bound.sin_port);
    }

    int SendDatagram(const std::string& bytes)
    {
        if (socket_ < 0)
            return Fail(IPWORKS_UDPPORT_ERR_NOT_ACTIVE, "The port must be active to send");
        if (remotePort_ == 0)
            return Fail(IPWORKS_UDPPORT_ERR_NO_REMOTE_PORT, "No remote port");
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(static_cast<uint16_t>(remotePort_));
        const int resolved = ResolveIPv4(remoteHost_, remote.sin_addr);
        if (resolved != IPWORKS_OK)
            return Fail(resolved, TextOfResult(resolved));
        const ssize_t sent = PosixIO::RetryInterrupted([&] {
            return ::sendto(socket_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&remote),
                            sizeof remote);
        });
        if (sent < 0)
            return SocketFailure("sendto");
        return IPWORKS_OK;
    }

    // Raises DataIn for each datagram waiting, until none is left; a receive failure is raised as
    // Error and ends the delivery.
    void DeliverWaitingDatagrams()
    {
        for (int i = 0; socket_ >= 0 && i < kMaxDatagramsPerDelivery && !SinkFailed(); ++i) {
            sockaddr_in sender{};
            socklen_t size = sizeof sender;
            const ssize_t got = ::recvfrom(socket_, buffer_.data(), buffer_.size(), MSG_DONTWAIT,
                                           reinterpret_cast<sockaddr*>(&sender), &size);
            if (got < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                    RaiseError(SocketFailure("recvfrom"));
                return;
            }
            const std::string address = DottedText(sender.sin_addr);
            IPWorksUDPPortDataInEvent record{buffer_.data(), address.c_str(), ntohs(sender.sin_port),
                                             static_cast<int>(got), 0};
            Fire(IPWORKS_UDPPORT_EVENT_DATA_IN, &record);
        }
    }

    void RaiseError(int code)
    {
        const std::string text = LastError();
        IPWorksUDPPortErrorEvent record{code, text.c_str()};
        Fire(IPWORKS_UDPPORT_EVENT_ERROR, &record);
    }

    int socket_ = -1;
    int localPort_ = 0;
    int remotePort_ = 0;
    std::string remoteHost_;
    bool shareLocalPort_ = false;
    std::vector<unsigned char> buffer_;
    PropertyValue returned_;
};

}  // namespace

std::unique_ptr<Component> CreateUDPPortComponent(IPWorksEventSink sink, void* context)
{
    return std::make_unique<UDPPortComponent>(sink, context);
}

}  // namespace ipworks
