// The one TCP connect of the components that open their own connections (FTP, SFTP, mail): the
// host look-up, a non-blocking socket for each address in turn, a wait for the connect that the
// component chooses, and the result code of every failure.
#pragma once

#include <sys/socket.h>

#include <functional>
#include <string>

namespace ipworks {

// A socket address of either family.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int Family() const { return storage.ss_family; }
    std::string Text() const;  // the numeric host, without port
    int Port() const;
    void SetPort(int port);
    bool SameHost(const SocketAddress& other) const;

    // The addresses a connected socket talks to and from.
    static SocketAddress PeerOf(int fd);
    static SocketAddress LocalOf(int fd);
};

// Waits for a connecting socket: 0 once it is writable, else the result that ends the connect (a
// time-out, or an interrupt, which also ends the walk through the host's addresses).
using ConnectWait = std::function<int(int fd)>;
// Told of each new socket before it connects and of -1 before a failed one is closed, so that a
// thread that may shut the socket down never reaches a closed descriptor. May be empty.
using SocketWatch = std::function<void(int fd)>;

// Connects the non-blocking socket to the address: 0, or the result of the connect or the wait.
int ConnectSocket(int fd, const sockaddr* address, socklen_t length, const ConnectWait& wait);

// Looks the host up (a bracketed IPv6 literal is taken without its brackets) and connects a new
// non-blocking, close-on-exec socket to the first of its addresses that answers. 0 with the socket
// in `fd`, or the look-up's result (ResultOfHostLookup), a socket error's or the wait's.
int ConnectTcp(const std::string& host, int port, const ConnectWait& wait, const SocketWatch& watch, int& fd);

// A wait of up to `seconds` (0: no bound) for a connecting socket; a time-out gives the connection
// time-out result.
int WaitWritable(int fd, int seconds);

}  // namespace ipworks
