// Implements the upload component: a multipart form of files and fields that an HTTP component it
// owns sends as one POST, so that requests, redirects, certificate checks and the interrupt are the
// HTTP component's; its events are passed on under the upload component's numbers.
#include "compat/ipworks/internal/HTTPFormBody.h"
#include "compat/ipworks/IPWorksComponent.h"
#include "compat/ipworks/IPWorksHTTP.h"
#include "compat/ipworks/internal/IPWorksProperties.h"
#include "compat/ipworks/internal/IPWorksResults.h"
#include "compat/ipworks/IPWorksWebUpload.h"
#include "compat/posix/PosixIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace ipworks {

namespace {

// Each upload property is the HTTP component's property of the same role.
struct PropertyRoute {
    int upload;
    int http;
};
constexpr PropertyRoute kPropertyRoutes[] = {
    {IPWORKS_WEBUPLOAD_PROP_AUTHORIZATION, IPWORKS_HTTP_PROP_AUTHORIZATION},
    {IPWORKS_WEBUPLOAD_PROP_AUTH_SCHEME, IPWORKS_HTTP_PROP_AUTH_SCHEME},
    {IPWORKS_WEBUPLOAD_PROP_LOCAL_FILE, IPWORKS_HTTP_PROP_LOCAL_FILE},
    {IPWORKS_WEBUPLOAD_PROP_OTHER_HEADERS, IPWORKS_HTTP_PROP_OTHER_HEADERS},
    {IPWORKS_WEBUPLOAD_PROP_HEADER_COUNT, IPWORKS_HTTP_PROP_HEADER_COUNT},
    {IPWORKS_WEBUPLOAD_PROP_HEADER_NAME, IPWORKS_HTTP_PROP_HEADER_NAME},
    {IPWORKS_WEBUPLOAD_PROP_HEADER_VALUE, IPWORKS_HTTP_PROP_HEADER_VALUE},
    {IPWORKS_WEBUPLOAD_PROP_PASSWORD, IPWORKS_HTTP_PROP_PASSWORD},
    {IPWORKS_WEBUPLOAD_PROP_STATUS_LINE, IPWORKS_HTTP_PROP_STATUS_LINE},
    {IPWORKS_WEBUPLOAD_PROP_TIMEOUT, IPWORKS_HTTP_PROP_TIMEOUT},
    {IPWORKS_WEBUPLOAD_PROP_KEPT_DATA_LIMIT, IPWORKS_HTTP_PROP_TRANSFERRED_DATA_LIMIT},
    {IPWORKS_WEBUPLOAD_PROP_URL, IPWORKS_HTTP_PROP_URL},
    {IPWORKS_WEBUPLOAD_PROP_USER, IPWORKS_HTTP_PROP_USER},
};

int HTTPPropertyOf(int property)
{
    for (const PropertyRoute& route : kPropertyRoutes)
        if (route.upload == property)
            return route.http;
    return -1;
}

// Events of the HTTP component passed on unchanged (same ids and records).
constexpr int kPassedEvents[] = {
    IPWORKS_HTTP_EVENT_ERROR,
    IPWORKS_HTTP_EVENT_REDIRECT,
    IPWORKS_HTTP_EVENT_SSL_SERVER_AUTHENTICATION,
};

// Thrown into the HTTP component when the upload's own sink failed, so that its transfer ends.
struct SinkStopped {};

// A file the form can send: a regular file that can be opened for reading now.
bool IsReadableFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status {};
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    PosixIO::CloseDescriptor(fd);
    return regular;
}

// One part of the form, in the order added: a file (path and the name announced) or a value.
struct Part {
    std::string name;
    std::string data;      // the value, or the file's path
    std::string fileName;  // announced name; files only
    bool isFile = false;
};

class WebUploadComponent final : public Component, private HTTPFormBody {
public:
    WebUploadComponent(IPWorksEventSink sink, void* context)
        : Component(sink, context), http_(CreateFormSendingHTTPComponent(&WebUploadComponent::OnHTTPEvent, this, this))
    {
        // The upload has no redirect policy of its own: redirects are offered for following, and
        // the sink decides.
        FollowRedirects();
    }

    int Set(int property, int index, const void* value, int length) override
    {
        const int http = HTTPPropertyOf(property);
        if (http < 0)
            return Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown property");
        http_->ClearError();
        return Mirror(http_->Set(http, index, value, length));
    }

    void* Get(int property, int index, int* length, int64_t* value64) override
    {
        const int http = HTTPPropertyOf(property);
        if (http < 0) {
            Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown property");
            return nullptr;
        }
        http_->ClearError();
        void* value = http_->Get(http, index, length, value64);
        Mirror(http_->LastErrorCode());
        return value;
    }

    int Do(int method, int paramCount, void* params[], int paramLengths[]) override
    {
        if (method == IPWORKS_WEBUPLOAD_METHOD_INTERRUPT)
            return http_->Do(IPWORKS_HTTP_METHOD_INTERRUPT, 0, nullptr, nullptr);
        if (IsRunning())
            return FailBusy();
        switch (method) {
        case IPWORKS_WEBUPLOAD_METHOD_ADD_FILE:
            return AddFile(
                TextParameter(0, paramCount, params, paramLengths), TextParameter(1, paramCount, params, paramLengths),
                paramCount > 2 ? std::optional<std::string>(TextParameter(2, paramCount, params, paramLengths))
                               : std::nullopt);
        case IPWORKS_WEBUPLOAD_METHOD_ADD_FIELD:
            return AddField(TextParameter(0, paramCount, params, paramLengths),
                            TextParameter(1, paramCount, params, paramLengths));
        case IPWORKS_WEBUPLOAD_METHOD_CONFIG:
            return RunHTTP(IPWORKS_HTTP_METHOD_CONFIG, paramCount, params, paramLengths);
        case IPWORKS_WEBUPLOAD_METHOD_RESET:
            parts_.clear();
            return RunHTTP(IPWORKS_HTTP_METHOD_RESET, 0, nullptr, nullptr);
        case IPWORKS_WEBUPLOAD_METHOD_UPLOAD:
            return Upload(paramCount, params, paramLengths);
        default:
            return Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown method");
        }
    }

    bool IsInterrupt(int method) const override { return method == IPWORKS_WEBUPLOAD_METHOD_INTERRUPT; }

private:
    void FollowRedirects()
    {
        http_->Set(IPWORKS_HTTP_PROP_FOLLOW_REDIRECTS, 0, IPWorksIntValue(IPWORKS_HTTP_REDIRECT_FOLLOW), 0);
    }

    // Takes the HTTP component's result and error as the upload's own.
    int Mirror(int result) { return result != 0 ? Fail(result, http_->LastError()) : 0; }

    int RunHTTP(int method, int paramCount, void* params[], int paramLengths[])
    {
        http_->ClearError();
        int result = http_->Do(method, paramCount, params, paramLengths);
        try {
            http_->RethrowSinkException();
        } catch (const SinkStopped&) {
            // The upload's own sink failed; its exception is thrown again by the upload's call.
        }
        return Mirror(result);
    }

    // A name goes into the form whole or not at all: curl reads it up to its first NUL. A value
    // goes with its length.
    int RefuseCut(const std::string& text, const char* what)
    {
        return text.find('\0') == std::string::npos
                   ? 0
                   : Fail(IPWORKS_ERR_INVALID_VALUE, std::string(what) + " holds a NUL character");
    }

    int AddField(const std::string& name, const std::string& value)
    {
        if (const int refused = RefuseCut(name, "The field name"))
            return refused;
        parts_.push_back({name, value, std::string(), false});
        return 0;
    }

    // Without an announced name the form names the file by the path's last component.
    int AddFile(const std::string& name, const std::string& path, const std::optional<std::string>& announced)
    {
        if (const int refused = RefuseCut(name, "The field name"))
            return refused;
        if (const int refused = RefuseCut(announced.value_or(std::string()), "The file name"))
            return refused;
        if (const int refused = RefuseCut(path, "The file's path"))
            return refused;
        if (path.empty() || !IsReadableFile(path))
            return Fail(IPWORKS_ERR_LOCAL_FILE, std::string(TextOfResult(IPWORKS_ERR_LOCAL_FILE)) + ": " + path);
        parts_.push_back({name, path, announced ? *announced : PosixIO::BaseNameOf(path), true});
        return 0;
    }

    int Upload(int paramCount, void* params[], int paramLengths[])
    {
        const RunningScope uploading(*this);
        lastPercent_ = -1;
        // A reset put the redirect policy back to its default.
        FollowRedirects();
        return RunHTTP(IPWORKS_HTTP_METHOD_POST, paramCount > 0 ? 1 : 0, params, paramLengths);
    }

    // Names and file names are written by curl with quotes, CR and LF percent-escaped, so that no
    // name can end its header or add one.
    curl_mime* Build(CURL* easy) override
    {
        std::unique_ptr<curl_mime, decltype(&curl_mime_free)> form(curl_mime_init(easy), &curl_mime_free);
        if (!form)
            return nullptr;
        for (const Part& part : parts_) {
            curl_mimepart* added = curl_mime_addpart(form.get());
            if (!added || curl_mime_name(added, part.name.c_str()) != CURLE_OK)
                return nullptr;
            const CURLcode filled = part.isFile ? curl_mime_filedata(added, part.data.c_str())
                                                : curl_mime_data(added, part.data.data(), part.data.size());
            if (filled != CURLE_OK || (part.isFile && curl_mime_filename(added, part.fileName.c_str()) != CURLE_OK))
                return nullptr;
        }
        return form.release();
    }

    static int OnHTTPEvent(void* self, int eventId, void* params)
    {
        auto* component = static_cast<WebUploadComponent*>(self);
        const int result = component->PassOn(eventId, params);
        if (component->SinkFailed())
            throw SinkStopped{};
        return result;
    }

    // The answer's bytes are the upload's transfer; the form's sending is its upload progress.
    int PassOn(int eventId, void* params)
    {
        for (int passed : kPassedEvents)
            if (passed == eventId)
                return Fire(eventId, params);
        if (eventId != IPWORKS_HTTP_EVENT_TRANSFER || !params)
            return 0;
        auto* transfer = static_cast<IPWorksHTTPTransferEvent*>(params);
        if (transfer->direction == IPWORKS_DIRECTION_FROM_SERVER)
            return Fire(IPWORKS_WEBUPLOAD_EVENT_TRANSFER, params);
        if (transfer->percentDone == lastPercent_)
            return 0;
        lastPercent_ = transfer->percentDone;
        IPWorksWebUploadUploadProgressEvent progress{transfer->percentDone};
        return Fire(IPWORKS_WEBUPLOAD_EVENT_UPLOAD_PROGRESS, &progress);
    }

    std::vector<Part> parts_;
    int lastPercent_ = -1;
    std::unique_ptr<Component> http_;  // last: destroyed first, while the parts it reads still live
};

}  // namespace

std::unique_ptr<Component> CreateWebUploadComponent(IPWorksEventSink sink, void* context)
{
    return std::make_unique<WebUploadComponent>(sink, context);
}

}  // namespace ipworks
