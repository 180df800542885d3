// Implements the record of a move's own status changes: per item (device and inode), the status-
// change time before and after each change, with the modification time and size it left.

#include "OwnDatings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <utility>
#include <vector>

#include "CopyJudgement.h"
#include "PosixIO.h"

namespace PosixCopy {

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;

struct Change {
    int64_t before;
    int64_t after;
    int64_t modified;
    off_t size;
};

int64_t ModifiedOf(const struct stat& status)
{
    return int64_t(status.st_mtim.tv_sec) * kNanosecondsPerSecond + status.st_mtim.tv_nsec;
}

}  // namespace

struct OwnDatings::Record {
    std::map<std::pair<dev_t, ino_t>, std::vector<Change>> changes;
};

namespace {

thread_local OwnDatings::Record* inUse = nullptr;

}  // namespace

OwnDatings::OwnDatings()
{
    if (inUse != nullptr)
        return;
    record_ = std::make_unique<Record>();
    inUse = record_.get();
}

OwnDatings::~OwnDatings()
{
    if (record_ != nullptr)
        inUse = nullptr;
}

void NoteOwnChange(const struct stat& before, int item)
{
    struct stat after;
    if (inUse == nullptr || fstat(item, &after) != 0 || after.st_dev != before.st_dev ||
        after.st_ino != before.st_ino || ChangeTimeOf(after) == ChangeTimeOf(before))
        return;
    inUse->changes[{after.st_dev, after.st_ino}].push_back(
        Change{ChangeTimeOf(before), ChangeTimeOf(after), ModifiedOf(after), after.st_size});
}

int64_t ChangedBeforeOwn(const struct stat& status)
{
    int64_t changed = ChangeTimeOf(status);
    if (inUse == nullptr)
        return changed;
    const auto found = inUse->changes.find({status.st_dev, status.st_ino});
    if (found == inUse->changes.end())
        return changed;
    // Back through the changes, each from the status the next one found.
    for (bool earlier = true; earlier;) {
        earlier = false;
        for (const Change& change : found->second) {
            if (change.after == changed && change.before < changed && change.modified == ModifiedOf(status) &&
                change.size == status.st_size) {
                changed = change.before;
                earlier = true;
                break;
            }
        }
    }
    return changed;
}

int UnlinkNoting(int folder, const char* name, const struct stat& status)
{
    PosixIO::Descriptor item;
    struct stat before;
    // Only the item looked at, as it was looked at: what anyone changed since is not the move's.
    if (inUse != nullptr && status.st_nlink > 1 && !S_ISDIR(status.st_mode)) {
        item.Reset(openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (item.IsOpen() && (fstat(item.Get(), &before) != 0 || before.st_dev != status.st_dev ||
                              before.st_ino != status.st_ino || ChangeTimeOf(before) != ChangeTimeOf(status)))
            item.Reset(-1);
    }
    if (unlinkat(folder, name, 0) != 0)
        return errno;
    if (item.IsOpen())
        NoteOwnChange(before, item.Get());
    return 0;
}

}  // namespace PosixCopy
