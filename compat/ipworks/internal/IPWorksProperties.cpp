// Implements the table of property forms of each component kind and the conversion of values
// between the calls' pointer form and held values.
#include "compat/ipworks/internal/IPWorksProperties.h"

#include "compat/ipworks/IPWorksFTP.h"
#include "compat/ipworks/IPWorksHTMLMailer.h"
#include "compat/ipworks/IPWorksHTTP.h"
#include "compat/ipworks/IPWorksLDAP.h"
#include "compat/ipworks/IPWorksPing.h"
#include "compat/ipworks/IPWorksSFTP.h"
#include "compat/ipworks/IPWorksUDPPort.h"
#include "compat/ipworks/IPWorksWebUpload.h"
#include "compat/ipworks/internal/IPWorksResults.h"

#include <cstring>

namespace ipworks {

namespace {

struct PropertyForm {
    Kind kind;
    int property;
    ValueForm form;
};

// Every property of every kind with its form.
constexpr PropertyForm kPropertyForms[] = {
    {Kind::HTTP, IPWORKS_HTTP_PROP_ATTACHED_FILE, ValueForm::Text},
    {Kind::HTTP, IPWORKS_HTTP_PROP_AUTHORIZATION, ValueForm::Text},
    {Kind::HTTP, IPWORKS_HTTP_PROP_AUTH_SCHEME, ValueForm::Integer},
    {Kind::HTTP, IPWORKS_HTTP_PROP_CONTENT_TYPE, ValueForm::Bytes},
    {Kind::HTTP, IPWORKS_HTTP_PROP_FOLLOW_REDIRECTS, ValueForm::Integer},
    {Kind::HTTP, IPWORKS_HTTP_PROP_LOCAL_FILE, ValueForm::Text},
    {Kind::HTTP, IPWORKS_HTTP_PROP_OTHER_HEADERS, ValueForm::Bytes},
    {Kind::HTTP, IPWORKS_HTTP_PROP_HEADER_COUNT, ValueForm::Integer},
    {Kind::HTTP, IPWORKS_HTTP_PROP_HEADER_NAME, ValueForm::Text},
    {Kind::HTTP, IPWORKS_HTTP_PROP_HEADER_VALUE, ValueForm::Text},
    {Kind::HTTP, IPWORKS_HTTP_PROP_PASSWORD, ValueForm::Text},
    {Kind::HTTP, IPWORKS_HTTP_PROP_POST_DATA, ValueForm::Bytes},
    {Kind::HTTP, IPWORKS_HTTP_PROP_PROXY_PASSWORD, ValueForm::Text},
    {Kind::HTTP, IPWORKS_HTTP_PROP_PROXY_PORT, ValueForm::Integer},
    {Kind::HTTP, IPWORKS_HTTP_PROP_PROXY_SERVER, ValueForm::Text},
    {Kind::HTTP, IPWORKS_HTTP_PROP_PROXY_TUNNEL, ValueForm::Integer},
    {Kind::HTTP, IPWORKS_HTTP_PROP_PROXY_USER, ValueForm::Text},
    {Kind::HTTP, IPWORKS_HTTP_PROP_RANGE, ValueForm::Text},
    {Kind::HTTP, IPWORKS_HTTP_PROP_STATUS_LINE, ValueForm::Text},
    {Kind::HTTP, IPWORKS_HTTP_PROP_TIMEOUT, ValueForm::Integer},
    {Kind::HTTP, IPWORKS_HTTP_PROP_TRANSFERRED_DATA, ValueForm::Bytes},
    {Kind::HTTP, IPWORKS_HTTP_PROP_TRANSFERRED_DATA_LIMIT, ValueForm::Int64},
    {Kind::HTTP, IPWORKS_HTTP_PROP_URL, ValueForm::Text},
    {Kind::HTTP, IPWORKS_HTTP_PROP_USER, ValueForm::Text},
    {Kind::UDPPort, IPWORKS_UDPPORT_PROP_ACTIVE, ValueForm::Integer},
    {Kind::UDPPort, IPWORKS_UDPPORT_PROP_DATA_TO_SEND, ValueForm::Bytes},
    {Kind::UDPPort, IPWORKS_UDPPORT_PROP_LOCAL_PORT, ValueForm::Integer},
    {Kind::UDPPort, IPWORKS_UDPPORT_PROP_REMOTE_HOST, ValueForm::Text},
    {Kind::UDPPort, IPWORKS_UDPPORT_PROP_REMOTE_PORT, ValueForm::Integer},
    {Kind::Ping, IPWORKS_PING_PROP_TIMEOUT, ValueForm::Integer},
    {Kind::Ping, IPWORKS_PING_PROP_REMOTE_HOST, ValueForm::Text},
    {Kind::Ping, IPWORKS_PING_PROP_PACKET_SIZE, ValueForm::Integer},
    {Kind::FTP, IPWORKS_FTP_PROP_COMMAND, ValueForm::Text},
    {Kind::FTP, IPWORKS_FTP_PROP_CONNECTED, ValueForm::Integer},
    {Kind::FTP, IPWORKS_FTP_PROP_FILE_SIZE, ValueForm::Int64},
    {Kind::FTP, IPWORKS_FTP_PROP_FIREWALL_TYPE, ValueForm::Integer},
    {Kind::FTP, IPWORKS_FTP_PROP_FIREWALL_HOST, ValueForm::Text},
    {Kind::FTP, IPWORKS_FTP_PROP_FIREWALL_PASSWORD, ValueForm::Text},
    {Kind::FTP, IPWORKS_FTP_PROP_FIREWALL_PORT, ValueForm::Integer},
    {Kind::FTP, IPWORKS_FTP_PROP_FIREWALL_USER, ValueForm::Text},
    {Kind::FTP, IPWORKS_FTP_PROP_LOCAL_FILE, ValueForm::Text},
    {Kind::FTP, IPWORKS_FTP_PROP_OVERWRITE, ValueForm::Integer},
    {Kind::FTP, IPWORKS_FTP_PROP_PASSIVE, ValueForm::Integer},
    {Kind::FTP, IPWORKS_FTP_PROP_PASSWORD, ValueForm::Text},
    {Kind::FTP, IPWORKS_FTP_PROP_REMOTE_FILE, ValueForm::Text},
    {Kind::FTP, IPWORKS_FTP_PROP_REMOTE_HOST, ValueForm::Text},
    {Kind::FTP, IPWORKS_FTP_PROP_REMOTE_PATH, ValueForm::Text},
    {Kind::FTP, IPWORKS_FTP_PROP_REMOTE_PORT, ValueForm::Integer},
    {Kind::FTP, IPWORKS_FTP_PROP_START_BYTE, ValueForm::Text},
    {Kind::FTP, IPWORKS_FTP_PROP_TIMEOUT, ValueForm::Integer},
    {Kind::FTP, IPWORKS_FTP_PROP_TRANSFER_MODE, ValueForm::Integer},
    {Kind::FTP, IPWORKS_FTP_PROP_USER, ValueForm::Text},
    {Kind::LDAP, IPWORKS_LDAP_PROP_ATTR_COUNT, ValueForm::Integer},
    {Kind::LDAP, IPWORKS_LDAP_PROP_ATTR_NAME, ValueForm::Text},
    {Kind::LDAP, IPWORKS_LDAP_PROP_ATTR_VALUE, ValueForm::Bytes},
    {Kind::LDAP, IPWORKS_LDAP_PROP_CONNECTED, ValueForm::Integer},
    {Kind::LDAP, IPWORKS_LDAP_PROP_DN, ValueForm::Text},
    {Kind::LDAP, IPWORKS_LDAP_PROP_SSL_START_MODE, ValueForm::Integer},
    {Kind::LDAP, IPWORKS_LDAP_PROP_PASSWORD, ValueForm::Text},
    {Kind::LDAP, IPWORKS_LDAP_PROP_SEARCH_SCOPE, ValueForm::Integer},
    {Kind::LDAP, IPWORKS_LDAP_PROP_SERVER, ValueForm::Text},
    {Kind::LDAP, IPWORKS_LDAP_PROP_PORT, ValueForm::Integer},
    {Kind::LDAP, IPWORKS_LDAP_PROP_TIMEOUT, ValueForm::Integer},
    {Kind::HTMLMailer, IPWORKS_MAILER_PROP_ATTACHMENT_COUNT, ValueForm::Integer},
    {Kind::HTMLMailer, IPWORKS_MAILER_PROP_ATTACHMENT_FILE, ValueForm::Text},
    {Kind::HTMLMailer, IPWORKS_MAILER_PROP_ATTACHMENT_NAME, ValueForm::Text},
    {Kind::HTMLMailer, IPWORKS_MAILER_PROP_SEND_TO, ValueForm::Text},
    {Kind::HTMLMailer, IPWORKS_MAILER_PROP_LAST_REPLY, ValueForm::Text},
    {Kind::HTMLMailer, IPWORKS_MAILER_PROP_MAIL_PORT, ValueForm::Integer},
    {Kind::HTMLMailer, IPWORKS_MAILER_PROP_MAIL_SERVER, ValueForm::Text},
    {Kind::HTMLMailer, IPWORKS_MAILER_PROP_BODY, ValueForm::Text},
    {Kind::HTMLMailer, IPWORKS_MAILER_PROP_HTML, ValueForm::Integer},
    {Kind::HTMLMailer, IPWORKS_MAILER_PROP_PASSWORD, ValueForm::Text},
    {Kind::HTMLMailer, IPWORKS_MAILER_PROP_FROM, ValueForm::Text},
    {Kind::HTMLMailer, IPWORKS_MAILER_PROP_SSL_START_MODE, ValueForm::Integer},
    {Kind::HTMLMailer, IPWORKS_MAILER_PROP_SUBJECT, ValueForm::Text},
    {Kind::HTMLMailer, IPWORKS_MAILER_PROP_TIMEOUT, ValueForm::Integer},
    {Kind::HTMLMailer, IPWORKS_MAILER_PROP_USER, ValueForm::Text},
    {Kind::SFTP, IPWORKS_SFTP_PROP_CONNECTED, ValueForm::Integer},
    {Kind::SFTP, IPWORKS_SFTP_PROP_IS_FOLDER, ValueForm::Integer},
    {Kind::SFTP, IPWORKS_SFTP_PROP_FILE_SIZE, ValueForm::Int64},
    {Kind::SFTP, IPWORKS_SFTP_PROP_FILE_EXISTS, ValueForm::Integer},
    {Kind::SFTP, IPWORKS_SFTP_PROP_FIREWALL_TYPE, ValueForm::Integer},
    {Kind::SFTP, IPWORKS_SFTP_PROP_FIREWALL_HOST, ValueForm::Text},
    {Kind::SFTP, IPWORKS_SFTP_PROP_FIREWALL_PASSWORD, ValueForm::Text},
    {Kind::SFTP, IPWORKS_SFTP_PROP_FIREWALL_PORT, ValueForm::Integer},
    {Kind::SFTP, IPWORKS_SFTP_PROP_FIREWALL_USER, ValueForm::Text},
    {Kind::SFTP, IPWORKS_SFTP_PROP_LOCAL_FILE, ValueForm::Text},
    {Kind::SFTP, IPWORKS_SFTP_PROP_OVERWRITE, ValueForm::Integer},
    {Kind::SFTP, IPWORKS_SFTP_PROP_REMOTE_FILE, ValueForm::Text},
    {Kind::SFTP, IPWORKS_SFTP_PROP_REMOTE_PATH, ValueForm::Text},
    {Kind::SFTP, IPWORKS_SFTP_PROP_AUTH_MODE, ValueForm::Integer},
    {Kind::SFTP, IPWORKS_SFTP_PROP_KEY_STORE, ValueForm::Bytes},
    {Kind::SFTP, IPWORKS_SFTP_PROP_KEY_STORE_PASSWORD, ValueForm::Text},
    {Kind::SFTP, IPWORKS_SFTP_PROP_KEY_STORE_TYPE, ValueForm::Integer},
    {Kind::SFTP, IPWORKS_SFTP_PROP_KEY_SUBJECT, ValueForm::Text},
    {Kind::SFTP, IPWORKS_SFTP_PROP_ENCRYPTION, ValueForm::Text},
    {Kind::SFTP, IPWORKS_SFTP_PROP_PASSWORD, ValueForm::Text},
    {Kind::SFTP, IPWORKS_SFTP_PROP_USER, ValueForm::Text},
    {Kind::SFTP, IPWORKS_SFTP_PROP_START_BYTE, ValueForm::Int64},
    {Kind::SFTP, IPWORKS_SFTP_PROP_TIMEOUT, ValueForm::Integer},
    {Kind::WebUpload, IPWORKS_WEBUPLOAD_PROP_AUTHORIZATION, ValueForm::Text},
    {Kind::WebUpload, IPWORKS_WEBUPLOAD_PROP_AUTH_SCHEME, ValueForm::Integer},
    {Kind::WebUpload, IPWORKS_WEBUPLOAD_PROP_LOCAL_FILE, ValueForm::Text},
    {Kind::WebUpload, IPWORKS_WEBUPLOAD_PROP_OTHER_HEADERS, ValueForm::Bytes},
    {Kind::WebUpload, IPWORKS_WEBUPLOAD_PROP_HEADER_COUNT, ValueForm::Integer},
    {Kind::WebUpload, IPWORKS_WEBUPLOAD_PROP_HEADER_NAME, ValueForm::Text},
    {Kind::WebUpload, IPWORKS_WEBUPLOAD_PROP_HEADER_VALUE, ValueForm::Text},
    {Kind::WebUpload, IPWORKS_WEBUPLOAD_PROP_PASSWORD, ValueForm::Text},
    {Kind::WebUpload, IPWORKS_WEBUPLOAD_PROP_STATUS_LINE, ValueForm::Text},
    {Kind::WebUpload, IPWORKS_WEBUPLOAD_PROP_TIMEOUT, ValueForm::Integer},
    {Kind::WebUpload, IPWORKS_WEBUPLOAD_PROP_KEPT_DATA_LIMIT, ValueForm::Int64},
    {Kind::WebUpload, IPWORKS_WEBUPLOAD_PROP_URL, ValueForm::Text},
    {Kind::WebUpload, IPWORKS_WEBUPLOAD_PROP_USER, ValueForm::Text},
};

}  // namespace

ValueForm FormOfProperty(Kind kind, int property)
{
    for (const PropertyForm& row : kPropertyForms)
        if (row.kind == kind && row.property == property)
            return row.form;
    return ValueForm::Unknown;
}

PropertyValue ReadSetValue(ValueForm form, const void* value, int length)
{
    PropertyValue held;
    held.form = form;
    switch (form) {
    case ValueForm::Integer:
        held.number = IPWorksIntOf(value);
        break;
    case ValueForm::Int64:
        held.number = value ? *static_cast<const int64_t*>(value) : 0;
        break;
    case ValueForm::Text:
        if (value && length > 0)
            held.bytes.assign(static_cast<const char*>(value), static_cast<size_t>(length));
        else if (value)
            held.bytes = static_cast<const char*>(value);
        break;
    case ValueForm::Bytes:
        if (value && length > 0)
            held.bytes.assign(static_cast<const char*>(value), static_cast<size_t>(length));
        break;
    case ValueForm::Unknown:
        break;
    }
    return held;
}

std::string TextParameter(int index, int count, void* params[], int lengths[])
{
    if (index >= count || !params || !params[index])
        return std::string();
    const char* text = static_cast<const char*>(params[index]);
    const int length = lengths ? lengths[index] : 0;
    return length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string(text);
}

void* ReturnGetValue(const PropertyValue& value, int* length, int64_t* value64)
{
    switch (value.form) {
    case ValueForm::Integer:
        return const_cast<void*>(IPWorksIntValue(static_cast<int>(value.number)));
    case ValueForm::Int64:
        if (value64)
            *value64 = value.number;
        return nullptr;
    case ValueForm::Text:
    case ValueForm::Bytes:
        if (length)
            *length = static_cast<int>(value.bytes.size());
        return const_cast<char*>(value.bytes.c_str());
    case ValueForm::Unknown:
        break;
    }
    return nullptr;
}

bool StoredPropertiesComponent::ReadNamedValues(const NamedValues& list, const NamedValueProperties& numbers,
                                                int property, int index, PropertyValue& out)
{
    if (property == numbers.count) {
        out.number = static_cast<int64_t>(list.size());
        return true;
    }
    if (property != numbers.name && property != numbers.value)
        return false;
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        Fail(IPWORKS_ERR_BAD_INDEX, TextOfResult(IPWORKS_ERR_BAD_INDEX));
    else
        out.bytes = property == numbers.name ? list[size_t(index)].first : list[size_t(index)].second;
    return true;
}

int StoredPropertiesComponent::Set(int property, int index, const void* value, int length)
{
    const ValueForm form = FormOfProperty(kind_, property);
    if (form == ValueForm::Unknown || IsReadOnly(property))
        return Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown or read-only property");
    if (IsRunning())
        return FailBusy(busyCode_);
    return SetProperty(property, index, ReadSetValue(form, value, length));
}

int StoredPropertiesComponent::SetProperty(int property, int, const PropertyValue& value)
{
    properties_[property] = value;
    return 0;
}

void* StoredPropertiesComponent::Get(int property, int index, int* length, int64_t* value64)
{
    const ValueForm form = FormOfProperty(kind_, property);
    if (form == ValueForm::Unknown) {
        Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown property");
        return nullptr;
    }
    returned_ = PropertyValue{};
    returned_.form = form;
    if (!ReadStateProperty(property, index, returned_))
        returned_ = properties_[property];
    returned_.form = form;
    return ReturnGetValue(returned_, length, value64);
}

}  // namespace ipworks
