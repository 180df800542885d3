// Implements the SSH session of the SFTP component over libssh2: a non-blocking TCP connect, the
// handshake with the offered ciphers, the host-key check, password, keyboard-interactive and
// public-key log-on, the SFTP channel, the waits between non-blocking steps, and the session's
// memory ring.
#include "compat/ipworks/internal/SFTPSession.h"

#include "compat/ipworks/internal/IPWorksResults.h"
#include "compat/ipworks/internal/TcpConnect.h"
#include "compat/ipworks/IPWorksSFTP.h"
#include "compat/posix/PosixIO.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace ipworks {

namespace {

constexpr int kWaitSliceMs = 100;
constexpr int kCloseSeconds = 2;

void StartLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { libssh2_init(0); });
}

bool MethodListed(const char* list, const char* method)
{
    if (!list)
        return false;
    const size_t length = std::strlen(method);
    for (const char* at = list; (at = std::strstr(at, method)) != nullptr; at += length) {
        const bool starts = at == list || at[-1] == ',';
        const bool ends = at[length] == '\0' || at[length] == ',';
        if (starts && ends)
            return true;
    }
    return false;
}

const char* AlgorithmName(int type)
{
    switch (type) {
    case LIBSSH2_HOSTKEY_TYPE_RSA:
        return "ssh-rsa";
    case LIBSSH2_HOSTKEY_TYPE_DSS:
        return "ssh-dss";
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_256:
        return "ecdsa-sha2-nistp256";
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_384:
        return "ecdsa-sha2-nistp384";
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_521:
        return "ecdsa-sha2-nistp521";
    case LIBSSH2_HOSTKEY_TYPE_ED25519:
        return "ssh-ed25519";
    }
    return "unknown";
}

// The ciphers of the list that libssh2 offers, in the list's order. libssh2 drops unknown names
// itself, but with overlapping copies, so they are left out before.
std::string SupportedOnly(LIBSSH2_SESSION* session, const std::string& list)
{
    const char** known = nullptr;
    const int count = libssh2_session_supported_algs(session, LIBSSH2_METHOD_CRYPT_CS, &known);
    std::string kept;
    for (size_t at = 0; at < list.size();) {
        size_t end = list.find(',', at);
        if (end == std::string::npos)
            end = list.size();
        const std::string name = list.substr(at, end - at);
        for (int i = 0; i < count; ++i)
            if (name == known[i]) {
                kept += (kept.empty() ? "" : ",") + name;
                break;
            }
        at = end + 1;
    }
    if (known)
        libssh2_free(session, known);
    return kept;
}

}  // namespace

void* SessionMemory::Allocate(size_t size)
{
    auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
    if (!block)
        return nullptr;
    block->prev = &ring_;
    block->next = ring_.next;
    block->size = size;
    block->number = next_++;
    ring_.next->prev = block;
    ring_.next = block;
    return block + 1;
}

void* SessionMemory::Reallocate(void* bytes, size_t size)
{
    if (!bytes)
        return Allocate(size);
    auto* moved = static_cast<Block*>(std::realloc(static_cast<Block*>(bytes) - 1, sizeof(Block) + size));
    if (!moved)
        return nullptr;
    moved->prev->next = moved;
    moved->next->prev = moved;
    moved->size = size;
    return moved + 1;
}

size_t SessionMemory::FreeSince(uint64_t mark, const std::function<bool(const unsigned char* bytes, size_t size)>& lost)
{
    size_t freed = 0;
    for (Block* block = ring_.next; block != &ring_;) {
        Block* next = block->next;
        if (block->number >= mark && lost(reinterpret_cast<const unsigned char*>(block + 1), block->size)) {
            Free(block + 1);
            ++freed;
        }
        block = next;
    }
    return freed;
}

void SessionMemory::Free(void* bytes)
{
    if (!bytes)
        return;
    Block* block = static_cast<Block*>(bytes) - 1;
    block->prev->next = block->next;
    block->next->prev = block->prev;
    std::free(block);
}

void SessionMemory::FreeAll()
{
    while (ring_.next != &ring_)
        Free(ring_.next + 1);
}

std::string SHA256Fingerprint(const unsigned char* digest, size_t length)
{
    std::string encoded(4 * ((length + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&encoded[0]), digest, int(length));
    encoded.resize(size_t(written));
    while (!encoded.empty() && encoded.back() == '=')
        encoded.pop_back();
    return "SHA256:" + encoded;
}

SFTPSession::SFTPSession(const std::atomic<bool>& interrupt, int timeoutSeconds)
    : interrupt_(interrupt), timeoutSeconds_(timeoutSeconds)
{
    StartLibrary();
}

SFTPSession::~SFTPSession()
{
    Close();
}

void* SFTPSession::AllocateFor(size_t size, void** abstract)
{
    return static_cast<SFTPSession*>(*abstract)->memory_.Allocate(size);
}

void SFTPSession::FreeFor(void* bytes, void** abstract)
{
    static_cast<SFTPSession*>(*abstract)->memory_.Free(bytes);
}

void* SFTPSession::ReallocateFor(void* bytes, size_t size, void** abstract)
{
    return static_cast<SFTPSession*>(*abstract)->memory_.Reallocate(bytes, size);
}

// libssh2 calls this once per keyboard-interactive round and frees the answers with the session's
// memory calls.
void SFTPSession::AnswerPrompts(const char*, int, const char* instruction, int instructionLength, int count,
                                const LIBSSH2_USERAUTH_KBDINT_PROMPT* prompts,
                                LIBSSH2_USERAUTH_KBDINT_RESPONSE* responses, void** abstract)
{
    SFTPSession& session = *static_cast<SFTPSession*>(*abstract);
    const SFTPLogOn* logOn = session.logOn_;
    const std::string instructionText(instruction ? instruction : "", instruction ? size_t(instructionLength) : 0);
    for (int i = 0; i < count; ++i) {
        std::string answer;
        if (logOn && logOn->answerPrompt) {
            const std::string prompt(reinterpret_cast<const char*>(prompts[i].text), prompts[i].length);
            answer = logOn->answerPrompt(instructionText, prompt, prompts[i].echo != 0);
        }
        responses[i].text = static_cast<char*>(session.memory_.Allocate(answer.size() + 1));
        if (!responses[i].text) {
            responses[i].length = 0;
            continue;
        }
        std::memcpy(responses[i].text, answer.data(), answer.size());
        responses[i].text[answer.size()] = '\0';
        responses[i].length = static_cast<unsigned int>(answer.size());
    }
}

std::chrono::steady_clock::time_point SFTPSession::Deadline() const
{
    if (timeoutSeconds_ <= 0)
        return std::chrono::steady_clock::time_point::max();
    return std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds_);
}

int SFTPSession::Open(const SFTPLogOn& logOn)
{
    Close();
    int result = Connect(logOn.host, logOn.port);
    if (result != 0)
        return result;
    // The prompt callback finds the log-on through this object while this call runs.
    logOn_ = &logOn;
    session_ = libssh2_session_init_ex(&AllocateFor, &FreeFor, &ReallocateFor, this);
    if (!session_) {
        Close();
        return IPWORKS_ERR_OUT_OF_MEMORY;
    }
    libssh2_session_set_blocking(session_, 0);
    const std::string ciphers = SupportedOnly(session_, logOn.ciphers);
    if (!logOn.ciphers.empty() &&
        (ciphers.empty() || libssh2_session_method_pref(session_, LIBSSH2_METHOD_CRYPT_CS, ciphers.c_str()) != 0 ||
         libssh2_session_method_pref(session_, LIBSSH2_METHOD_CRYPT_SC, ciphers.c_str()) != 0)) {
        Close();
        return IPWORKS_SFTP_ERR_SSH;
    }
    int failure = 0;
    if (RetryInt([&] { return libssh2_session_handshake(session_, socket_); }, failure) != 0) {
        result = failure ? failure : IPWORKS_SFTP_ERR_SSH;
        Close();
        return result;
    }
    size_t keyLength = 0;
    int keyType = 0;
    const char* key = libssh2_session_hostkey(session_, &keyLength, &keyType);
    const char* digest = libssh2_hostkey_hash(session_, LIBSSH2_HOSTKEY_HASH_SHA256);
    if (!key || !digest ||
        !logOn.checkHostKey(std::string(key, keyLength),
                            SHA256Fingerprint(reinterpret_cast<const unsigned char*>(digest), 32),
                            AlgorithmName(keyType))) {
        Close();
        return IPWORKS_SFTP_ERR_HOST_KEY_REFUSED;
    }
    result = Authenticate(logOn);
    if (result == 0) {
        sftp_ = static_cast<LIBSSH2_SFTP*>(
            RetryPointer([&] { return static_cast<void*>(libssh2_sftp_init(session_)); }, failure));
        if (!sftp_)
            result = failure ? failure : IPWORKS_SFTP_ERR_VERSION;
    }
    logOn_ = nullptr;
    if (result != 0)
        Close();
    return result;
}

int SFTPSession::Connect(const std::string& host, int port)
{
    // The connecting socket is the session's, which the waits poll.
    int fd = -1;
    return ConnectTcp(
        host, port, [this](int) { return Wait(Deadline(), true); }, [this](int socket) { socket_ = socket; }, fd);
}

int SFTPSession::Authenticate(const SFTPLogOn& logOn)
{
    const unsigned userLength = unsigned(logOn.user.size());
    int failure = 0;
    char* methods = static_cast<char*>(RetryPointer(
        [&] { return static_cast<void*>(libssh2_userauth_list(session_, logOn.user.c_str(), userLength)); }, failure));
    if (failure)
        return failure;
    if (libssh2_userauth_authenticated(session_))
        return 0;
    std::function<int()> step;
    if (logOn.authMode == 3 && MethodListed(methods, "publickey")) {
        if (logOn.keyType == IPWORKS_SFTP_KEY_PEM_FILE)
            step = [&] {
                return libssh2_userauth_publickey_fromfile_ex(session_, logOn.user.c_str(), userLength, nullptr,
                                                              logOn.keyStore.c_str(), logOn.keyPassword.c_str());
            };
        else if (logOn.keyType == IPWORKS_SFTP_KEY_PEM_BLOB)
            step = [&] {
                return libssh2_userauth_publickey_frommemory(session_, logOn.user.c_str(), userLength, nullptr, 0,
                                                             logOn.keyStore.data(), logOn.keyStore.size(),
                                                             logOn.keyPassword.c_str());
            };
    } else if (logOn.authMode == 2 && MethodListed(methods, "password")) {
        step = [&] {
            return libssh2_userauth_password_ex(session_, logOn.user.c_str(), userLength, logOn.password.c_str(),
                                                unsigned(logOn.password.size()), nullptr);
        };
    } else if (MethodListed(methods, "keyboard-interactive")) {
        step = [&] {
            return libssh2_userauth_keyboard_interactive_ex(session_, logOn.user.c_str(), userLength, &AnswerPrompts);
        };
    }
    if (!step)
        return IPWORKS_SFTP_ERR_AUTHENTICATION;
    if (RetryInt(step, failure) != 0 || !libssh2_userauth_authenticated(session_))
        return failure ? failure : IPWORKS_SFTP_ERR_AUTHENTICATION;
    return 0;
}

void SFTPSession::Close()
{
    const int savedTimeout = timeoutSeconds_;
    timeoutSeconds_ = kCloseSeconds;
    int failure = 0;
    if (sftp_)
        RetryInt([&] { return libssh2_sftp_shutdown(sftp_); }, failure, false);
    sftp_ = nullptr;
    if (session_) {
        if (socket_ >= 0 && failure == 0)
            RetryInt([&] { return libssh2_session_disconnect(session_, "Log-off"); }, failure, false);
        libssh2_session_free(session_);
    }
    session_ = nullptr;
    memory_.FreeAll();
    logOn_ = nullptr;
    if (socket_ >= 0)
        PosixIO::CloseDescriptor(socket_);
    socket_ = -1;
    timeoutSeconds_ = savedTimeout;
}

int SFTPSession::Wait(std::chrono::steady_clock::time_point deadline, bool interruptible)
{
    for (;;) {
        if (interruptible && interrupt_.load())
            return IPWORKS_ERR_INTERRUPTED;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return IPWORKS_ERR_TIMEOUT;
        short events = POLLOUT;
        if (session_) {
            const int directions = libssh2_session_block_directions(session_);
            events = short(((directions & LIBSSH2_SESSION_BLOCK_INBOUND) ? POLLIN : 0) |
                           ((directions & LIBSSH2_SESSION_BLOCK_OUTBOUND) ? POLLOUT : 0));
            if (events == 0)
                return 0;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        pollfd waiting{socket_, events, 0};
        const int ready = poll(&waiting, 1, int(std::min<long long>(left, kWaitSliceMs)));
        if (ready > 0)
            return 0;
        if (ready < 0 && errno != EINTR)
            return ResultOfSocketErrno(errno, IPWORKS_ERR_CONNECTION_DROPPED);
    }
}

int SFTPSession::RetryInt(const std::function<int()>& step, int& failure, bool interruptible)
{
    failure = 0;
    const auto deadline = Deadline();
    for (;;) {
        const int result = step();
        if (result != LIBSSH2_ERROR_EAGAIN)
            return result;
        failure = Wait(deadline, interruptible);
        if (failure != 0) {
            if (session_ && sftp_ && interruptible)
                Close();
            return LIBSSH2_ERROR_EAGAIN;
        }
    }
}

void* SFTPSession::RetryPointer(const std::function<void*()>& step, int& failure, bool interruptible)
{
    failure = 0;
    const auto deadline = Deadline();
    for (;;) {
        void* result = step();
        if (result || libssh2_session_last_errno(session_) != LIBSSH2_ERROR_EAGAIN)
            return result;
        failure = Wait(deadline, interruptible);
        if (failure != 0) {
            if (sftp_ && interruptible)
                Close();
            return nullptr;
        }
    }
}

// A read reply as libssh2 keeps it: the packet's type (SSH_FXP_DATA), its request id and the length
// of the data that fills the rest of the block.
size_t SFTPSession::FreeLostReadReplies(uint64_t mark)
{
    constexpr unsigned char kDataReply = 103;
    constexpr size_t kHead = 9;
    return memory_.FreeSince(mark, [](const unsigned char* bytes, size_t size) {
        if (size < kHead || bytes[0] != kDataReply)
            return false;
        const uint32_t length =
            uint32_t(bytes[5]) << 24 | uint32_t(bytes[6]) << 16 | uint32_t(bytes[7]) << 8 | uint32_t(bytes[8]);
        return length == size - kHead;
    });
}

bool SFTPSession::LastErrorSays(const char* text) const
{
    char* message = nullptr;
    int length = 0;
    if (!session_ || libssh2_session_last_error(session_, &message, &length, 0) == 0 || !message)
        return false;
    return std::strlen(text) == size_t(length) && std::memcmp(message, text, size_t(length)) == 0;
}

int SFTPSession::LastResult()
{
    if (!session_)
        return IPWORKS_SFTP_ERR_NOT_CONNECTED;
    const int error = libssh2_session_last_errno(session_);
    if (error == LIBSSH2_ERROR_SFTP_PROTOCOL && sftp_) {
        const unsigned long status = libssh2_sftp_last_error(sftp_);
        return status == LIBSSH2_FX_NO_SUCH_FILE || status == LIBSSH2_FX_NO_SUCH_PATH ? IPWORKS_SFTP_ERR_NO_SUCH_PATH
                                                                                      : IPWORKS_SFTP_ERR_COMMAND;
    }
    if (error == LIBSSH2_ERROR_SOCKET_SEND || error == LIBSSH2_ERROR_SOCKET_RECV ||
        error == LIBSSH2_ERROR_SOCKET_DISCONNECT || error == LIBSSH2_ERROR_CHANNEL_CLOSED ||
        error == LIBSSH2_ERROR_CHANNEL_EOF_SENT) {
        Close();
        return IPWORKS_ERR_CONNECTION_DROPPED;
    }
    if (error == LIBSSH2_ERROR_TIMEOUT)
        return IPWORKS_ERR_TIMEOUT;
    return IPWORKS_SFTP_ERR_BAD_RESPONSE;
}

}  // namespace ipworks
