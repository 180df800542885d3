// Result codes of socket failures and the plain texts of result codes, shared by the components.
#pragma once

namespace ipworks {

// The result code of a failed socket call's errno; `fallback` when the errno has no code.
int ResultOfSocketErrno(int error, int fallback);

// The plain text of a result code ("Connection refused"); a general text for codes not listed.
const char* TextOfResult(int code);

}  // namespace ipworks
