#pragma once

#include <cstdint>

#include "GNException.h"
#include "IPWorksCommon.h"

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
    // Throws GNException 10111001 when the component cannot be made.
    GNKitObject(const GNKitCalls<Handle>& calls, IPWorksEventSink sink, void* context)
        : calls_(calls), handle_(calls.create(sink, context))
    {
        if (!handle_)
            throw GNException(10111001);
    }

private:
    static constexpr int kMostParameters = 4;
    const GNKitCalls<Handle>& calls_;
    Handle* handle_;
};
