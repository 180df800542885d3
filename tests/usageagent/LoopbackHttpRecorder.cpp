#include "LoopbackHttpRecorder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace {

constexpr int kReadWaitMs = 5000;  // a client that stalls mid-request is dropped

// Reads until `done` says the request is complete, the peer closes, or it stalls.
template <class Done>
bool ReadUntil(int connection, std::string& data, Done done)
{
    char chunk[4096];
    while (!done(data)) {
        pollfd waiting{connection, POLLIN, 0};
        if (poll(&waiting, 1, kReadWaitMs) <= 0)
            return false;
        const ssize_t got = read(connection, chunk, sizeof chunk);
        if (got <= 0)
            return false;
        data.append(chunk, size_t(got));
    }
    return true;
}

size_t ContentLength(const std::string& headers)
{
    std::string lower;
    for (char c : headers)
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : size_t(std::strtoul(headers.c_str() + at + 17, nullptr, 10));
}

void WriteAll(int connection, const std::string& data)
{
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += size_t(n);
    }
}

}  // namespace

LoopbackHttpRecorder::LoopbackHttpRecorder() : responder_([](const RecordedRequest&) { return Answer(200); })
{
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        pipe2(wakePipe_, O_CLOEXEC) != 0)
        throw std::runtime_error("loopback HTTP recorder could not listen");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

LoopbackHttpRecorder::~LoopbackHttpRecorder()
{
    const char wake = 1;
    (void)!write(wakePipe_[1], &wake, 1);
    thread_.join();
    for (int connection : heldConnections_)
        close(connection);
    close(listener_);
    close(wakePipe_[0]);
    close(wakePipe_[1]);
}

void LoopbackHttpRecorder::SetResponder(Responder responder)
{
    std::lock_guard<std::mutex> lock(mutex_);
    responder_ = std::move(responder);
}

void LoopbackHttpRecorder::SetSilent()
{
    std::lock_guard<std::mutex> lock(mutex_);
    silent_ = true;
}

std::string LoopbackHttpRecorder::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<RecordedRequest> LoopbackHttpRecorder::Requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::string LoopbackHttpRecorder::Answer(int status, const std::string& extraHeaders)
{
    return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Length: 0\r\nConnection: close\r\n" +
           extraHeaders + "\r\n";
}

void LoopbackHttpRecorder::Serve()
{
    for (;;) {
        pollfd waiting[2] = {{listener_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (poll(waiting, 2, -1) < 0 || (waiting[1].revents & POLLIN) != 0)
            return;
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
            Handle(connection);
    }
}

void LoopbackHttpRecorder::Handle(int connection)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (silent_) {
            heldConnections_.push_back(connection);
            return;
        }
    }
    std::string data;
    const auto headersEnd = [](const std::string& d) { return d.find("\r\n\r\n") != std::string::npos; };
    if (!ReadUntil(connection, data, headersEnd)) {
        close(connection);
        return;
    }
    const size_t bodyStart = data.find("\r\n\r\n") + 4;
    const size_t length = ContentLength(data.substr(0, bodyStart));
    ReadUntil(connection, data, [&](const std::string& d) { return d.size() >= bodyStart + length; });

    RecordedRequest request;
    const size_t methodEnd = data.find(' ');
    const size_t targetEnd = data.find(' ', methodEnd + 1);
    request.method = data.substr(0, methodEnd);
    request.target = data.substr(methodEnd + 1, targetEnd - methodEnd - 1);
    request.headers = data.substr(0, bodyStart);
    request.body = data.substr(bodyStart, length);
    std::string response;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        response = responder_(request);
    }
    WriteAll(connection, response);
    close(connection);
}
