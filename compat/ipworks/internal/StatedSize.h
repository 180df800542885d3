// The one rule the file-transfer components apply to what a download received: when the server
// stated the file's size as the transfer began, any other count of bytes is a failed transfer, so
// a file cut short or padded never replaces the local one.
#pragma once

#include <cstdint>
#include <string>

namespace ipworks {

// A size the server did not state.
constexpr int64_t kSizeNotStated = -1;

// 0 when `received` bytes are what the server stated (or it stated none: `stated` < 0); else the
// transfer's failure result, with its text in `why`.
int CheckReceivedSize(int64_t stated, int64_t received, std::string& why);

}  // namespace ipworks
