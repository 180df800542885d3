// Implements the FTP component's sockets: non-blocking connects bounded by the time-out, waits with
// poll that an interrupt ends by shutting a socket down, and data connections in both directions.
#include "compat/ipworks/internal/FTPSockets.h"

#include "compat/ipworks/IPWorksCommon.h"
#include "compat/ipworks/internal/IPWorksResults.h"
#include "compat/posix/PosixIO.h"

#include <fcntl.h>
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

// No delay for the short commands, and buffers large enough for fast transfers (set before the
// connect, so that the window scale is agreed on).
void TuneSocket(int fd)
{
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    int size = kSocketBufferBytes;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
}

int NewSocket(int family)
{
    int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0)
        TuneSocket(fd);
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

bool FTPSockets::ControlClosedByPeer() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (control_ < 0)
        return false;
    pollfd control{control_, POLLRDHUP, 0};
    return poll(&control, 1, 0) > 0 && (control.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool FTPSockets::ControlHasBytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (control_ < 0)
        return false;
    char byte = 0;
    return PosixIO::RetryInterrupted([&] { return recv(control_, &byte, 1, MSG_PEEK | MSG_DONTWAIT); }) > 0;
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
    const int bound = timeoutSeconds > 0 ? timeoutSeconds : kDefaultConnectSeconds;
    auto wait = [&](int fd) {
        const int result = WaitFor(fd, POLLOUT, Deadline::After(bound));
        return result == IPWORKS_ERR_TIMEOUT ? IPWORKS_ERR_CONNECTION_TIMED_OUT : result;
    };
    // The connecting socket is the control socket, so that an interrupt shuts it down.
    auto watch = [&](int fd) {
        if (fd >= 0)
            TuneSocket(fd);
        std::lock_guard<std::mutex> lock(mutex_);
        control_ = fd;
    };
    int fd = -1;
    const int result = ConnectTcp(host, port, wait, watch, fd);
    if (result == 0) {
        controlPeer_ = SocketAddress::PeerOf(fd);
        controlLocal_ = SocketAddress::LocalOf(fd);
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
    const Deadline deadline = Deadline::After(timeoutSeconds > 0 ? timeoutSeconds : kDefaultConnectSeconds);
    return ConnectSocket(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length,
                         [&](int socket) { return WaitFor(socket, POLLOUT, deadline); });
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
