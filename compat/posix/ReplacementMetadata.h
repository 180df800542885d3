// What a file written in place of another takes over from it: everything but its contents and
// times, as a copy carries it.
#pragma once

#include "ItemCopy.h"

namespace PosixCopy {

// Carries the replaced file `old` onto its open replacement `made` (owner and group where the
// writer may give them, ACLs and other attributes, mode, never more open than the old file). 0,
// or the error number.
int CarryOntoReplacement(const Source& old, int made);
// The same, gathering in `notKept` what the replacement could not keep (NotKept).
int CarryOntoReplacement(const Source& old, int made, unsigned& notKept);

}  // namespace PosixCopy
