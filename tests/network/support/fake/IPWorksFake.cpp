// Implements the scripted fake components: queued steps per method, events built into the
// records of the real component, and a log of every property write and method call.
#include "tests/network/support/fake/IPWorksFake.h"

#include "compat/ipworks/IPWorksFTP.h"
#include "compat/ipworks/IPWorksHTMLMailer.h"
#include "compat/ipworks/IPWorksHTTP.h"
#include "compat/ipworks/IPWorksLDAP.h"
#include "compat/ipworks/IPWorksSFTP.h"
#include "compat/ipworks/IPWorksWebUpload.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <type_traits>

namespace ipworks::fake {

struct Script::State {
    mutable std::mutex mutex;
    std::condition_variable interrupted;
    std::map<int, std::deque<Step>> queued;
    std::vector<Call> calls;
    std::vector<SetRecord> sets;
    int created = 0;
    int destroyed = 0;
    int interrupts = 0;
    int waiting = 0;  // calls whose step waits for an interrupt now
};

namespace {

constexpr auto kInterruptWait = std::chrono::seconds(10);

// What the fake needs to know of each kind's methods.
struct KindTraits {
    Kind kind;
    int interruptMethod;
};
constexpr KindTraits kKindTraits[] = {
    {Kind::HTTP, IPWORKS_HTTP_METHOD_INTERRUPT}, {Kind::FTP, IPWORKS_FTP_METHOD_INTERRUPT},
    {Kind::LDAP, IPWORKS_LDAP_METHOD_INTERRUPT}, {Kind::HTMLMailer, -1},
    {Kind::SFTP, IPWORKS_SFTP_METHOD_INTERRUPT}, {Kind::WebUpload, IPWORKS_WEBUPLOAD_METHOD_INTERRUPT},
};

int InterruptMethodOf(Kind kind)
{
    for (const KindTraits& traits : kKindTraits)
        if (traits.kind == kind)
            return traits.interruptMethod;
    return -1;
}

PropertyValue TextValue(const std::string& text)
{
    PropertyValue value;
    value.form = ValueForm::Bytes;
    value.bytes = text;
    return value;
}

using Fire = std::function<int(int, void*)>;

// Lets the sink see the event's record and reads the accept flag back where the record has one.
template <class Record>
FiredEvent Offer(const Event& event, Record record, const Fire& fire)
{
    FiredEvent fired;
    fired.id = event.id;
    fired.result = fire(event.id, &record);
    if constexpr (std::is_same_v<Record, IPWorksSSLServerAuthenticationEvent> ||
                  std::is_same_v<Record, IPWorksHTTPRedirectEvent>)
        fired.accept = record.accept;
    return fired;
}

FiredEvent OfferNoRecord(const Event& event, const Fire& fire)
{
    FiredEvent fired;
    fired.id = event.id;
    fired.result = fire(event.id, nullptr);
    return fired;
}

const unsigned char* DataOf(const Event& event)
{
    return reinterpret_cast<const unsigned char*>(event.data.data());
}

// The records several kinds share.
IPWorksErrorEvent ErrorRecord(const Event& event)
{
    return {event.code, event.text.c_str()};
}

IPWorksSSLServerAuthenticationEvent CertificateRecord(const Event& event)
{
    return {DataOf(event),      event.subject.c_str(), event.issuer.c_str(),
            event.text.c_str(), event.accept,          static_cast<int>(event.data.size())};
}

FiredEvent FireHTTPEvent(const Event& event, const Fire& fire)
{
    const int length = static_cast<int>(event.data.size());
    switch (event.id) {
    case IPWORKS_HTTP_EVENT_CONNECTED:
        return Offer(event, IPWorksHTTPConnectedEvent{event.code, event.text.c_str()}, fire);
    case IPWORKS_HTTP_EVENT_ERROR:
        return Offer(event, ErrorRecord(event), fire);
    case IPWORKS_HTTP_EVENT_REDIRECT:
        return Offer(event, IPWorksHTTPRedirectEvent{event.text.c_str(), event.accept}, fire);
    case IPWORKS_HTTP_EVENT_SSL_SERVER_AUTHENTICATION:
        return Offer(event, CertificateRecord(event), fire);
    case IPWORKS_HTTP_EVENT_START_TRANSFER:
        return Offer(event, IPWorksHTTPStartTransferEvent{event.code}, fire);
    case IPWORKS_HTTP_EVENT_TRANSFER:
        return Offer(event, IPWorksHTTPTransferEvent{event.code, length, event.percent, DataOf(event), length}, fire);
    default:
        return OfferNoRecord(event, fire);
    }
}

FiredEvent FireLDAPEvent(const Event& event, const Fire& fire)
{
    switch (event.id) {
    case IPWORKS_LDAP_EVENT_CONNECTED:
        return Offer(event, IPWorksLDAPConnectedEvent{event.code, event.text.c_str()}, fire);
    case IPWORKS_LDAP_EVENT_CONNECTION_STATUS:
        return Offer(event, IPWorksLDAPConnectionStatusEvent{"", event.code, event.text.c_str()}, fire);
    case IPWORKS_LDAP_EVENT_ERROR:
        return Offer(event, ErrorRecord(event), fire);
    case IPWORKS_LDAP_EVENT_RESULT:
    case IPWORKS_LDAP_EVENT_SEARCH_COMPLETE:
        return Offer(event, IPWorksLDAPResultEvent{0, "", event.code, event.text.c_str()}, fire);
    case IPWORKS_LDAP_EVENT_SEARCH_RESULT:
        return Offer(event, IPWorksLDAPSearchResultEvent{0, event.text.c_str()}, fire);
    default:
        return OfferNoRecord(event, fire);
    }
}

FiredEvent FireMailerEvent(const Event& event, const Fire& fire)
{
    switch (event.id) {
    case IPWORKS_MAILER_EVENT_ERROR:
        return Offer(event, ErrorRecord(event), fire);
    case IPWORKS_MAILER_EVENT_PI_TRAIL:
        return Offer(event, IPWorksMailerPITrailEvent{event.code, event.text.c_str()}, fire);
    case IPWORKS_MAILER_EVENT_SSL_SERVER_AUTHENTICATION:
        return Offer(event, CertificateRecord(event), fire);
    case IPWORKS_MAILER_EVENT_TRANSFER:
        return Offer(event,
                     IPWorksMailerTransferEvent{event.code, static_cast<int64_t>(event.data.size()), event.percent},
                     fire);
    default:
        return OfferNoRecord(event, fire);
    }
}

using EventFirer = FiredEvent (*)(const Event&, const Fire&);

struct KindEvents {
    Kind kind;
    EventFirer fire;
};
const KindEvents kKindEvents[] = {
    {Kind::HTTP, &FireHTTPEvent},
    {Kind::LDAP, &FireLDAPEvent},
    {Kind::HTMLMailer, &FireMailerEvent},
};

class FakeComponent final : public Component {
public:
    FakeComponent(Kind kind, std::shared_ptr<Script::State> state, IPWorksEventSink sink, void* context)
        : Component(sink, context), kind_(kind), state_(std::move(state))
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        ++state_->created;
    }

    ~FakeComponent() override
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        ++state_->destroyed;
    }

    int Set(int property, int index, const void* value, int length) override
    {
        ValueForm form = FormOfProperty(kind_, property);
        if (form == ValueForm::Unknown)
            return Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown property");
        PropertyValue held = ReadSetValue(form, value, length);
        std::lock_guard<std::mutex> lock(state_->mutex);
        properties_[{property, index}] = held;
        state_->sets.push_back({property, index, held});
        return 0;
    }

    void* Get(int property, int index, int* length, int64_t* value64) override
    {
        ValueForm form = FormOfProperty(kind_, property);
        if (form == ValueForm::Unknown) {
            Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown property");
            return nullptr;
        }
        auto found = properties_.find({property, index});
        returned_ = found != properties_.end() ? found->second : PropertyValue{};
        returned_.form = form;
        return ReturnGetValue(returned_, length, value64);
    }

    int Do(int method, int paramCount, void* params[], int paramLengths[]) override
    {
        if (method == InterruptMethodOf(kind_)) {
            std::lock_guard<std::mutex> lock(state_->mutex);
            ++state_->interrupts;
            state_->interrupted.notify_all();
            return 0;
        }
        Call call = RecordCall(method, paramCount, params, paramLengths);
        Step step = TakeStep(method);
        if (step.waitsForInterrupt && !WaitForInterrupt() && step.result == 0)
            step.result = IPWORKS_ERR_TIMEOUT;
        // The answer's values are readable from inside the events, as with the real component.
        for (const auto& [key, value] : step.values)
            properties_[key] = value;
        for (const Event& event : step.events) {
            if (SinkFailed())
                break;
            call.events.push_back(Raise(event));
        }
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->calls.push_back(call);
        }
        return Fail(step.result, step.errorText.empty() && step.result ? "Scripted failure" : step.errorText);
    }

    bool IsInterrupt(int method) const override { return method == InterruptMethodOf(kind_); }

private:
    Call RecordCall(int method, int paramCount, void* params[], int paramLengths[])
    {
        Call call;
        call.method = method;
        for (int i = 0; i < paramCount && params; ++i) {
            const char* param = static_cast<const char*>(params[i]);
            int length = paramLengths ? paramLengths[i] : 0;
            if (!param)
                call.params.emplace_back();
            else if (length > 0)
                call.params.emplace_back(param, static_cast<size_t>(length));
            else
                call.params.emplace_back(param);
        }
        std::lock_guard<std::mutex> lock(state_->mutex);
        call.properties = properties_;
        return call;
    }

    Step TakeStep(int method)
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        std::deque<Step>& queue = state_->queued[method];
        if (queue.empty())
            return Step{};
        Step step = queue.front();
        queue.pop_front();
        interruptsAtStart_ = state_->interrupts;
        if (step.waitsForInterrupt)
            ++state_->waiting;
        return step;
    }

    // True when interrupted; a step that waits ends as interrupted unless it chose a result.
    bool WaitForInterrupt()
    {
        std::unique_lock<std::mutex> lock(state_->mutex);
        int seen = interruptsAtStart_;
        const bool interrupted =
            state_->interrupted.wait_for(lock, kInterruptWait, [&] { return state_->interrupts > seen; });
        --state_->waiting;
        return interrupted;
    }

    FiredEvent Raise(const Event& event)
    {
        auto fire = [this](int id, void* record) { return Fire(id, record); };
        for (const auto& [key, value] : event.values)
            properties_[key] = value;
        for (const KindEvents& row : kKindEvents)
            if (row.kind == kind_)
                return row.fire(event, fire);
        return FireHTTPEvent(event, fire);
    }

    Kind kind_;
    std::shared_ptr<Script::State> state_;
    std::map<std::pair<int, int>, PropertyValue> properties_;
    PropertyValue returned_;
    int interruptsAtStart_ = 0;
};

}  // namespace

Event Event::Connected(int statusCode, const std::string& description)
{
    Event event;
    event.id = IPWORKS_HTTP_EVENT_CONNECTED;
    event.code = statusCode;
    event.text = description;
    return event;
}

Event Event::Error(int code, const std::string& description)
{
    Event event;
    event.id = IPWORKS_HTTP_EVENT_ERROR;
    event.code = code;
    event.text = description;
    return event;
}

Event Event::Redirect(const std::string& location, int accept)
{
    Event event;
    event.id = IPWORKS_HTTP_EVENT_REDIRECT;
    event.text = location;
    event.accept = accept;
    return event;
}

Event Event::SSLServerAuthentication(const std::string& certificate, const std::string& status,
                                     const std::string& subject, const std::string& issuer)
{
    Event event;
    event.id = IPWORKS_HTTP_EVENT_SSL_SERVER_AUTHENTICATION;
    event.data = certificate;
    event.text = status;
    event.subject = subject;
    event.issuer = issuer;
    event.accept = status == "OK" ? 1 : 0;
    return event;
}

Event Event::StartTransfer(int direction)
{
    Event event;
    event.id = IPWORKS_HTTP_EVENT_START_TRANSFER;
    event.code = direction;
    return event;
}

Event Event::Transfer(int direction, const std::string& data, int percent)
{
    Event event;
    event.id = IPWORKS_HTTP_EVENT_TRANSFER;
    event.code = direction;
    event.data = data;
    event.percent = percent;
    return event;
}

Event Event::Other(int id)
{
    Event event;
    event.id = id;
    return event;
}

Event Event::Coded(int id, int code, const std::string& text)
{
    Event event;
    event.id = id;
    event.code = code;
    event.text = text;
    return event;
}

Event Event::LdapEntry(const std::string& dn, const std::vector<std::pair<std::string, std::string>>& attributes)
{
    Event event;
    event.id = IPWORKS_LDAP_EVENT_SEARCH_RESULT;
    event.text = dn;
    PropertyValue count;
    count.form = ValueForm::Integer;
    count.number = static_cast<int64_t>(attributes.size());
    event.values[{IPWORKS_LDAP_PROP_ATTR_COUNT, 0}] = count;
    for (size_t i = 0; i < attributes.size(); ++i) {
        event.values[{IPWORKS_LDAP_PROP_ATTR_NAME, static_cast<int>(i)}] = TextValue(attributes[i].first);
        event.values[{IPWORKS_LDAP_PROP_ATTR_VALUE, static_cast<int>(i)}] = TextValue(attributes[i].second);
    }
    return event;
}

Step& Step::Returns(int code, const std::string& text)
{
    result = code;
    errorText = text;
    return *this;
}

Step& Step::Raises(const Event& event)
{
    events.push_back(event);
    return *this;
}

Step& Step::SetsText(int property, const std::string& value, int index)
{
    values[{property, index}] = TextValue(value);
    return *this;
}

Step& Step::SetsNumber(int property, int64_t value, int index)
{
    PropertyValue held;
    held.form = ValueForm::Int64;
    held.number = value;
    values[{property, index}] = held;
    return *this;
}

Step& Step::WaitsForInterrupt()
{
    waitsForInterrupt = true;
    if (result == 0)
        result = IPWORKS_ERR_INTERRUPTED;
    return *this;
}

Step& Step::Status(const std::string& line)
{
    return SetsText(IPWORKS_HTTP_PROP_STATUS_LINE, line);
}

Step& Step::Header(const std::string& name, const std::string& value)
{
    auto count = values.find({IPWORKS_HTTP_PROP_HEADER_COUNT, 0});
    int index = count == values.end() ? 0 : static_cast<int>(count->second.number);
    SetsText(IPWORKS_HTTP_PROP_HEADER_NAME, name, index);
    SetsText(IPWORKS_HTTP_PROP_HEADER_VALUE, value, index);
    return SetsNumber(IPWORKS_HTTP_PROP_HEADER_COUNT, index + 1);
}

Step& Step::Body(const std::string& bytes)
{
    Raises(Event::StartTransfer(IPWORKS_DIRECTION_FROM_SERVER));
    Raises(Event::Transfer(IPWORKS_DIRECTION_FROM_SERVER, bytes, 100));
    return SetsText(IPWORKS_HTTP_PROP_TRANSFERRED_DATA, bytes);
}

std::string Call::Text(int property, int index) const
{
    auto found = properties.find({property, index});
    return found == properties.end() ? std::string() : found->second.bytes;
}

int64_t Call::Number(int property, int index) const
{
    auto found = properties.find({property, index});
    return found == properties.end() ? 0 : found->second.number;
}

bool Call::Has(int property, int index) const
{
    return properties.count({property, index}) != 0;
}

Script::Script(Kind kind) : kind_(kind), state_(std::make_shared<State>())
{
    std::shared_ptr<State> state = state_;
    previous_ = SetFactory(kind, [kind, state](IPWorksEventSink sink, void* context) {
        return std::unique_ptr<Component>(new FakeComponent(kind, state, sink, context));
    });
}

Script::~Script()
{
    SetFactory(kind_, std::move(previous_));
}

Script& Script::Queue(int method, const Step& step)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->queued[method].push_back(step);
    return *this;
}

std::vector<Call> Script::Calls() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->calls;
}

std::vector<Call> Script::CallsOf(int method) const
{
    std::vector<Call> matching;
    for (const Call& call : Calls())
        if (call.method == method)
            matching.push_back(call);
    return matching;
}

std::vector<SetRecord> Script::Sets() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->sets;
}

int Script::Created() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->created;
}

int Script::Destroyed() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->destroyed;
}

int Script::Interrupts() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->interrupts;
}

int Script::Waiting() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->waiting;
}

}  // namespace ipworks::fake
