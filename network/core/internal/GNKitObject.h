#pragma once

#include <cstddef>
#include <cstdint>

#include "base/core/GBuffer.h"
#include "network/core/GNException.h"
#include "network/core/internal/GNMessageIds.h"
#include "compat/ipworks/IPWorksCommon.h"

// The calls of one kind of network component, by which GNKitObject reaches its component.
template <class Handle>
struct GNKitCalls {
    Handle* (*create)(IPWorksEventSink sink, void* context);
    int (*destroy)(Handle* component);
    int (*set)(Handle* component, int property, int index, const void* value, int length);
    void* (*get)(Handle* component, int property, int index, int* length, int64_t* value64);
    int (*run)(Handle* component, int method, int paramCount, void* params[], int paramLengths[]);
    const char* (*lastError)(Handle* component);
    int (*lastErrorCode)(Handle* component);
};

// One component object with typed property access; the kit classes of the components build on it.
template <class Handle>
class GNKitObject {
public:
    GNKitObject(const GNKitObject&) = delete;
    GNKitObject& operator=(const GNKitObject&) = delete;
    virtual ~GNKitObject() { calls_.destroy(handle_); }

    int SetInt(int property, int value, int index = 0)
    {
        return calls_.set(handle_, property, index, IPWorksIntValue(value), 0);
    }
    int SetText(int property, const char* text, int index = 0)  // zero-terminated UTF-8
    {
        return calls_.set(handle_, property, index, text ? text : "", 0);
    }
    // A text handed with its length, so that it reaches the component whole, NUL bytes included:
    // the component then refuses a value it cannot send whole instead of sending it cut.
    int SetText(int property, const GBuffer& text, int index = 0)
    {
        return calls_.set(handle_, property, index, text.GetCString(), text.GetLength());
    }
    int SetBytes(int property, const void* bytes, int length)
    {
        return calls_.set(handle_, property, 0, bytes, length);
    }
    int SetInt64(int property, int64_t value) { return calls_.set(handle_, property, 0, &value, 0); }
    int GetInt(int property, int index = 0)
    {
        return IPWorksIntOf(calls_.get(handle_, property, index, nullptr, nullptr));
    }
    const char* GetText(int property, int index = 0)  // valid until the next call; never null
    {
        const char* text = static_cast<const char*>(calls_.get(handle_, property, index, nullptr, nullptr));
        return text ? text : "";
    }
    const char* GetBytes(int property, int index, int32_t& length)  // null with length 0 when none
    {
        int count = 0;
        const char* bytes = static_cast<const char*>(calls_.get(handle_, property, index, &count, nullptr));
        length = bytes && count > 0 ? count : 0;
        return bytes;
    }
    const char* GetBytes(int property, int32_t& length) { return GetBytes(property, 0, length); }
    int64_t GetInt64(int property, int64_t none = 0)  // `none` when the component gives no value
    {
        int64_t value = none;
        calls_.get(handle_, property, 0, nullptr, &value);
        return value;
    }
    // One text parameter handed whole, with its length.
    int Do(int method, const GBuffer& parameter) { return Do(method, parameter.GetCString(), parameter.GetLength()); }
    // One parameter with its length (0 for a zero-terminated text), or none for null.
    int Do(int method, const void* parameter = nullptr, int length = 0)
    {
        if (!parameter)
            return calls_.run(handle_, method, 0, nullptr, nullptr);
        void* params[1] = {const_cast<void*>(parameter)};
        int lengths[1] = {length};
        return calls_.run(handle_, method, 1, params, lengths);
    }
    // Several parameters, each with its length (0 for a zero-terminated text).
    int DoWith(int method, int count, const void* const params[], const int lengths[])
    {
        void* passed[kMostParameters] = {};
        int passedLengths[kMostParameters] = {};
        if (count < 0 || count > kMostParameters)
            return IPWORKS_ERR_INVALID_VALUE;
        for (int i = 0; i < count; ++i) {
            passed[i] = const_cast<void*>(params[i]);
            passedLengths[i] = lengths[i];
        }
        return calls_.run(handle_, method, count, passed, passedLengths);
    }
    const char* GetLastError()
    {
        const char* text = calls_.lastError(handle_);
        return text ? text : "";
    }
    int GetLastErrorCode() { return calls_.lastErrorCode(handle_); }

protected:
    // Creates the component with the sink and the kit object (the most derived class's `this`).
    // Throws GNException kGNErrInternal when the component cannot be made.
    GNKitObject(const GNKitCalls<Handle>& calls, IPWorksEventSink sink, void* context)
        : calls_(calls), handle_(calls.create(sink, context))
    {
        if (!handle_)
            throw GNException(kGNErrInternal);
    }

private:
    static constexpr int kMostParameters = 4;
    const GNKitCalls<Handle>& calls_;
    Handle* handle_;
};

// One row of a kit class's event table: the event id and the call of its handler.
template <class Kit>
struct GNKitEventRoute {
    int id;
    int (*handler)(Kit& kit, void* params);
};

template <class Handler>
struct GNKitHandlerOf;
template <class Kit, class Record>
struct GNKitHandlerOf<int (Kit::*)(Record&)> {
    using KitType = Kit;
    using RecordType = Record;
};

// Calls the handler Fire with the event's record.
template <auto Fire>
int GNKitCall(typename GNKitHandlerOf<decltype(Fire)>::KitType& kit, void* params)
{
    return (kit.*Fire)(*static_cast<typename GNKitHandlerOf<decltype(Fire)>::RecordType*>(params));
}

// The body of a kit class's event sink: events above the extra base go to FireExtraEvent with the
// base taken off, the others to their row of the table; an event without a record or a row gives 0.
template <class Kit, size_t N>
int GNRouteKitEvent(void* context, int eventId, void* params, const GNKitEventRoute<Kit> (&routes)[N])
{
    Kit& kit = *static_cast<Kit*>(context);
    if (eventId > IPWORKS_EXTRA_EVENT_BASE)
        return kit.FireExtraEvent(eventId - IPWORKS_EXTRA_EVENT_BASE, params);
    if (!params)
        return 0;
    for (const GNKitEventRoute<Kit>& route : routes) {
        if (route.id == eventId)
            return route.handler(kit, params);
    }
    return 0;
}
