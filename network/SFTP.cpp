// Implements the SFTP component class: creation and destruction of the component, the event sink
// that routes each event to its handler, and the typed property calls.
#include "SFTP.h"

#include "GNException.h"

namespace {

constexpr int32_t kInternalError = 10111001;

}  // namespace

SFTP::SFTP() : handle_(IPWorksSSH_SFTP_Create(&SFTP::EventSink, this))
{
    if (!handle_)
        throw GNException(kInternalError);
}

SFTP::~SFTP()
{
    IPWorksSSH_SFTP_Destroy(handle_);
}

int SFTP::EventSink(void* context, int eventId, void* params)
{
    SFTP& component = *static_cast<SFTP*>(context);
    if (eventId > IPWORKS_EXTRA_EVENT_BASE)
        return component.FireExtraEvent(eventId - IPWORKS_EXTRA_EVENT_BASE, params);
    if (!params)
        return 0;
    switch (eventId) {
    case IPWORKS_SFTP_EVENT_DIR_LIST:
        return component.FireDirList(*static_cast<IPWorksSFTPDirListEvent*>(params));
    case IPWORKS_SFTP_EVENT_AUTHENTICATION_PROMPT:
        return component.FireAuthenticationPrompt(*static_cast<IPWorksSFTPAuthenticationPromptEvent*>(params));
    case IPWORKS_SFTP_EVENT_SERVER_AUTHENTICATION:
        return component.FireSSHServerAuthentication(*static_cast<IPWorksSFTPServerAuthenticationEvent*>(params));
    case IPWORKS_SFTP_EVENT_TRANSFER:
        return component.FireTransfer(*static_cast<IPWorksSFTPTransferEvent*>(params));
    default:
        return 0;
    }
}

int SFTP::FireDirList(IPWorksSFTPDirListEvent&) { return 0; }
int SFTP::FireAuthenticationPrompt(IPWorksSFTPAuthenticationPromptEvent&) { return 0; }
int SFTP::FireSSHServerAuthentication(IPWorksSFTPServerAuthenticationEvent&) { return 0; }
int SFTP::FireTransfer(IPWorksSFTPTransferEvent&) { return 0; }
int SFTP::FireExtraEvent(int, void*) { return 0; }

int SFTP::SetInt(int property, int value)
{
    return IPWorksSSH_SFTP_Set(handle_, property, 0, IPWorksIntValue(value), 0);
}

int SFTP::SetInt64(int property, int64_t value)
{
    return IPWorksSSH_SFTP_Set(handle_, property, 0, &value, 0);
}

int SFTP::SetText(int property, const char* text)
{
    return IPWorksSSH_SFTP_Set(handle_, property, 0, text ? text : "", 0);
}

int SFTP::SetBytes(int property, const void* bytes, int length)
{
    return IPWorksSSH_SFTP_Set(handle_, property, 0, bytes, length);
}

int SFTP::GetInt(int property)
{
    return IPWorksIntOf(IPWorksSSH_SFTP_Get(handle_, property, 0, nullptr, nullptr));
}

int64_t SFTP::GetInt64(int property)
{
    int64_t value = 0;
    IPWorksSSH_SFTP_Get(handle_, property, 0, nullptr, &value);
    return value;
}

const char* SFTP::GetText(int property)
{
    const char* text = static_cast<const char*>(IPWorksSSH_SFTP_Get(handle_, property, 0, nullptr, nullptr));
    return text ? text : "";
}

int SFTP::GetLastErrorCode()
{
    return IPWorksSSH_SFTP_GetLastErrorCode(handle_);
}

int SFTP::Do(int method, const char* parameter)
{
    if (!parameter)
        return IPWorksSSH_SFTP_Do(handle_, method, 0, nullptr, nullptr);
    void* params[1] = {const_cast<char*>(parameter)};
    int lengths[1] = {0};
    return IPWorksSSH_SFTP_Do(handle_, method, 1, params, lengths);
}

int SFTP::DoLogOn(const char* host, int port)
{
    void* params[2] = {const_cast<char*>(host ? host : ""), const_cast<void*>(IPWorksIntValue(port))};
    int lengths[2] = {0, 0};
    return IPWorksSSH_SFTP_Do(handle_, IPWORKS_SFTP_METHOD_LOG_ON, 2, params, lengths);
}
