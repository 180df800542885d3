// The base of every network component and the table of component kinds that the calls dispatch on.
#pragma once

#include "compat/ipworks/IPWorksCommon.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace ipworks {

// One row per component kind; a new kind adds a row, its header, its line in IPWorksKindCalls.cpp
// and its component class.
enum class Kind { HTTP, UDPPort, Ping, FTP, LDAP, HTMLMailer, SFTP, WebUpload, Count };

// One component object behind a handle. Subclasses implement the three calls; the base keeps the
// last error and fires events so that no exception of the sink unwinds through C code.
class Component {
public:
    Component(IPWorksEventSink sink, void* context);
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    virtual int Set(int property, int index, const void* value, int length) = 0;
    virtual void* Get(int property, int index, int* length, int64_t* value64) = 0;
    virtual int Do(int method, int paramCount, void* params[], int paramLengths[]) = 0;
    // The method that may be run from another thread while a method runs; it touches no error.
    virtual bool IsInterrupt(int method) const = 0;

    const char* LastError() const { return lastError_.c_str(); }
    int LastErrorCode() const { return lastErrorCode_; }
    void ClearError();
    // Throws the exception a sink raised during the last method, once.
    void RethrowSinkException();

protected:
    // Marks the component as running a method (or a property call that talks to the server) for
    // its scope; calls that come meanwhile fail with the busy result.
    class RunningScope {
    public:
        explicit RunningScope(Component& component) : component_(component) { component_.running_ = true; }
        ~RunningScope() { component_.running_ = false; }
        RunningScope(const RunningScope&) = delete;
        RunningScope& operator=(const RunningScope&) = delete;

    private:
        Component& component_;
    };
    bool IsRunning() const { return running_; }
    // Records the busy error (a method runs already) under the kind's code for it.
    int FailBusy(int code = IPWORKS_ERR_BUSY);

    // Records the error and returns its code.
    int Fail(int code, const std::string& text);
    // Calls the sink and returns its result. An exception it throws is kept (SinkFailed) and
    // later events are not raised.
    int Fire(int eventId, void* params);
    bool SinkFailed() const { return static_cast<bool>(sinkException_); }

private:
    IPWorksEventSink sink_;
    void* context_;
    std::string lastError_;
    int lastErrorCode_ = 0;
    std::exception_ptr sinkException_;
    bool running_ = false;
};

using Factory = std::function<std::unique_ptr<Component>(IPWorksEventSink, void*)>;

// Replaces the maker of one kind's components (the scripted fake does this) and returns the
// previous maker. An empty maker restores the real component.
Factory SetFactory(Kind kind, Factory factory);

// The generic forms of the calls; each kind's C calls forward to them.
Component* Create(Kind kind, IPWorksEventSink sink, void* context);
int Destroy(Component* component);
int Set(Component* component, int property, int index, const void* value, int length);
void* Get(Component* component, int property, int index, int* length, int64_t* value64);
int Do(Component* component, int method, int paramCount, void* params[], int paramLengths[]);
const char* LastError(const Component* component);
int LastErrorCode(const Component* component);

}  // namespace ipworks
