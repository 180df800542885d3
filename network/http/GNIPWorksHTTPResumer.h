#pragma once

#include <cstdint>

#include "base/core/GBuffer.h"
#include "base/core/GHashTable.h"
#include "base/files/GPathName.h"

class GFileOutStream;
class GNLocalFilePlacement;

// Lets a GET into a local file continue where an interrupted GET of the same URL stopped. In a cache
// folder it keeps one partial file per download ("HTTPDownload_" and a unique part) and beside it a
// record ("HTTPDownload_...txt": the URL, CR LF, the expected Content-Length).
class GNIPWorksHTTPResumer {
public:
    // Looks for the record of the URL in the folder, else makes a new partial file.
    GNIPWorksHTTPResumer(const GPathName& cacheFolder, const GBuffer& url);
    GNIPWorksHTTPResumer(const GNIPWorksHTTPResumer&) = delete;
    GNIPWorksHTTPResumer& operator=(const GNIPWorksHTTPResumer&) = delete;
    // Closes the partial file; removes it when it has no record (it could not be resumed).
    virtual ~GNIPWorksHTTPResumer();

    bool IsRecordFound() const { return recordFound_; }
    // Given the headers of a HEAD answer (empty when no record was found): true when a GET is to be
    // sent, with `range` the byte range to ask for (empty for the whole body); false when the partial
    // file is already complete.
    bool PrepareRequest(const GHashTable<GBuffer, GBuffer>& headers, GBuffer& range);
    // The transfer of the answer to the GET begins: the components start it only for the whole of
    // what was asked (for a range, a 206), so from now on its body belongs in the partial file. A
    // new record is written when the answer states a Content-Length. An answer to a range whose
    // Content-Range is not the rest of the recorded length from the offset asked for discards the
    // download and raises the range error.
    void OnResponseHeaders(const GHashTable<GBuffer, GBuffer>& headers);
    // Appends body bytes of an accepted answer to the partial file; the count written.
    int32_t WriteData(const void* data, int32_t length);
    int32_t GetPercentage() const { return percentage_; }
    // Whether an answer's transfer began, so that its body belongs in the partial file.
    bool IsAnswerAccepted() const { return answerAccepted_; }
    bool WasRangeAsked() const { return rangeAsked_; }
    // Puts the finished partial file in place of the destination (an existing one keeps its owner,
    // group, ACLs, other attributes and mode) and removes it and its record. A partial file whose
    // size is not the recorded length is discarded instead, and the range error (the protocol
    // error for a whole body) is raised.
    bool Finish(const GPathName& destination);
    // The same into a destination decided before the answer came.
    bool Finish(GNLocalFilePlacement& placement);
    // Removes the partial file and its record, so that the next GET of the URL starts over.
    void Discard();

    const GPathName& GetPartialFile() const { return partialFile_; }
    const GPathName& GetRecordFile() const { return recordFile_; }

private:
    void FindRecord();
    bool TryRecord(const GPathName& candidate);
    void MakePartialFile();
    void StartOver();
    void CloseWriter();
    bool ContinuesPartialFile(const GHashTable<GBuffer, GBuffer>& headers) const;
    [[noreturn]] void DiscardAndFail(int32_t code);

    GPathName cacheFolder_;
    GBuffer url_;
    GFileOutStream* writer_ = nullptr;
    GPathName partialFile_;
    GPathName recordFile_;
    bool recordFound_ = false;
    int64_t recordedLength_ = 0;
    int64_t offset_ = 0;  // of the range asked for
    int32_t percentage_ = 0;
    bool rangeAsked_ = false;
    bool answerAccepted_ = false;
};
