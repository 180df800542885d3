#pragma once

#include <cstdint>

#include "base/core/GBuffer.h"
#include "base/files/GPathName.h"
#include "base/text/GString.h"
#include "base/core/GTable.h"

class GProgressDisplay;

// One file field of a form post: the field name and the file sent under it.
struct GNFileField {
    GBuffer name;
    GPathName path;
};

// The HTTP client interface with every request setting and request kind. Bodies and header texts are
// bytes; the URL, user, password and proxy texts are texts; progress goes to a display the caller owns
// (null for none). Every request failure is a GNException with a network message id.
class GNHTTPImp {
public:
    virtual ~GNHTTPImp() = default;

    virtual void SetURL(const GString& url) = 0;
    virtual void SetTimeout(int32_t seconds) = 0;  // default 60
    virtual int32_t GetTimeout() = 0;
    virtual void SetAuthentication(int32_t scheme, const GBuffer& authorization) = 0;
    virtual void SetUser(const GString& user) = 0;
    virtual void SetPassword(const GString& password) = 0;
    virtual void SetFileFields(const GTable<GNFileField>& fields) = 0;
    virtual void SetFileFieldPaths(const GTable<GBufferPair>& fields) = 0;  // field name, path text
    virtual void SetFormFields(const GTable<GBufferPair>& fields) = 0;
    virtual void SetRequestBody(const GBuffer& body, const GBuffer& contentType) = 0;
    virtual void ClearRequestData() = 0;  // form and file fields, body and content type; not the query

    virtual void Post(GBuffer& response, GProgressDisplay* progress) = 0;
    virtual void Put(GBuffer& response, GProgressDisplay* progress) = 0;
    virtual void Head(GProgressDisplay* progress) = 0;
    virtual void Get(GBuffer& response, GProgressDisplay* progress) = 0;  // resumable when asked
    virtual void Delete(GBuffer& response, GProgressDisplay* progress) = 0;

    // The status line of the last response: true when it reads "HTTP/" version, code and reason.
    virtual bool GetStatus(GString& version, int32_t& code, GString& reason) = 0;
    virtual void GetLastError(GString& text) = 0;
    virtual void GetErrors(GTable<GString>& errors) = 0;  // the last (at most 10), oldest first

    virtual void SetQueryFields(const GTable<GBufferPair>& fields) = 0;  // added to GET and HEAD URLs
    virtual void SetLocalFile(const GPathName& path) = 0;                // bodies go into the file; empty: the buffer
    virtual void DownloadToFile(const GPathName& path, GProgressDisplay* progress) = 0;
    virtual void Download(GBuffer& response, GProgressDisplay* progress) = 0;
    virtual void Cancel() = 0;  // may be called from another thread while a request runs

    virtual int32_t GetResponseHeaderCount() = 0;
    virtual void GetResponseHeaderName(int32_t index, GBuffer& out) = 0;  // out unchanged when out of range
    virtual void GetResponseHeaderValue(int32_t index, GBuffer& out) = 0;

    virtual void SetOtherHeaders(const GBuffer& headers) = 0;
    virtual void GetOtherHeaders(GBuffer& out) = 0;
    virtual void SetResume(bool resume) = 0;  // default off
    virtual void SetResumeFolder(const GPathName& folder) = 0;
    virtual int32_t SetFollowRedirects(bool follow) = 0;  // handed to the components at once
    virtual void SetEncodeURL(bool encode) = 0;           // default on
    virtual void SetProxy(bool enabled, const GString& host, int32_t port, const GString& user, const GString& password,
                          int32_t authScheme) = 0;

    virtual void ApplyLocalFile() = 0;
    virtual void ApplyEncodeURL() = 0;
};
