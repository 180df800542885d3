// Implements the LDAP component over libldap: protocol version 3, referrals not followed, a network
// time-out, LDAPS or StartTLS with the server certificate and host name verified, simple binds,
// searches whose entries are reported one by one, and an interrupt from another thread.
#include "compat/ipworks/IPWorksLDAP.h"
#include "compat/ipworks/internal/IPWorksProperties.h"
#include "compat/ipworks/internal/RemoteNames.h"
#include "compat/ipworks/internal/IPWorksResults.h"
#include "compat/ipworks/internal/ServerCertificateCheck.h"

#include <ldap.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

namespace ipworks {

namespace {

constexpr int kDefaultTimeout = 60;
constexpr int kPollMilliseconds = 100;
constexpr int kLdapPort = 389;
constexpr int kLdapsPort = 636;
// Bounds of one answer of the directory: an entry past them fails the search, never comes back cut.
constexpr size_t kMaxEntryValues = 1000000;
constexpr ber_len_t kMaxMessageBytes = 256 * 1024 * 1024;
constexpr const char* kTooManyValues = "An entry holds more than 1,000,000 attribute values";
constexpr const char* kMessageTooLarge = "An answer of the directory is larger than 256 MiB";

using Clock = std::chrono::steady_clock;

// libldap's own failures that say something about the connection, with the component's result.
struct LdapFailure {
    int ldapCode;
    int result;
};
constexpr LdapFailure kLdapFailures[] = {
    {LDAP_TIMEOUT, IPWORKS_ERR_TIMEOUT},
    {LDAP_NO_MEMORY, IPWORKS_ERR_OUT_OF_MEMORY},
    {LDAP_PARAM_ERROR, IPWORKS_ERR_INVALID_VALUE},
};

// A host name or address that can stand in an LDAP URL as it is.
bool IsPlainHost(const std::string& host)
{
    if (host.empty())
        return false;
    for (unsigned char c : host)
        if (!std::isalnum(c) && c != '.' && c != '-' && c != '_' && c != ':')
            return false;
    return true;
}

std::string UrlOf(bool tls, const std::string& host, int port)
{
    std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return std::string(tls ? "ldaps://" : "ldap://") + shownHost + ":" + std::to_string(port);
}

std::string DiagnosticOf(LDAP* ld)
{
    char* text = nullptr;
    ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &text);
    std::string diagnostic = text ? text : "";
    ldap_memfree(text);
    return diagnostic;
}

// The description of a directory result: the server's own text when it sent one.
std::string DescriptionOf(int code, const char* diagnostic)
{
    if (diagnostic && *diagnostic)
        return diagnostic;
    return ldap_err2string(code);
}

class LDAPComponent final : public StoredPropertiesComponent {
public:
    LDAPComponent(IPWorksEventSink sink, void* context) : StoredPropertiesComponent(Kind::LDAP, sink, context)
    {
        SetNumber(IPWORKS_LDAP_PROP_SSL_START_MODE, IPWORKS_LDAP_SSL_NONE);
        SetNumber(IPWORKS_LDAP_PROP_TIMEOUT, kDefaultTimeout);
        SetNumber(IPWORKS_LDAP_PROP_SEARCH_SCOPE, LDAP_SCOPE_SUBTREE);
    }

    ~LDAPComponent() override { Close(); }

    int SetProperty(int property, int, const PropertyValue& held) override
    {
        if (!IsAcceptable(property, held))
            return Fail(IPWORKS_ERR_INVALID_VALUE, "Invalid value");
        properties_[property] = held;
        return 0;
    }

    int Do(int method, int paramCount, void* params[], int paramLengths[]) override
    {
        if (method == IPWORKS_LDAP_METHOD_INTERRUPT) {
            interrupted_ = true;
            return 0;
        }
        if (IsRunning())
            return FailBusy();
        const std::string first = TextParameter(0, paramCount, params, paramLengths);
        const RunningScope running(*this);
        interrupted_ = false;
        switch (method) {
        case IPWORKS_LDAP_METHOD_CONFIG:
            return Configure(first);
        case IPWORKS_LDAP_METHOD_BIND:
            return ReportFailure(Bind());
        case IPWORKS_LDAP_METHOD_SEARCH:
            return ReportFailure(Search(first));
        case IPWORKS_LDAP_METHOD_UNBIND:
            Close();
            return 0;
        default:
            return Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown method");
        }
    }

    bool IsInterrupt(int method) const override { return method == IPWORKS_LDAP_METHOD_INTERRUPT; }

private:
    // --- properties --------------------------------------------------------------------------

    bool IsReadOnly(int property) const override
    {
        return property == IPWORKS_LDAP_PROP_ATTR_COUNT || property == IPWORKS_LDAP_PROP_ATTR_NAME ||
               property == IPWORKS_LDAP_PROP_ATTR_VALUE || property == IPWORKS_LDAP_PROP_CONNECTED;
    }

    static bool IsAcceptable(int property, const PropertyValue& value)
    {
        switch (property) {
        case IPWORKS_LDAP_PROP_SSL_START_MODE:
            return value.number >= IPWORKS_LDAP_SSL_AUTOMATIC && value.number <= IPWORKS_LDAP_SSL_NONE;
        case IPWORKS_LDAP_PROP_SEARCH_SCOPE:
            return value.number >= LDAP_SCOPE_BASE && value.number <= LDAP_SCOPE_SUBTREE;
        case IPWORKS_LDAP_PROP_PORT:
            return value.number >= 0 && value.number <= 65535;
        case IPWORKS_LDAP_PROP_TIMEOUT:
            return value.number >= 0;
        default:
            return true;
        }
    }

    bool ReadStateProperty(int property, int index, PropertyValue& out) override
    {
        constexpr NamedValueProperties kAttributes = {IPWORKS_LDAP_PROP_ATTR_COUNT, IPWORKS_LDAP_PROP_ATTR_NAME,
                                                      IPWORKS_LDAP_PROP_ATTR_VALUE};
        if (property == IPWORKS_LDAP_PROP_CONNECTED) {
            out.number = ld_ && bound_ ? 1 : 0;
            return true;
        }
        return ReadNamedValues(attributes_, kAttributes, property, index, out);
    }

    int Configure(const std::string& setting)
    {
        size_t equals = setting.find('=');
        std::string name = setting.substr(0, equals);
        std::string value = equals == std::string::npos ? std::string() : setting.substr(equals + 1);
        if (strcasecmp(name.c_str(), "TrustedCAFile") != 0)
            return Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown configuration setting");
        if (!CanUseTrustedCAFile(value))
            return Fail(IPWORKS_ERR_LOCAL_FILE, "Cannot read the trusted certificate file");
        trustedCAFile_ = value;
        return 0;
    }

    // --- connection ----------------------------------------------------------------------------

    void Close()
    {
        if (ld_)
            ldap_unbind_ext(ld_, nullptr, nullptr);
        ld_ = nullptr;
        bound_ = false;
    }

    int TimeoutSeconds() { return static_cast<int>(Number(IPWORKS_LDAP_PROP_TIMEOUT)); }

    bool UsesImplicitTls(int port)
    {
        int64_t mode = Number(IPWORKS_LDAP_PROP_SSL_START_MODE);
        return mode == IPWORKS_LDAP_SSL_IMPLICIT || (mode == IPWORKS_LDAP_SSL_AUTOMATIC && port == kLdapsPort);
    }

    // Every connection speaks version 3, follows no referral, is bounded in time and verifies the
    // server's certificate and name whenever TLS is used.
    int ApplyOptions()
    {
        int version = LDAP_VERSION3;
        int demand = LDAP_OPT_X_TLS_DEMAND;
        int newContext = 0;
        int seconds = TimeoutSeconds() > 0 ? TimeoutSeconds() : kDefaultTimeout;
        timeval limit{seconds, 0};
        bool ok = ldap_set_option(ld_, LDAP_OPT_PROTOCOL_VERSION, &version) == LDAP_OPT_SUCCESS &&
                  ldap_set_option(ld_, LDAP_OPT_REFERRALS, LDAP_OPT_OFF) == LDAP_OPT_SUCCESS &&
                  ldap_set_option(ld_, LDAP_OPT_NETWORK_TIMEOUT, &limit) == LDAP_OPT_SUCCESS &&
                  ldap_set_option(ld_, LDAP_OPT_TIMEOUT, &limit) == LDAP_OPT_SUCCESS &&
                  ldap_set_option(ld_, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand) == LDAP_OPT_SUCCESS;
        if (ok && !trustedCAFile_.empty())
            ok = ldap_set_option(ld_, LDAP_OPT_X_TLS_CACERTFILE, trustedCAFile_.c_str()) == LDAP_OPT_SUCCESS;
        if (ok)
            ok = ldap_set_option(ld_, LDAP_OPT_X_TLS_NEWCTX, &newContext) == LDAP_OPT_SUCCESS;
        Sockbuf* socket = nullptr;
        ber_len_t maxIncoming = kMaxMessageBytes;
        if (ok)
            ok = ldap_get_option(ld_, LDAP_OPT_SOCKBUF, &socket) == LDAP_OPT_SUCCESS && socket &&
                 ber_sockbuf_ctrl(socket, LBER_SB_OPT_SET_MAX_INCOMING, &maxIncoming) == 1;
        return ok ? 0 : Fail(IPWORKS_ERR_SECURE_CONNECTION, "Cannot set up the connection options");
    }

    // The result of a failed connect: a socket error, a TLS failure or a time-out.
    int ConnectFailure(int ldapCode, int savedErrno, bool tls)
    {
        for (const LdapFailure& row : kLdapFailures)
            if (row.ldapCode == ldapCode)
                return Fail(row.result, TextOfResult(row.result));
        // A socket failure says so through errno; anything else on a TLS connection is the handshake.
        int socketResult = ResultOfSocketErrno(savedErrno, 0);
        if (tls && (socketResult == 0 || ldapCode == LDAP_CONNECT_ERROR)) {
            std::string diagnostic = DiagnosticOf(ld_);
            return Fail(IPWORKS_ERR_SECURE_CONNECTION, diagnostic.empty() || diagnostic[0] == '('
                                                           ? TextOfResult(IPWORKS_ERR_SECURE_CONNECTION)
                                                           : diagnostic);
        }
        int result = socketResult ? socketResult : IPWORKS_ERR_CONNECTION_REFUSED;
        return Fail(result, TextOfResult(result));
    }

    int FireConnected(int result)
    {
        IPWorksLDAPConnectedEvent event{result, result == 0 ? "Connected" : LastError()};
        Fire(IPWORKS_LDAP_EVENT_CONNECTED, &event);
        reported_ = result != 0;
        return result;
    }

    int Connect()
    {
        Close();
        std::string host = Text(IPWORKS_LDAP_PROP_SERVER);
        if (!IsPlainHost(host))
            return Fail(IPWORKS_ERR_INVALID_VALUE, "Invalid server name");
        int port = static_cast<int>(Number(IPWORKS_LDAP_PROP_PORT));
        bool implicitTls = UsesImplicitTls(port);
        if (port == 0)
            port = implicitTls ? kLdapsPort : kLdapPort;
        if (ldap_initialize(&ld_, UrlOf(implicitTls, host, port).c_str()) != LDAP_SUCCESS || !ld_) {
            ld_ = nullptr;
            return Fail(IPWORKS_ERR_INVALID_VALUE, "Invalid server name");
        }
        if (int result = ApplyOptions())
            return result;
        errno = 0;
        int code = ldap_connect(ld_);
        if (code != LDAP_SUCCESS)
            return FireConnected(ConnectFailure(code, errno, implicitTls));
        if (Number(IPWORKS_LDAP_PROP_SSL_START_MODE) == IPWORKS_LDAP_SSL_EXPLICIT) {
            code = ldap_start_tls_s(ld_, nullptr, nullptr);
            if (code != LDAP_SUCCESS)
                return FireConnected(ConnectFailure(code == LDAP_CONNECT_ERROR ? code : LDAP_CONNECT_ERROR, 0, true));
            IPWorksLDAPConnectionStatusEvent status{"TLS started", 0, "StartTLS"};
            Fire(IPWORKS_LDAP_EVENT_CONNECTION_STATUS, &status);
        }
        return FireConnected(0);
    }

    // Waits for the answers to one request; `onMessage` returns false once the final one arrived.
    template <class OnMessage>
    int Await(int messageId, OnMessage onMessage)
    {
        int seconds = TimeoutSeconds();
        Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            if (interrupted_ || SinkFailed()) {
                ldap_abandon_ext(ld_, messageId, nullptr, nullptr);
                return Fail(IPWORKS_ERR_INTERRUPTED, TextOfResult(IPWORKS_ERR_INTERRUPTED));
            }
            if (seconds > 0 && Clock::now() >= deadline) {
                ldap_abandon_ext(ld_, messageId, nullptr, nullptr);
                return Fail(IPWORKS_ERR_TIMEOUT, TextOfResult(IPWORKS_ERR_TIMEOUT));
            }
            timeval poll{0, kPollMilliseconds * 1000};
            LDAPMessage* message = nullptr;
            errno = 0;
            int type = ldap_result(ld_, messageId, LDAP_MSG_ONE, &poll, &message);
            if (type == 0)
                continue;
            if (type < 0) {
                // The library refuses a message past its bound with ERANGE and drops the connection.
                if (errno == ERANGE)
                    return Fail(IPWORKS_ERR_LDAP_ENTRY_TOO_LARGE, kMessageTooLarge);
                int code = 0;
                ldap_get_option(ld_, LDAP_OPT_RESULT_CODE, &code);
                return Fail(IPWORKS_ERR_CONNECTION_DROPPED, ldap_err2string(code));
            }
            bool more = onMessage(type, message);
            ldap_msgfree(message);
            if (!more)
                return 0;
        }
    }

    // Reads a final result into an event; returns its code, or -1 when the message is malformed.
    int FireResult(int eventId, int messageId, LDAPMessage* message)
    {
        int code = 0;
        char* matched = nullptr;
        char* diagnostic = nullptr;
        if (ldap_parse_result(ld_, message, &code, &matched, &diagnostic, nullptr, nullptr, 0) != LDAP_SUCCESS)
            code = LDAP_DECODING_ERROR;
        std::string description = DescriptionOf(code, diagnostic);
        std::string dn = matched ? matched : "";
        ldap_memfree(matched);
        ldap_memfree(diagnostic);
        IPWorksLDAPResultEvent event{messageId, dn.c_str(), code, description.c_str()};
        Fire(eventId, &event);
        lastDescription_ = description;
        return code;
    }

    // Why one of the texts would not go to the directory whole: libldap reads a DN or a filter up
    // to its first NUL; a password is refused alike, as every caller hands it as a text, and a line
    // end in any of them is refused as in every other value the kit sends. Empty when none holds one.
    std::string CutText(std::initializer_list<std::pair<const char*, const std::string*>> texts)
    {
        for (const auto& text : texts)
            if (!IsWholeRemoteName(*text.second))
                return std::string(text.first) + " holds a line end or NUL character";
        return std::string();
    }

    int Bind()
    {
        const std::string dn = Text(IPWORKS_LDAP_PROP_DN);
        const std::string password = Text(IPWORKS_LDAP_PROP_PASSWORD);
        const std::string cut = CutText({{"The DN", &dn}, {"The password", &password}});
        if (!cut.empty())
            return Fail(IPWORKS_ERR_INVALID_VALUE, cut);
        if (int result = Connect())
            return result;
        berval credentials{static_cast<ber_len_t>(password.size()), const_cast<char*>(password.data())};
        int messageId = 0;
        int code = ldap_sasl_bind(ld_, dn.c_str(), LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr, &messageId);
        if (code != LDAP_SUCCESS)
            return Fail(IPWORKS_ERR_CONNECTION_DROPPED, ldap_err2string(code));
        int resultCode = -1;
        int awaited = Await(messageId, [&](int type, LDAPMessage* message) {
            if (type != LDAP_RES_BIND)
                return true;
            resultCode = FireResult(IPWORKS_LDAP_EVENT_RESULT, messageId, message);
            return false;
        });
        if (awaited)
            return awaited;
        reported_ = resultCode != 0;
        if (resultCode != 0)
            return Fail(IPWORKS_ERR_LDAP_RESULT, lastDescription_);
        bound_ = true;
        return 0;
    }

    // The attributes of one entry as name and value pairs; further values carry an empty name.
    // False when the entry holds more values than are read.
    bool ReadAttributes(LDAPMessage* entry)
    {
        attributes_.clear();
        BerElement* position = nullptr;
        bool whole = true;
        for (char* name = ldap_first_attribute(ld_, entry, &position); name && whole;
             name = ldap_next_attribute(ld_, entry, position)) {
            berval** values = ldap_get_values_len(ld_, entry, name);
            for (int i = 0; values && values[i] && whole; ++i) {
                whole = attributes_.size() < kMaxEntryValues;
                if (whole)
                    attributes_.emplace_back(i == 0 ? std::string(name) : std::string(),
                                             values[i]->bv_val ? std::string(values[i]->bv_val, values[i]->bv_len)
                                                               : std::string());
            }
            ldap_value_free_len(values);
            ldap_memfree(name);
        }
        if (position)
            ber_free(position, 0);
        return whole;
    }

    // Reports each entry of the message; false, reporting nothing more, at an entry too large to
    // be read whole.
    bool ReportEntry(int messageId, LDAPMessage* message)
    {
        for (LDAPMessage* entry = ldap_first_entry(ld_, message); entry; entry = ldap_next_entry(ld_, entry)) {
            char* dn = ldap_get_dn(ld_, entry);
            if (!dn)
                continue;  // an entry without a readable name is not reported
            const bool whole = ReadAttributes(entry);
            if (whole) {
                IPWorksLDAPSearchResultEvent event{messageId, dn};
                Fire(IPWORKS_LDAP_EVENT_SEARCH_RESULT, &event);
            }
            ldap_memfree(dn);
            attributes_.clear();
            if (!whole)
                return false;
        }
        return true;
    }

    int Search(const std::string& filter)
    {
        const std::string base = Text(IPWORKS_LDAP_PROP_DN);
        const std::string cut = CutText({{"The base DN", &base}, {"The filter", &filter}});
        if (!cut.empty())
            return Fail(IPWORKS_ERR_INVALID_VALUE, cut);
        if (!ld_ || !bound_)
            return Fail(IPWORKS_ERR_LDAP_NOT_BOUND, "Not bound to a directory");
        int seconds = TimeoutSeconds();
        timeval limit{seconds, 0};
        int messageId = 0;
        int code = ldap_search_ext(ld_, base.c_str(), static_cast<int>(Number(IPWORKS_LDAP_PROP_SEARCH_SCOPE)),
                                   filter.empty() ? nullptr : filter.c_str(), nullptr, 0, nullptr, nullptr,
                                   seconds > 0 ? &limit : nullptr, 0, &messageId);
        if (code != LDAP_SUCCESS) {
            // A filter libldap cannot read is reported as the directory's own results are.
            IPWorksLDAPResultEvent event{0, "", code, ldap_err2string(code)};
            Fire(IPWORKS_LDAP_EVENT_SEARCH_COMPLETE, &event);
            reported_ = true;
            return Fail(IPWORKS_ERR_LDAP_RESULT, ldap_err2string(code));
        }
        int resultCode = -1;
        bool tooLarge = false;
        int awaited = Await(messageId, [&](int type, LDAPMessage* message) {
            if (type == LDAP_RES_SEARCH_ENTRY) {
                tooLarge = !ReportEntry(messageId, message);
                return !tooLarge;
            }
            if (type != LDAP_RES_SEARCH_RESULT)
                return true;  // references are not followed
            resultCode = FireResult(IPWORKS_LDAP_EVENT_SEARCH_COMPLETE, messageId, message);
            return false;
        });
        if (awaited)
            return awaited;
        if (tooLarge) {
            ldap_abandon_ext(ld_, messageId, nullptr, nullptr);
            return Fail(IPWORKS_ERR_LDAP_ENTRY_TOO_LARGE, kTooManyValues);
        }
        reported_ = resultCode != 0;
        return resultCode == 0 ? 0 : Fail(IPWORKS_ERR_LDAP_RESULT, lastDescription_);
    }

    // Raises the Error event for a failure that no Connected, Result or SearchComplete event told.
    int ReportFailure(int result)
    {
        if (result != 0 && !reported_ && !SinkFailed()) {
            IPWorksLDAPErrorEvent event{result, LastError()};
            Fire(IPWORKS_LDAP_EVENT_ERROR, &event);
        }
        reported_ = false;
        return result;
    }

    std::string trustedCAFile_;
    LDAP* ld_ = nullptr;
    bool bound_ = false;
    bool reported_ = false;
    std::atomic<bool> interrupted_{false};
    NamedValues attributes_;
    std::string lastDescription_;
};

}  // namespace

std::unique_ptr<Component> CreateLDAPComponent(IPWorksEventSink sink, void* context)
{
    return std::make_unique<LDAPComponent>(sink, context);
}

}  // namespace ipworks
