// A scripted fake of the network components for unit tests: while a Script lives, the components
// of its kind are fakes that return queued results, raise queued events and record every call.
#pragma once

#include "compat/ipworks/IPWorksComponent.h"
#include "compat/ipworks/internal/IPWorksProperties.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ipworks::fake {

// One event raised during a scripted call. The record handed to the sink is built from these
// fields by the event's id (HTTP: Connected, Error, Redirect, SSLServerAuthentication,
// StartTransfer, Transfer); any other id gets a null record.
struct Event {
    int id = 0;
    int code = 0;      // Connected status code, Error code, transfer direction
    std::string text;  // description, redirect location, certificate status
    std::string data;  // transfer data, certificate bytes
    std::string subject;
    std::string issuer;
    int accept = 0;  // the accept flag offered to the sink
    int percent = 0;
    // Values properties read from this event on (the attributes of one LDAP entry).
    std::map<std::pair<int, int>, PropertyValue> values;

    static Event Connected(int statusCode, const std::string& description = "");
    static Event Error(int code, const std::string& description);
    static Event Redirect(const std::string& location, int accept = 1);
    static Event SSLServerAuthentication(const std::string& certificate, const std::string& status,
                                         const std::string& subject = "", const std::string& issuer = "");
    static Event StartTransfer(int direction);
    static Event Transfer(int direction, const std::string& data, int percent = 0);
    static Event Other(int id);
    // Any event whose record is a code and a text (LDAP: Connected, ConnectionStatus, Error,
    // Result, SearchComplete; mail: Error, PITrail with the direction as code).
    static Event Coded(int id, int code, const std::string& text);
    // One LDAP entry with its attributes in order (a further value has an empty name).
    static Event LdapEntry(const std::string& dn, const std::vector<std::pair<std::string, std::string>>& attributes);
};

// What one call of a method does: the values properties read from the start of its events on,
// the events it raises in order, and its result and error text.
struct Step {
    int result = 0;
    std::string errorText;
    std::vector<Event> events;
    std::map<std::pair<int, int>, PropertyValue> values;  // (property, index) -> value
    bool waitsForInterrupt = false;

    Step& Returns(int code, const std::string& text = "");
    Step& Raises(const Event& event);
    Step& SetsText(int property, const std::string& value, int index = 0);
    Step& SetsNumber(int property, int64_t value, int index = 0);
    // The call blocks until the component's interrupt method runs (at most 10 s), then ends
    // with the interrupted result unless `Returns` chose another.
    Step& WaitsForInterrupt();

    // HTTP shortcuts: the status line (52); one more answer header (30, 31, 32); a body raised as
    // StartTransfer and Transfer from the server and kept as the stored answer (54).
    Step& Status(const std::string& line);
    Step& Header(const std::string& name, const std::string& value);
    Step& Body(const std::string& bytes);
};

// The sink's verdict on one raised event.
struct FiredEvent {
    int id = 0;
    int result = 0;  // what the sink returned
    int accept = 0;  // the accept flag after the sink (Redirect, SSLServerAuthentication)
};

// One property write, in call order.
struct SetRecord {
    int property = 0;
    int index = 0;
    PropertyValue value;
};

// One method call with the component's property values at the time of the call.
struct Call {
    int method = 0;
    std::vector<std::string> params;
    std::map<std::pair<int, int>, PropertyValue> properties;
    std::vector<FiredEvent> events;

    std::string Text(int property, int index = 0) const;  // "" when never set
    int64_t Number(int property, int index = 0) const;    // 0 when never set
    bool Has(int property, int index = 0) const;
};

class Script {
public:
    explicit Script(Kind kind = Kind::HTTP);
    ~Script();
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    // The next call of `method` runs `step`; a call with nothing queued returns 0 and does nothing.
    Script& Queue(int method, const Step& step);

    std::vector<Call> Calls() const;
    std::vector<Call> CallsOf(int method) const;
    std::vector<SetRecord> Sets() const;
    int Created() const;
    int Destroyed() const;
    int Interrupts() const;
    // Calls that wait for an interrupt now: an interrupt from here on ends them.
    int Waiting() const;

    struct State;

private:
    Kind kind_;
    std::shared_ptr<State> state_;
    Factory previous_;
};

}  // namespace ipworks::fake
