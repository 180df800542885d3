// Implements the component base (last error, event firing) and the dispatch from the calls of every
// component kind to the component object behind a handle.
#include "compat/ipworks/IPWorksComponent.h"

#include "compat/ipworks/internal/IPWorksResults.h"

#include <array>
#include <mutex>
#include <new>

namespace ipworks {

std::unique_ptr<Component> CreateHTTPComponent(IPWorksEventSink sink, void* context);
std::unique_ptr<Component> CreateUDPPortComponent(IPWorksEventSink sink, void* context);
std::unique_ptr<Component> CreatePingComponent(IPWorksEventSink sink, void* context);
std::unique_ptr<Component> CreateFTPComponent(IPWorksEventSink sink, void* context);
std::unique_ptr<Component> CreateLDAPComponent(IPWorksEventSink sink, void* context);
std::unique_ptr<Component> CreateHTMLMailerComponent(IPWorksEventSink sink, void* context);
std::unique_ptr<Component> CreateSFTPComponent(IPWorksEventSink sink, void* context);
std::unique_ptr<Component> CreateWebUploadComponent(IPWorksEventSink sink, void* context);

namespace {

using RealFactory = std::unique_ptr<Component> (*)(IPWorksEventSink, void*);

// The real maker of each kind, in the order of Kind.
constexpr std::array<RealFactory, static_cast<size_t>(Kind::Count)> kRealFactories = {
    &CreateHTTPComponent, &CreateUDPPortComponent,    &CreatePingComponent, &CreateFTPComponent,
    &CreateLDAPComponent, &CreateHTMLMailerComponent, &CreateSFTPComponent, &CreateWebUploadComponent,
};

std::mutex factoryMutex;
std::array<Factory, static_cast<size_t>(Kind::Count)> replacedFactories;

}  // namespace

Component::Component(IPWorksEventSink sink, void* context) : sink_(sink), context_(context)
{
}

Component::~Component() = default;

void Component::ClearError()
{
    lastError_.clear();
    lastErrorCode_ = 0;
}

int Component::Fail(int code, const std::string& text)
{
    lastErrorCode_ = code;
    lastError_ = text;
    return code;
}

int Component::FailBusy(int code)
{
    return Fail(code, TextOfResult(IPWORKS_ERR_BUSY));
}

int Component::Fire(int eventId, void* params)
{
    if (!sink_ || sinkException_)
        return 0;
    try {
        return sink_(context_, eventId, params);
    } catch (...) {
        sinkException_ = std::current_exception();
        return 0;
    }
}

void Component::RethrowSinkException()
{
    if (!sinkException_)
        return;
    std::exception_ptr pending = sinkException_;
    sinkException_ = nullptr;
    std::rethrow_exception(pending);
}

Factory SetFactory(Kind kind, Factory factory)
{
    std::lock_guard<std::mutex> lock(factoryMutex);
    Factory previous = std::move(replacedFactories[static_cast<size_t>(kind)]);
    replacedFactories[static_cast<size_t>(kind)] = std::move(factory);
    return previous;
}

Component* Create(Kind kind, IPWorksEventSink sink, void* context)
{
    Factory factory;
    {
        std::lock_guard<std::mutex> lock(factoryMutex);
        factory = replacedFactories[static_cast<size_t>(kind)];
    }
    try {
        std::unique_ptr<Component> made =
            factory ? factory(sink, context) : kRealFactories[static_cast<size_t>(kind)](sink, context);
        return made.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int Destroy(Component* component)
{
    delete component;
    return 0;
}

int Set(Component* component, int property, int index, const void* value, int length)
{
    if (!component)
        return IPWORKS_ERR_INVALID_VALUE;
    component->ClearError();
    return component->Set(property, index, value, length);
}

void* Get(Component* component, int property, int index, int* length, int64_t* value64)
{
    if (!component)
        return nullptr;
    // Reading keeps the error of the method before it, so that a caller can still read it after
    // fetching the stored answer; a failing read replaces it.
    return component->Get(property, index, length, value64);
}

int Do(Component* component, int method, int paramCount, void* params[], int paramLengths[])
{
    if (!component)
        return IPWORKS_ERR_INVALID_VALUE;
    if (component->IsInterrupt(method))
        return component->Do(method, paramCount, params, paramLengths);
    component->ClearError();
    int result = component->Do(method, paramCount, params, paramLengths);
    component->RethrowSinkException();
    return result;
}

const char* LastError(const Component* component)
{
    return component ? component->LastError() : "";
}

int LastErrorCode(const Component* component)
{
    return component ? component->LastErrorCode() : 0;
}

}  // namespace ipworks
