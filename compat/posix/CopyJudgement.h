// What a removal of items that were copied elsewhere needs so that it never misses a change made
// after the copy: a time on the file system's clock taken before the copy began, each item's
// status-change time to hold against it, and the comparison of an item with its copy.

#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace PosixCopy {

// A time on the file system's clock (nanoseconds) that divides what was written before the call,
// dated earlier, from what is written after it, dated at this time or later; it takes up to a tick
// or two.
int64_t FileClockTick();

// The finest step (nanoseconds) in which the file system of the open item keeps times, as the item
// shows it: two seconds on FAT, else the largest power of ten up to a second that divides the times
// only the kernel sets (status change, birth). Never finer than the file system keeps.
int64_t TimeGranularity(int item);

// FileClockTick for the file system of the open item, whose times are cut to its granularity: the
// next whole step of it, once the clock has passed that (up to the step: a second on a file system
// that keeps whole seconds).
int64_t FileClockTickOn(int item);

// The item's status-change time in nanoseconds: a write, a new or removed name in a folder, a
// rename, a mode or owner change each move it.
int64_t ChangeTimeOf(const struct stat& status);

// The attributes of the open file or folder that a copy carries (ACLs among them; not the security
// labels the system gives each item by where it lives), by name and sorted: what the comparison with
// a copy compares, and what stands in for it where the copy has changed since. False when they
// cannot be read.
bool CarriedAttributes(int fd, std::vector<std::pair<std::string, std::string>>& attributes);

enum class Likeness { Same, Differs, Unreadable };

// Whether `name` in the open folder `folder`, looked at as `status`, is as its copy `copyName` in the
// open folder `copyFolder`: kind, mode, owner and group; for all but folders size, modification time
// (as far as the copy's file system keeps it) and device numbers; attributes a copy carries, a file's bytes and a link's text. An item swapped
// since it was looked at differs; one that cannot be opened or read is Unreadable. `ownMode`, where
// the caller holds a lend of the original's owner access, is the mode the lend gives back: the
// original is judged with it while it has the mode lent.
constexpr mode_t kModeAsItIs = mode_t(-1);
Likeness LikeItsCopy(int folder, const char* name, const struct stat& status, int copyFolder, const char* copyName,
                     mode_t lentMode = kModeAsItIs, mode_t ownMode = kModeAsItIs);

// The folder `relative` leads to below the open folder `root` (itself when empty), never through a
// link or out of it; path-only. -1 with errno when there is none.
int OpenBeneath(int root, const std::string& relative);

}  // namespace PosixCopy
