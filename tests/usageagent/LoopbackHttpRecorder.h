#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One HTTP request as the recorder received it.
struct RecordedRequest {
    std::string method;
    std::string target;
    std::string headers;
    std::string body;
};

// A small HTTP server on 127.0.0.1 (a port of its own) that records every request and answers it
// with the raw response its responder makes, or never answers when silent.
class LoopbackHttpRecorder {
public:
    typedef std::function<std::string(const RecordedRequest&)> Responder;

    LoopbackHttpRecorder();
    ~LoopbackHttpRecorder();
    LoopbackHttpRecorder(const LoopbackHttpRecorder&) = delete;
    LoopbackHttpRecorder& operator=(const LoopbackHttpRecorder&) = delete;

    void SetResponder(Responder responder);  // default: 200 with an empty body
    void SetSilent();                        // take connections, read nothing, answer nothing
    std::string Url(const std::string& path = "/") const;
    std::vector<RecordedRequest> Requests() const;

    static std::string Answer(int status, const std::string& extraHeaders = "");

private:
    void Serve();
    void Handle(int connection);

    int listener_ = -1;
    int wakePipe_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex mutex_;
    Responder responder_;
    bool silent_ = false;
    std::vector<int> heldConnections_;
    std::vector<RecordedRequest> requests_;
    std::thread thread_;
};
