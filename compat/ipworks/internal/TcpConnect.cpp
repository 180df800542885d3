// Implements the components' TCP connect and the socket addresses it yields.
#include "compat/ipworks/internal/TcpConnect.h"

#include "compat/ipworks/IPWorksCommon.h"
#include "compat/ipworks/internal/HostLookup.h"
#include "compat/ipworks/internal/IPWorksResults.h"
#include "compat/posix/PosixIO.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>

#include <cerrno>
#include <memory>

namespace ipworks {

namespace {

using AddressQuery = int (*)(int, sockaddr*, socklen_t*);

SocketAddress AddressOf(int fd, AddressQuery query)
{
    SocketAddress address;
    address.length = sizeof(address.storage);
    if (query(fd, reinterpret_cast<sockaddr*>(&address.storage), &address.length) != 0)
        address = SocketAddress();
    return address;
}

}  // namespace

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

SocketAddress SocketAddress::PeerOf(int fd)
{
    return AddressOf(fd, &getpeername);
}

SocketAddress SocketAddress::LocalOf(int fd)
{
    return AddressOf(fd, &getsockname);
}

int ConnectSocket(int fd, const sockaddr* address, socklen_t length, const ConnectWait& wait)
{
    if (connect(fd, address, length) == 0)
        return 0;
    if (errno != EINPROGRESS)
        return ResultOfSocketErrno(errno, IPWORKS_ERR_CONNECTION_REFUSED);
    const int waited = wait(fd);
    if (waited != 0)
        return waited;
    int error = 0;
    socklen_t size = sizeof(error);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno;
    return error == 0 ? 0 : ResultOfSocketErrno(error, IPWORKS_ERR_CONNECTION_REFUSED);
}

int ConnectTcp(const std::string& host, int port, const ConnectWait& wait, const SocketWatch& watch, int& fd)
{
    fd = -1;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    const std::string name =
        host.size() > 2 && host.front() == '[' && host.back() == ']' ? host.substr(1, host.size() - 2) : host;
    addrinfo* found = nullptr;
    const int lookup = getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (lookup != 0)
        return ResultOfHostLookup(lookup);
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> hold(found, &freeaddrinfo);
    int result = found ? IPWORKS_ERR_CONNECTION_REFUSED : IPWORKS_ERR_HOST_NO_ADDRESS;
    for (const addrinfo* at = found; at; at = at->ai_next) {
        const int socket = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, at->ai_protocol);
        if (socket < 0) {
            result = ResultOfSocketErrno(errno, IPWORKS_ERR_NO_BUFFER_SPACE);
            continue;
        }
        if (watch)
            watch(socket);
        result = ConnectSocket(socket, at->ai_addr, at->ai_addrlen, wait);
        if (result == 0) {
            fd = socket;
            return 0;
        }
        if (watch)
            watch(-1);
        PosixIO::CloseDescriptor(socket);
        if (result == IPWORKS_ERR_INTERRUPTED)
            break;
    }
    return result;
}

int WaitWritable(int fd, int seconds)
{
    pollfd waiting{fd, POLLOUT, 0};
    const int ready = poll(&waiting, 1, seconds > 0 ? seconds * 1000 : -1);
    if (ready == 0)
        return IPWORKS_ERR_CONNECTION_TIMED_OUT;
    return ready < 0 ? ResultOfSocketErrno(errno, IPWORKS_ERR_CONNECTION_REFUSED) : 0;
}

}  // namespace ipworks
