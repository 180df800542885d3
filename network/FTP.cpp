// Implements the FTP component class: creation and destruction of the component, the event sink
// that routes each event to its handler, and the typed property calls.
#include "FTP.h"

#include "GNException.h"

namespace {

constexpr int32_t kInternalError = 10111001;

}  // namespace

FTP::FTP() : handle_(IPWorks_FTP_Create(&FTP::EventSink, this))
{
    if (!handle_)
        throw GNException(kInternalError);
}

FTP::~FTP()
{
    IPWorks_FTP_Destroy(handle_);
}

int FTP::EventSink(void* context, int eventId, void* params)
{
    FTP& component = *static_cast<FTP*>(context);
    if (eventId > IPWORKS_EXTRA_EVENT_BASE)
        return component.FireExtraEvent(eventId - IPWORKS_EXTRA_EVENT_BASE, params);
    if (!params)
        return 0;
    switch (eventId) {
    case IPWORKS_FTP_EVENT_DIR_LIST:
        return component.FireDirList(*static_cast<IPWorksFTPDirListEvent*>(params));
    case IPWORKS_FTP_EVENT_PI_TRAIL:
        return component.FirePITrail(*static_cast<IPWorksFTPPITrailEvent*>(params));
    case IPWORKS_FTP_EVENT_TRANSFER:
        return component.FireTransfer(*static_cast<IPWorksFTPTransferEvent*>(params));
    default:
        return 0;
    }
}

int FTP::FireDirList(IPWorksFTPDirListEvent&) { return 0; }
int FTP::FirePITrail(IPWorksFTPPITrailEvent&) { return 0; }
int FTP::FireTransfer(IPWorksFTPTransferEvent&) { return 0; }
int FTP::FireExtraEvent(int, void*) { return 0; }

int FTP::SetInt(int property, int value)
{
    return IPWorks_FTP_Set(handle_, property, 0, IPWorksIntValue(value), 0);
}

int FTP::SetText(int property, const char* text)
{
    return IPWorks_FTP_Set(handle_, property, 0, text ? text : "", 0);
}

int FTP::GetInt(int property)
{
    return IPWorksIntOf(IPWorks_FTP_Get(handle_, property, 0, nullptr, nullptr));
}

int64_t FTP::GetInt64(int property)
{
    int64_t value = -1;
    IPWorks_FTP_Get(handle_, property, 0, nullptr, &value);
    return value;
}

const char* FTP::GetText(int property)
{
    const char* text = static_cast<const char*>(IPWorks_FTP_Get(handle_, property, 0, nullptr, nullptr));
    return text ? text : "";
}

int FTP::Do(int method, const char* parameter)
{
    if (!parameter)
        return IPWorks_FTP_Do(handle_, method, 0, nullptr, nullptr);
    void* params[1] = {const_cast<char*>(parameter)};
    int lengths[1] = {0};
    return IPWorks_FTP_Do(handle_, method, 1, params, lengths);
}

const char* FTP::GetLastError()
{
    return IPWorks_FTP_GetLastError(handle_);
}
