// The sockets of the FTP component: connecting with a time-out, bounded waits that an interrupt
// from another thread ends at once, and the addresses the data connections need.
#pragma once

#include "compat/ipworks/internal/TcpConnect.h"

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace ipworks {

// The moment a wait must end by; none for a time-out of 0.
class Deadline {
public:
    static Deadline After(int seconds);
    static Deadline None() { return Deadline(); }
    bool IsBounded() const { return bounded_; }
    // Milliseconds left, 0 once passed; only for a bounded deadline.
    int64_t MillisecondsLeft() const;

private:
    std::chrono::steady_clock::time_point at_{};
    bool bounded_ = false;
};

// The two sockets of one FTP session and what may end their waits. Every wait ends by its deadline
// (or the time-out: 0 is no bound) and ends early when Interrupt is called from another thread,
// which shuts the data socket down, or the control socket when no data connection is open.
class FTPSockets {
public:
    FTPSockets() = default;
    ~FTPSockets();
    FTPSockets(const FTPSockets&) = delete;
    FTPSockets& operator=(const FTPSockets&) = delete;

    // Each returns 0 or a result code.
    int Connect(const std::string& host, int port, int timeoutSeconds);
    int OpenPassiveData(const SocketAddress& address, int timeoutSeconds);
    int ListenForData(SocketAddress& listening);
    int AcceptData(int timeoutSeconds);

    // Sends all bytes; 0 or a result code.
    int SendControl(const std::string& bytes, const Deadline& deadline);
    int SendData(const char* bytes, size_t length, const Deadline& deadline);
    // Reads up to `length` bytes; the count (0 at the end of the stream) or -(result code).
    long ReceiveControl(char* bytes, size_t length, const Deadline& deadline);
    long ReceiveData(char* bytes, size_t length, const Deadline& deadline);

    void CloseData();
    void CloseAll();
    bool HasControl() const;
    // Whether the server has closed the control connection (or it failed), without waiting.
    bool ControlClosedByPeer() const;
    // Whether the server sent control bytes not yet read, without waiting.
    bool ControlHasBytes() const;
    const SocketAddress& ControlPeer() const { return controlPeer_; }
    const SocketAddress& ControlLocal() const { return controlLocal_; }

    void Interrupt();
    void ClearInterrupt() { interrupted_ = false; }
    bool IsInterrupted() const { return interrupted_; }

private:
    int WaitFor(int fd, short events, const Deadline& deadline);
    int Send(int fd, const char* bytes, size_t length, const Deadline& deadline);
    long Receive(int fd, char* bytes, size_t length, const Deadline& deadline);
    void Close(int& fd);

    mutable std::mutex mutex_;  // guards the descriptors against the interrupting thread
    int control_ = -1;
    int data_ = -1;
    int listening_ = -1;
    SocketAddress controlPeer_;
    SocketAddress controlLocal_;
    std::atomic<bool> interrupted_{false};
};

}  // namespace ipworks
