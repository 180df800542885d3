#pragma once

#include <cstdint>

#include "GNException.h"
#include "IPWorksCommon.h"

// One object of a network component kind behind its C calls, with typed property access. Calls is
// a traits type naming the kind's handle and calls (see UDPPort.h).
template <class Calls>
class GNKitObject {
public:
    using Handle = typename Calls::Handle;

    // Throws GNException 10111001 when the component cannot be made.
    GNKitObject(IPWorksEventSink sink, void* context) : handle_(Calls::Create(sink, context))
    {
        if (!handle_)
            throw GNException(kInternalError);
    }
    GNKitObject(const GNKitObject&) = delete;
    GNKitObject& operator=(const GNKitObject&) = delete;
    virtual ~GNKitObject() { Calls::Destroy(handle_); }

    int SetInt(int property, int value) { return Calls::Set(handle_, property, 0, IPWorksIntValue(value), 0); }
    int SetText(int property, const char* text) { return Calls::Set(handle_, property, 0, text ? text : "", 0); }
    int SetBytes(int property, const void* bytes, int length) { return Calls::Set(handle_, property, 0, bytes, length); }
    int SetInt64(int property, int64_t value) { return Calls::Set(handle_, property, 0, &value, 0); }
    int GetInt(int property) { return IPWorksIntOf(Calls::Get(handle_, property, 0, nullptr, nullptr)); }
    // Valid until the next call on the object; never null.
    const char* GetText(int property, int index = 0)
    {
        const char* text = static_cast<const char*>(Calls::Get(handle_, property, index, nullptr, nullptr));
        return text ? text : "";
    }
    // One parameter with its length (0 for a zero-terminated text), or none for null.
    int Do(int method, const void* parameter = nullptr, int length = 0)
    {
        if (!parameter)
            return Calls::Do(handle_, method, 0, nullptr, nullptr);
        void* params[1] = {const_cast<void*>(parameter)};
        int lengths[1] = {length};
        return Calls::Do(handle_, method, 1, params, lengths);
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
        return Calls::Do(handle_, method, count, passed, passedLengths);
    }
    const char* GetLastError()
    {
        const char* text = Calls::LastError(handle_);
        return text ? text : "";
    }

private:
    static constexpr int32_t kInternalError = 10111001;
    static constexpr int kMostParameters = 4;
    Handle* handle_;
};
