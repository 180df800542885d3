// Implements the POST of one usage batch through libcurl: certificates verified, redirects
// followed only to http and https, and transfer failures mapped to the client's statuses.

#include "AnalyticsSender.h"

#include <curl/curl.h>
#include <strings.h>

#include <memory>
#include <mutex>

namespace {

constexpr char kAllowedProtocols[] = "http,https";
constexpr long kMaxRedirects = 5;

struct CurlFailure {
    CURLcode code;
    AnalyticsStatus status;
};
// Transfer failures that mean more than "the service did not take it".
constexpr CurlFailure kCurlFailures[] = {
    {CURLE_UNSUPPORTED_PROTOCOL, AnalyticsStatus::BadAddress},
    {CURLE_URL_MALFORMAT, AnalyticsStatus::BadAddress},
    {CURLE_OPERATION_TIMEDOUT, AnalyticsStatus::TimedOut},
};

AnalyticsStatus StatusOfTransfer(CURLcode code)
{
    for (const CurlFailure& failure : kCurlFailures)
        if (failure.code == code)
            return failure.status;
    return AnalyticsStatus::SendFailed;
}

size_t DiscardBody(char*, size_t size, size_t count, void*)
{
    return size * count;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The request headers: the body is JSON, and there is no "100 continue" round trip, which would
// only delay the batch.
std::unique_ptr<curl_slist, CurlDeleter> MakeHeaders()
{
    static const char* const kHeaders[] = {"Content-Type: application/json", "Expect:"};
    std::unique_ptr<curl_slist, CurlDeleter> list;
    for (const char* header : kHeaders) {
        curl_slist* grown = curl_slist_append(list.get(), header);
        if (grown == nullptr)
            return nullptr;
        list.release();
        list.reset(grown);
    }
    return list;
}

bool Configure(CURL* curl, const std::string& url, const std::string& json, curl_slist* headers, int64_t timeoutMs)
{
    bool ok = true;
    auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(curl, option, value) == CURLE_OK; };
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    set(CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    set(CURLOPT_POSTREDIR, long(CURL_REDIR_POST_ALL));  // a redirected batch stays a POST
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_TIMEOUT_MS, long(timeoutMs));
    set(CURLOPT_CONNECTTIMEOUT_MS, long(timeoutMs));
    set(CURLOPT_HTTPHEADER, headers);
    set(CURLOPT_POSTFIELDS, json.data());
    set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(json.size()));
    set(CURLOPT_WRITEFUNCTION, &DiscardBody);
    return ok;
}

}  // namespace

bool IsAnalyticsAddress(const std::string& url)
{
    if (url.find('\0') != std::string::npos)
        return false;
    return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

AnalyticsStatus PostAnalyticsBatch(const std::string& url, const std::string& json, int64_t timeoutMs)
{
    if (!IsAnalyticsAddress(url))
        return AnalyticsStatus::BadAddress;
    if (timeoutMs <= 0)
        return AnalyticsStatus::TimedOut;
    static std::once_flag started;
    std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    const std::unique_ptr<curl_slist, CurlDeleter> headers = MakeHeaders();
    if (!curl || !headers || !Configure(curl.get(), url, json, headers.get(), timeoutMs))
        return AnalyticsStatus::SendFailed;

    const CURLcode code = curl_easy_perform(curl.get());
    if (code != CURLE_OK)
        return StatusOfTransfer(code);
    long httpStatus = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &httpStatus);
    return httpStatus >= 200 && httpStatus < 300 ? AnalyticsStatus::Done : AnalyticsStatus::SendFailed;
}
