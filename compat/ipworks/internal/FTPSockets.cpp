// Implements the FTP component's sockets: non-blocking connects bounded by the time-out, waits with
// poll that an interrupt ends by shutting a socket down, and data connections in both directions.
#include "compat/ipworks/internal/FTPSockets.h"

#include "compat/ipworks/IPWorksCommon.h"
#include "compat/ipworks/internal/IPWorksResults.h"
#include "compat/posix/PosixIO.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

namespace ipworks {

namespace {

constexpr int kDefaultConnectSeconds = 60;
constexpr int kSocketBufferBytes = 4 * 1024 * 1024;
constexpr int kNotConnected = 1117;  // the FTP component's "not connected"

int ResultOfLookup(int error)
{
    switch (error) {
    case EAI_AGAIN:
        return IPWORKS_ERR_HOST_TRY_AGAIN;
    case EAI_FAIL:
        return IPWORKS_ERR_HOST_NO_RECOVERY;
    case EAI_NODATA:
        return IPWORKS_ERR_HOST_NO_ADDRESS;
    default:
        return IPWORKS_ERR_HOST_NOT_FOUND;
    }
}

int NewSocket(int family)
{
    int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    int size = kSocketBufferBytes;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
    return fd;
}

}  // namespace

Deadline Deadline::After(int seconds)
{
    Deadline deadline;
    if (seconds > 0) {
        deadline.at_ = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        deadline.bounded_ = true;
    }
    return deadline;
}

int64_t Deadline::MillisecondsLeft() const
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at_ - std::chrono::steady_clock::now());
    return left.count() > 0 ? left.count() : 0;
}

std::string SocketAddress::Text() const
{
    char text[INET6_ADDRSTRLEN] = {0};
    if (Family() == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(storage).sin_addr, text, sizeof(text));
    else if (Family() == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(storage).sin6_addr, text, sizeof(text));
    return text;
}

int SocketAddress::Port() const
{
    if (Family() == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(storage).sin_port);
    if (Family() == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(storage).sin6_port);
    return 0;
}

void SocketAddress::SetPort(int port)
{
    if (Family() == AF_INET)
        reinterpret_cast<sockaddr_in&>(storage).sin_port = htons(static_cast<uint16_t>(port));
    else if (Family() == AF_INET6)
        reinterpret_cast<sockaddr_in6&>(storage).sin6_port = htons(static_cast<uint16_t>(port));
}

bool SocketAddress::SameHost(const SocketAddress& other) const
{
    return Family() == other.Family() && Text() == other.Text();
}

FTPSockets::~FTPSockets()
{
    CloseAll();
}

void FTPSockets::Close(int& fd)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd >= 0)
        PosixIO::CloseDescriptor(fd);
    fd = -1;
}

void FTPSockets::CloseData()
{
    Close(data_);
    Close(listening_);
}

void FTPSockets::CloseAll()
{
    CloseData();
    Close(control_);
}

bool FTPSockets::HasControl() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return control_ >= 0;
}

void FTPSockets::Interrupt()
{
    interrupted_ = true;
    std::lock_guard<std::mutex> lock(mutex_);
    if (data_ >= 0 || listening_ >= 0) {
        if (data_ >= 0)
            shutdown(data_, SHUT_RDWR);
        if (listening_ >= 0)
            shutdown(listening_, SHUT_RDWR);
    } else if (control_ >= 0) {
        shutdown(control_, SHUT_RDWR);
    }
}

// 0 when the socket is ready, else a result code. The wait goes in short slices, so that an
// interrupt ends it soon even when it came before the socket it shut down was waited on.
int FTPSockets::WaitFor(int fd, short events, const Deadline& deadline)
{
    constexpr int kSliceMilliseconds = 100;
    pollfd entry{fd, events, 0};
    for (;;) {
        if (interrupted_)
            return IPWORKS_ERR_INTERRUPTED;
        int slice = kSliceMilliseconds;
        if (deadline.IsBounded()) {
            const int64_t left = deadline.MillisecondsLeft();
            if (left <= 0)
                return IPWORKS_ERR_TIMEOUT;
            slice = static_cast<int>(std::min<int64_t>(left, kSliceMilliseconds));
        }
        int ready = poll(&entry, 1, slice);
        if (interrupted_)
            return IPWORKS_ERR_INTERRUPTED;
        if (ready > 0)
            return 0;
        if (ready < 0 && errno != EINTR)
            return ResultOfSocketErrno(errno, IPWORKS_ERR_CONNECTION_RESET);
    }
}

int FTPSockets::Connect(const std::string& host, int port, int timeoutSeconds)
{
    CloseAll();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    std::string name =
        host.size() > 2 && host.front() == '[' && host.back() == ']' ? host.substr(1, host.size() - 2) : host;
    int lookup = getaddrinfo(name.c_str(), service.c_str(), &hints, &found);
    if (lookup != 0)
        return ResultOfLookup(lookup);
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> hold(found, &freeaddrinfo);
    int result = IPWORKS_ERR_CONNECTION_REFUSED;
    int bound = timeoutSeconds > 0 ? timeoutSeconds : kDefaultConnectSeconds;
    for (addrinfo* at = found; at; at = at->ai_next) {
        int fd = NewSocket(at->ai_family);
        if (fd < 0)
            return ResultOfSocketErrno(errno, IPWORKS_ERR_NO_BUFFER_SPACE);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            control_ = fd;
        }
        if (connect(fd, at->ai_addr, at->ai_addrlen) != 0 && errno != EINPROGRESS) {
            result = ResultOfSocketErrno(errno, IPWORKS_ERR_CONNECTION_REFUSED);
            Close(control_);
            continue;
        }
        result = WaitFor(fd, POLLOUT, Deadline::After(bound));
        if (result == IPWORKS_ERR_TIMEOUT)
            result = IPWORKS_ERR_CONNECTION_TIMED_OUT;
        int error = 0;
        socklen_t length = sizeof(error);
        if (result == 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0)
            result = ResultOfSocketErrno(error, IPWORKS_ERR_CONNECTION_REFUSED);
        if (result == 0) {
            controlPeer_.length = sizeof(controlPeer_.storage);
            getpeername(fd, reinterpret_cast<sockaddr*>(&controlPeer_.storage), &controlPeer_.length);
            controlLocal_.length = sizeof(controlLocal_.storage);
            getsockname(fd, reinterpret_cast<sockaddr*>(&controlLocal_.storage), &controlLocal_.length);
            return 0;
        }
        Close(control_);
        if (result == IPWORKS_ERR_INTERRUPTED)
            return result;
    }
    return result;
}

int FTPSockets::OpenPassiveData(const SocketAddress& address, int timeoutSeconds)
{
    CloseData();
    int fd = NewSocket(address.Family());
    if (fd < 0)
        return ResultOfSocketErrno(errno, IPWORKS_ERR_NO_BUFFER_SPACE);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        data_ = fd;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0 && errno != EINPROGRESS)
        return ResultOfSocketErrno(errno, IPWORKS_ERR_CONNECTION_REFUSED);
    int result = WaitFor(fd, POLLOUT, Deadline::After(timeoutSeconds > 0 ? timeoutSeconds : kDefaultConnectSeconds));
    int error = 0;
    socklen_t length = sizeof(error);
    if (result == 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0)
        result = ResultOfSocketErrno(error, IPWORKS_ERR_CONNECTION_REFUSED);
    return result;
}

int FTPSockets::ListenForData(SocketAddress& listening)
{
    CloseData();
    listening = controlLocal_;
    listening.SetPort(0);
    int fd = NewSocket(listening.Family());
    if (fd < 0)
        return ResultOfSocketErrno(errno, IPWORKS_ERR_NO_BUFFER_SPACE);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        listening_ = fd;
    }
    if (bind(fd, reinterpret_cast<const sockaddr*>(&listening.storage), listening.length) != 0 || listen(fd, 1) != 0)
        return ResultOfSocketErrno(errno, IPWORKS_ERR_ADDRESS_IN_USE);
    listening.length = sizeof(listening.storage);
    getsockname(fd, reinterpret_cast<sockaddr*>(&listening.storage), &listening.length);
    return 0;
}

// Only the server's own host may connect: a data connection from anywhere else is refused.
int FTPSockets::AcceptData(int timeoutSeconds)
{
    const Deadline deadline = Deadline::After(timeoutSeconds > 0 ? timeoutSeconds : kDefaultConnectSeconds);
    for (;;) {
        int result = WaitFor(listening_, POLLIN, deadline);
        if (result != 0)
            return result;
        SocketAddress peer;
        peer.length = sizeof(peer.storage);
        int fd =
            accept4(listening_, reinterpret_cast<sockaddr*>(&peer.storage), &peer.length, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED)
                continue;
            return ResultOfSocketErrno(errno, IPWORKS_ERR_CONNECTION_ABORTED);
        }
        if (!peer.SameHost(controlPeer_)) {
            PosixIO::CloseDescriptor(fd);
            continue;
        }
        Close(listening_);
        std::lock_guard<std::mutex> lock(mutex_);
        data_ = fd;
        return 0;
    }
}

int FTPSockets::Send(int fd, const char* bytes, size_t length, const Deadline& deadline)
{
    size_t sent = 0;
    while (sent < length) {
        ssize_t n = send(fd, bytes + sent, length - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return interrupted_ ? IPWORKS_ERR_INTERRUPTED : ResultOfSocketErrno(errno, IPWORKS_ERR_CONNECTION_RESET);
        int result = WaitFor(fd, POLLOUT, deadline);
        if (result != 0)
            return result;
    }
    return 0;
}

long FTPSockets::Receive(int fd, char* bytes, size_t length, const Deadline& deadline)
{
    for (;;) {
        ssize_t n = recv(fd, bytes, length, 0);
        if (n >= 0)
            return interrupted_ ? -IPWORKS_ERR_INTERRUPTED : static_cast<long>(n);
        if (errno != EAGAIN && errno != EINTR)
            return -(interrupted_ ? IPWORKS_ERR_INTERRUPTED : ResultOfSocketErrno(errno, IPWORKS_ERR_CONNECTION_RESET));
        int result = WaitFor(fd, POLLIN, deadline);
        if (result != 0)
            return -result;
    }
}

int FTPSockets::SendControl(const std::string& bytes, const Deadline& deadline)
{
    if (control_ < 0)
        return kNotConnected;
    return Send(control_, bytes.data(), bytes.size(), deadline);
}

int FTPSockets::SendData(const char* bytes, size_t length, const Deadline& deadline)
{
    return data_ < 0 ? IPWORKS_ERR_CONNECTION_DROPPED : Send(data_, bytes, length, deadline);
}

long FTPSockets::ReceiveControl(char* bytes, size_t length, const Deadline& deadline)
{
    if (control_ < 0)
        return -kNotConnected;
    return Receive(control_, bytes, length, deadline);
}

long FTPSockets::ReceiveData(char* bytes, size_t length, const Deadline& deadline)
{
    return data_ < 0 ? -IPWORKS_ERR_CONNECTION_DROPPED : Receive(data_, bytes, length, deadline);
}

}  // namespace ipworks
