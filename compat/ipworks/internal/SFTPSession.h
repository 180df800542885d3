// One SSH session with its SFTP channel over libssh2 in non-blocking mode: connecting, the host-key
// and user checks, the waiting between libssh2 steps with a time-out and an interrupt flag, and the
// memory libssh2 takes for the session, all of it given back when the session ends.
#pragma once

#include <libssh2.h>
#include <libssh2_sftp.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace ipworks {

// What a log-on needs; the callbacks raise the component's events.
struct SFTPLogOn {
    std::string host;
    int port = 22;
    std::string user;
    int authMode = 2;  // 2 password, 3 public key
    std::string password;
    int keyType = 0;
    std::string keyStore;  // a file path or the key text, by keyType
    std::string keyPassword;
    std::string ciphers;  // comma-separated preference, empty for libssh2's own
    // Returns true when the host key is accepted.
    std::function<bool(const std::string& key, const std::string& fingerprint, const char* algorithm)> checkHostKey;
    // Answers one keyboard-interactive prompt.
    std::function<std::string(const std::string& instruction, const std::string& prompt, bool echo)> answerPrompt;
};

// Every block libssh2 allocates for one session, linked in one ring in the order given out, so
// that whatever libssh2 loses track of (1.10 drops a read reply that comes at an unexpected offset)
// can be found and freed, and is freed with the session at the latest.
class SessionMemory {
public:
    SessionMemory() { ring_.prev = ring_.next = &ring_; }
    ~SessionMemory() { FreeAll(); }
    SessionMemory(const SessionMemory&) = delete;
    SessionMemory& operator=(const SessionMemory&) = delete;

    void* Allocate(size_t size);
    void* Reallocate(void* bytes, size_t size);
    void Free(void* bytes);
    void FreeAll();

    // The number the next block given out gets.
    uint64_t Mark() const { return next_; }
    // Frees every block given out since `mark` whose bytes `lost` recognises; the count freed.
    size_t FreeSince(uint64_t mark, const std::function<bool(const unsigned char* bytes, size_t size)>& lost);

private:
    struct alignas(alignof(std::max_align_t)) Block {
        Block* prev;
        Block* next;
        size_t size;
        uint64_t number;
    };
    Block ring_;
    uint64_t next_ = 0;
};

class SFTPSession {
public:
    SFTPSession(const std::atomic<bool>& interrupt, int timeoutSeconds);
    ~SFTPSession();
    SFTPSession(const SFTPSession&) = delete;
    SFTPSession& operator=(const SFTPSession&) = delete;

    // Connects, checks the host key, logs on and opens the SFTP channel; 0 or a result code.
    int Open(const SFTPLogOn& logOn);
    // Ends the session politely, without waiting long for the server.
    void Close();
    bool IsOpen() const { return sftp_ != nullptr; }

    LIBSSH2_SESSION* Session() const { return session_; }
    LIBSSH2_SFTP* Sftp() const { return sftp_; }

    // Runs a libssh2 step until it stops asking to be called again, waiting on the socket in
    // between. The step returns an int (negative libssh2 error) or a pointer (null on failure);
    // `failure` gets 0, or the time-out or interrupt result, which also close the session since
    // its protocol state is then unknown. With `interruptible` false only the time-out ends it.
    int RetryInt(const std::function<int()>& step, int& failure, bool interruptible = true);
    void* RetryPointer(const std::function<void*()>& step, int& failure, bool interruptible = true);

    // The result code of the last failed libssh2 or SFTP call; a lost connection closes the session.
    int LastResult();
    // Whether libssh2's text of its last error is `text`.
    bool LastErrorSays(const char* text) const;

    // Marks where the blocks of a download begin.
    uint64_t MemoryMark() const { return memory_.Mark(); }
    // Frees the read replies libssh2 let go of since `mark` without freeing them. Only safe where
    // libssh2 holds no reply of its own: no file handle open, no packet half received (right after
    // the handle of the download was closed). The count freed.
    size_t FreeLostReadReplies(uint64_t mark);

    void SetTimeout(int seconds) { timeoutSeconds_ = seconds; }
    // The time-out from now; the time point's maximum for no time-out.
    std::chrono::steady_clock::time_point Deadline() const;

private:
    // libssh2's memory calls and keyboard-interactive callback; the session's abstract pointer is
    // this object.
    static void* AllocateFor(size_t size, void** abstract);
    static void FreeFor(void* bytes, void** abstract);
    static void* ReallocateFor(void* bytes, size_t size, void** abstract);
    static void AnswerPrompts(const char* name, int nameLength, const char* instruction, int instructionLength,
                              int count, const LIBSSH2_USERAUTH_KBDINT_PROMPT* prompts,
                              LIBSSH2_USERAUTH_KBDINT_RESPONSE* responses, void** abstract);

    int Connect(const std::string& host, int port);
    int Authenticate(const SFTPLogOn& logOn);
    // Waits until the socket is ready as libssh2 asks, at most until `deadline`; 0 or a result.
    int Wait(std::chrono::steady_clock::time_point deadline, bool interruptible);

    const std::atomic<bool>& interrupt_;
    int timeoutSeconds_;
    SessionMemory memory_;
    const SFTPLogOn* logOn_ = nullptr;  // while Open runs
    int socket_ = -1;
    LIBSSH2_SESSION* session_ = nullptr;
    LIBSSH2_SFTP* sftp_ = nullptr;
};

// "SHA256:" and the unpadded base64 of the SHA-256 of the key, as ssh-keygen -l shows it.
std::string SHA256Fingerprint(const unsigned char* digest, size_t length);

}  // namespace ipworks
