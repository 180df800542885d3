// The rules the file-transfer components apply to the sizes a server states: a download must
// bring the size stated as it began, so that a file cut short or padded never replaces the local
// one; an upload counts as done only when the server states it keeps the local file's size, and a
// resumed one only continues a remote file that can become the local one.
#pragma once

#include <cstdint>
#include <string>

namespace ipworks {

// A size the server did not state.
constexpr int64_t kSizeNotStated = -1;

// 0 when `received` bytes are what the server stated (or it stated none: `stated` < 0); else the
// transfer's failure result, with its text in `why`.
int CheckReceivedSize(int64_t stated, int64_t received, std::string& why);

// 0 when an upload resumed at `start` of a local file of `total` bytes may go on over a remote file
// the server states to hold `remote` bytes: the remote file must hold the `start` bytes before the
// offset, and no more than the local file, whose end would leave the old bytes after it. A size
// not stated (`remote` < 0) cannot show that. Else the transfer's failure result, with its text in
// `why`.
int CheckResumedUploadTarget(int64_t remote, int64_t start, int64_t total, std::string& why);

// 0 when the server states it keeps `total` bytes after an upload of a file of that size (or
// states no size: `stated` < 0); else the transfer's failure result, with its text in `why`.
int CheckKeptSize(int64_t stated, int64_t total, std::string& why);

}  // namespace ipworks
