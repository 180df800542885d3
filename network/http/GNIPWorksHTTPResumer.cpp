// Implements resumable downloads: finding the record of a URL, choosing the byte range to ask for,
// writing the record and the partial file while the answer arrives, and moving the finished file
// into place.
#include "network/http/GNIPWorksHTTPResumer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/streams/GBin2TextStream.h"
#include "base/streams/GBufferedInStreamDecorator.h"
#include "base/messages/GException.h"
#include "base/messages/GExceptionContext.h"
#include "base/streams/GFileBase.h"
#include "base/streams/GFileInStream.h"
#include "base/streams/GFileOutStream.h"
#include "base/files/GFileSystem.h"
#include "base/files/GFileSystemIterator.h"
#include "base/text/GString.h"
#include "base/text/GUTF8Encoding.h"
#include "base/messages/GErrorCodes.h"
#include "base/messages/PUNIXSystemException.h"
#include "base/streams/PUNIXFileItems.h"
#include "compat/posix/PosixIO.h"
#include "network/core/GNException.h"
#include "network/core/internal/GNLocalFilePlacement.h"
#include "network/core/internal/GNMessageIds.h"

namespace {

const char kPartialPrefix[] = "HTTPDownload_";
const char kRecordExtension[] = "txt";
const char kContentLength[] = "Content-Length";
constexpr int32_t kRecordReadBuffer = 1024;
// The unique part of a partial file's name: five decimal digits.
constexpr unsigned kUniqueNumbers = 100000;

bool StartsWith(const GBuffer& text, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    return size_t(text.GetLength()) >= length && std::memcmp(text.GetBytes(), prefix, length) == 0;
}

GBuffer UTF8Of(const GString& text)
{
    return text.ToBuffer(GUTF8Encoding::GetInstance());
}

// Only files named "HTTPDownload_....txt" are records; anything else in the folder is left alone.
bool IsRecordName(const GPathName& path)
{
    return UTF8Of(path.GetExtension()) == GBuffer(kRecordExtension) &&
           StartsWith(UTF8Of(path.GetNameWithoutExtension()), kPartialPrefix);
}

const GBuffer* FindHeader(const GHashTable<GBuffer, GBuffer>& headers, const char* name)
{
    return headers.Find(GBuffer(name));
}

bool IsDecimal(const GBuffer& text)
{
    if (text.IsEmpty())
        return false;
    for (int32_t i = 0; i < text.GetLength(); ++i) {
        if (text.GetBytes()[i] < '0' || text.GetBytes()[i] > '9')
            return false;
    }
    return true;
}

// A header's value by its name in any letter case; null when it is missing.
const GBuffer* FindHeaderAnyCase(const GHashTable<GBuffer, GBuffer>& headers, const char* name)
{
    for (const auto& slot : headers) {
        if (strcasecmp(slot.key.GetCString(), name) == 0)
            return &slot.value;
    }
    return nullptr;
}

// Reads the digits at `at` into `value` and moves past them; false when there are none.
bool ReadNumber(const char*& at, int64_t& value)
{
    if (*at < '0' || *at > '9')
        return false;
    const char* start = at;
    while (*at >= '0' && *at <= '9')
        ++at;
    value = GBuffer(start, int32_t(at - start)).ToInt64();
    return true;
}

// "bytes first-last/complete" (complete may be "*"); false for any other form.
bool ParseContentRange(const GBuffer& text, int64_t& first, int64_t& last, int64_t& complete)
{
    const char* at = text.GetCString();
    if (strncasecmp(at, "bytes ", 6) != 0)
        return false;
    at += 6;
    if (!ReadNumber(at, first) || *at++ != '-' || !ReadNumber(at, last) || *at++ != '/')
        return false;
    complete = -1;
    if (*at == '*')
        ++at;
    else if (!ReadNumber(at, complete))
        return false;
    return *at == 0;
}

int64_t SizeOf(const GPathName& path)
{
    GExceptionContextScope scope(path);
    GFileBase<PUNIXFileImp> file(path, false);
    return file.GetSize();
}

}  // namespace

GNIPWorksHTTPResumer::GNIPWorksHTTPResumer(const GPathName& cacheFolder, const GBuffer& url)
    : cacheFolder_(cacheFolder), url_(url)
{
    FindRecord();
    if (!recordFound_)
        MakePartialFile();
}

GNIPWorksHTTPResumer::~GNIPWorksHTTPResumer()
{
    try {
        CloseWriter();
        const bool hasRecord = !recordFile_.IsEmpty() && GFileSystem::FileExists(recordFile_);
        if (!hasRecord && !partialFile_.IsEmpty())
            GFileSystem::TryDeleteFile(partialFile_);
    } catch (...) {
        // A destructor never throws; a partial file left behind is only a leftover.
    }
}

void GNIPWorksHTTPResumer::FindRecord()
{
    for (GFileSystemIterator it(cacheFolder_, GFileSystem::kKindFile, 0); it != GFileSystemIterator::End; ++it) {
        if (IsRecordName(*it) && TryRecord(*it))
            return;
    }
}

// A record matches when its first line is the URL, byte for byte, and it has a second line.
bool GNIPWorksHTTPResumer::TryRecord(const GPathName& candidate)
{
    try {
        GFileInStream file(candidate);
        GBufferedInStreamDecorator buffered(&file, kRecordReadBuffer);
        GBin2TextStream reader(&buffered, GUTF8Encoding::GetInstance());
        GString line;
        if (!reader.ReadLine(line) || UTF8Of(line) != url_)
            return false;
        if (!reader.ReadLine(line))
            return false;
        // Paths are taken only from a record that matched, so that a new partial file is never
        // paired with another download's record. The partial file is named by the record's own
        // name, so it always lies in the same folder.
        partialFile_ = GPathName(cacheFolder_, GPathName(candidate.GetNameWithoutExtension()));
        recordFile_ = candidate;
        recordedLength_ = UTF8Of(line).ToInt64();
        recordFound_ = true;
        return true;
    } catch (const GException&) {
        return false;  // an unreadable record is no record
    }
}

// Made owner-only, so that nobody else reads the download while it arrives.
void GNIPWorksHTTPResumer::MakePartialFile()
{
    partialFile_.Clear();
    if (!GFileSystem::IsFolder(cacheFolder_))
        GFileSystem::CreateFolder(cacheFolder_);
    unsigned seed = unsigned(clock()) ^ unsigned(time(nullptr));
    unsigned number = unsigned(rand_r(&seed)) % kUniqueNumbers;
    for (unsigned tries = 0; tries < kUniqueNumbers; ++tries, number = (number + 1) % kUniqueNumbers) {
        char name[sizeof kPartialPrefix + 5];
        std::snprintf(name, sizeof name, "%s%05u", kPartialPrefix, number);
        const GPathName candidate(cacheFolder_, GPathName(name));
        const PosixIO::Descriptor made(PosixIO::RetryInterrupted([&] {
            return open(PUNIXPathBytes(candidate).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        }));
        if (made.IsOpen()) {
            partialFile_ = candidate;
            return;
        }
        if (errno != EEXIST)
            throw PUNIXSystemException(errno);
    }
    throw GSimpleException(kErrNoUniqueName);
}

void GNIPWorksHTTPResumer::StartOver()
{
    Discard();
    recordedLength_ = 0;
    percentage_ = 0;
    MakePartialFile();
}

bool GNIPWorksHTTPResumer::PrepareRequest(const GHashTable<GBuffer, GBuffer>& headers, GBuffer& range)
{
    range = GBuffer();
    rangeAsked_ = false;
    if (!recordFound_)
        return true;
    // A record whose partial file is gone cannot be resumed.
    if (partialFile_.IsEmpty() || !GFileSystem::FileExists(partialFile_)) {
        StartOver();
        return true;
    }
    const GBuffer* length = FindHeader(headers, kContentLength);
    if (length && !length->IsEmpty() && length->ToInt64() == recordedLength_) {
        const int64_t size = SizeOf(partialFile_);
        if (size >= 0 && size < recordedLength_) {
            percentage_ = int32_t(size * 100 / recordedLength_);
            range = GBuffer(size);
            range.Append('-');
            rangeAsked_ = true;
            offset_ = size;
            return true;
        }
        if (size == recordedLength_) {
            percentage_ = 100;
            return false;
        }
    }
    StartOver();
    return true;
}

void GNIPWorksHTTPResumer::OnResponseHeaders(const GHashTable<GBuffer, GBuffer>& headers)
{
    answerAccepted_ = true;
    if (rangeAsked_ && !ContinuesPartialFile(headers))
        DiscardAndFail(kGNErrRangeNotSupported);
    if (recordFound_ || partialFile_.IsEmpty())
        return;
    const GBuffer* length = FindHeader(headers, kContentLength);
    if (!length || !IsDecimal(*length))
        return;  // without a known length the download cannot be resumed later
    recordFile_ = partialFile_;
    recordFile_.SetExtension(GString(kRecordExtension));
    // Owner-only, as the partial file: the URL may carry what only its user should see.
    const PosixIO::Descriptor record(PosixIO::RetryInterrupted([&] {
        return open(PUNIXPathBytes(recordFile_).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    }));
    const GBuffer text = url_ + GBuffer("\r\n") + *length;
    const int error = !record.IsOpen() ? errno
                      : fchmod(record.Get(), 0600) != 0
                          ? errno
                          : PosixIO::WriteAll(record.Get(), text.GetBytes(), size_t(text.GetLength()));
    if (error != 0)
        throw PUNIXSystemException(error);
    recordedLength_ = length->ToInt64();
}

int32_t GNIPWorksHTTPResumer::WriteData(const void* data, int32_t length)
{
    if (partialFile_.IsEmpty() || !answerAccepted_ || length <= 0)
        return 0;
    if (!writer_) {
        writer_ = new GFileOutStream(partialFile_, false);
        writer_->Seek(writer_->GetSize());
    }
    return writer_->Write(GBuffer(data, length));
}

// The answer must be the bytes from the offset asked for to the end of the recorded length.
bool GNIPWorksHTTPResumer::ContinuesPartialFile(const GHashTable<GBuffer, GBuffer>& headers) const
{
    const GBuffer* range = FindHeaderAnyCase(headers, "Content-Range");
    int64_t first = 0;
    int64_t last = 0;
    int64_t complete = 0;
    return range && ParseContentRange(*range, first, last, complete) && first == offset_ &&
           last == recordedLength_ - 1 && (complete < 0 || complete == recordedLength_);
}

void GNIPWorksHTTPResumer::DiscardAndFail(int32_t code)
{
    Discard();
    throw GNException(code);
}

void GNIPWorksHTTPResumer::Discard()
{
    CloseWriter();
    if (!partialFile_.IsEmpty())
        GFileSystem::TryDeleteFile(partialFile_);
    if (!recordFile_.IsEmpty())
        GFileSystem::TryDeleteFile(recordFile_);
    partialFile_.Clear();
    recordFile_.Clear();
    recordFound_ = false;
    answerAccepted_ = false;
}

bool GNIPWorksHTTPResumer::Finish(const GPathName& destination)
{
    if (partialFile_.IsEmpty())
        return false;
    GNLocalFilePlacement placement(destination);
    return Finish(placement);
}

bool GNIPWorksHTTPResumer::Finish(GNLocalFilePlacement& placement)
{
    if (partialFile_.IsEmpty())
        return false;
    CloseWriter();
    // Without a record the length was never announced, and there is nothing to hold the file to.
    const bool hasRecord = !recordFile_.IsEmpty() && GFileSystem::FileExists(recordFile_);
    if (hasRecord && SizeOf(partialFile_) != recordedLength_)
        DiscardAndFail(rangeAsked_ ? kGNErrRangeNotSupported : kGNErrHTTPProtocol);
    if (GFileSystem::FileExists(partialFile_))
        GFileSystem::SetLocked(partialFile_, false);
    placement.PutInPlace(partialFile_, true, true);
    GFileSystem::TryDeleteFile(partialFile_);
    if (!recordFile_.IsEmpty())
        GFileSystem::TryDeleteFile(recordFile_);
    return true;
}

void GNIPWorksHTTPResumer::CloseWriter()
{
    delete writer_;
    writer_ = nullptr;
}
