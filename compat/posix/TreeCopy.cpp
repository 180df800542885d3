// Implements the tree copy: a walk over its own stack of levels (each an open source folder and
// its open copy, with the listing read whole), at most a bounded number of them open at a time
// (deeper walks open a folder above again through "..", checked to be the same folder), items
// before folders, and each folder's metadata carried once everything in it is complete.

#include "TreeCopy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <set>

#include "PosixIO.h"

namespace PosixCopy {

namespace {

// Levels with open descriptors, two each: at most this many, and at most an eighth of the limit on
// open files, so that a deep tree never runs out of them.
constexpr size_t kMostOpenLevels = 32;
constexpr size_t kLeastOpenLevels = 2;
constexpr size_t kListingBuffer = 32768;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kNewFolderMode = 0700;

using PosixIO::JoinPath;

struct Entry {
    std::string name;
    unsigned char type;  // DT_*
};

// One folder on the way down: the source folder, its copy, and how far its copy has come.
struct Level {
    Source own;                        // the source folder (the top's is the caller's)
    const Source* external = nullptr;  // the top's
    int into = -1;                     // the copy; -1 while closed
    ItemIdentity ownIdentity;          // what "..", opened from below, must be while they are closed
    ItemIdentity intoIdentity;
    std::vector<Entry> entries;  // items first, then folders
    size_t next = 0;
    size_t sourceLength = 0;  // the lengths of the paths of the level above
    size_t targetLength = 0;
    size_t relativeLength = 0;

    const Source& From() const { return external != nullptr ? *external : own; }
    bool IsOpen() const { return From().Fd() >= 0; }
    void CloseBoth()
    {
        if (external != nullptr)
            return;  // the caller's
        own.Close();
        if (into >= 0)
            PosixIO::CloseDescriptor(into);
        into = -1;
    }
};

size_t OpenLevelsAllowed()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kMostOpenLevels;
    return std::clamp(size_t(limit.rlim_cur / 8), kLeastOpenLevels, kMostOpenLevels);
}

// A name after a path, in place; an empty path stays relative.
void AppendName(std::string& path, const std::string& name)
{
    if (!path.empty() && path != "/")
        path += '/';
    path += name;
}

// Notes where and why the copy stopped; false, for the caller to return.
bool Failed(TreeFailure& failure, int error, const std::string& path, bool folder)
{
    failure = TreeFailure{error, path, folder};
    return false;
}

unsigned char TypeOfMode(mode_t mode)
{
    return S_ISDIR(mode) ? DT_DIR : S_ISREG(mode) ? DT_REG : S_ISLNK(mode) ? DT_LNK : DT_UNKNOWN;
}

class Walker {
public:
    Walker(TreeClient& client, const TreeOptions& options, HardLinks& links, const Creation& creation, int top,
           TreeFailure& failure)
        : client_(client),
          options_(options),
          links_(links),
          creation_(creation),
          top_(top),
          failure_(failure),
          openLevels_(OpenLevelsAllowed()),
          buffer_(kListingBuffer)
    {
    }

    bool Run(const Source& from, const std::string& fromPath, const std::string& topPath)
    {
        struct stat made;
        if (fstat(top_, &made) != 0)
            return Fail(errno, topPath, true);
        entered_.insert({from.Device(), from.Inode()});
        entered_.insert({made.st_dev, made.st_ino});
        levels_.emplace_back();
        Level& top = levels_.back();
        top.external = &from;
        top.into = top_;
        sourcePath_ = fromPath;
        targetPath_ = topPath;
        if (!List(top))
            return false;
        while (!levels_.empty()) {
            Level& level = levels_.back();
            if (level.next == level.entries.size()) {
                if (!Leave())
                    return false;
                continue;
            }
            const Entry& entry = level.entries[level.next++];
            if (!CopyEntry(level, entry))
                return false;
        }
        return true;
    }

    ~Walker()
    {
        for (Level& level : levels_)
            level.CloseBoth();
    }

private:
    bool Fail(int error, const std::string& path, bool folder) { return Failed(failure_, error, path, folder); }

    // The whole listing, items before folders; a kind the file system leaves out is looked up.
    bool List(Level& level)
    {
        const int folder = level.From().Fd();
        std::vector<Entry> folders;
        for (;;) {
            const ssize_t length =
                PosixIO::RetryInterrupted([&] { return getdents64(folder, buffer_.data(), buffer_.size()); });
            if (length < 0)
                return Fail(errno, sourcePath_, true);
            if (length == 0)
                break;
            for (ssize_t offset = 0; offset < length;) {
                const auto* found = reinterpret_cast<const dirent64*>(buffer_.data() + offset);
                if (found->d_reclen == 0 || offset + found->d_reclen > length)
                    return Fail(EIO, sourcePath_, true);
                offset += found->d_reclen;
                const char* name = found->d_name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                    continue;
                Entry entry{name, found->d_type};
                struct stat status;
                if (entry.type == DT_UNKNOWN && fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0)
                    entry.type = TypeOfMode(status.st_mode);
                (entry.type == DT_DIR ? folders : level.entries).push_back(std::move(entry));
            }
        }
        for (Entry& entry : folders)
            level.entries.push_back(std::move(entry));
        return true;
    }

    bool CopyEntry(Level& level, const Entry& entry)
    {
        Source source;
        const int error = source.Open(level.From().Fd(), entry.name.c_str(), entry.type);
        if (error == ENOENT)
            return true;  // removed since it was listed
        // A folder that may be listed but not searched (its owner lacks x) is what fails.
        if (error == EACCES && faccessat(level.From().Fd(), "", X_OK, AT_EACCESS | AT_EMPTY_PATH) != 0)
            return Fail(error, sourcePath_, true);
        if (error != 0)
            return Fail(error, JoinPath(sourcePath_, entry.name), entry.type == DT_DIR);
        if (source.IsFolder())
            return Enter(level, entry.name, std::move(source));
        return CopyItem(level, entry.name, source);
    }

    bool CopyItem(Level& level, const std::string& name, const Source& source)
    {
        const std::string path = JoinPath(sourcePath_, name);
        switch (client_.BeforeItem(source, path, JoinPath(targetPath_, name))) {
        case Step::Stop:
            return Fail(0, path, false);
        case Step::Done:
            return true;
        case Step::Copy:
            break;
        }
        unsigned notKept = 0;
        const bool severalNames = source.Status().stx_nlink > 1;
        bool note = severalNames;
        ItemIdentity identity;
        if (severalNames) {
            // Unknown where it cannot be had: then no name of it is linked.
            if (IdentityOf(source.Fd(), identity) != 0) {
                identity.device = source.Device();
                identity.inode = source.Inode();
            }
            const int linked = links_.LinkTo(identity, level.into, name.c_str());
            if (linked == 0)
                return true;
            if (linked != ENOENT) {
                notKept |= kHardLinkNotKept;
                note = false;
            }
        }
        std::string linkText;
        const int error = MakeCopy(source, level.into, name.c_str(), creation_, notKept, &linkText);
        if (error != 0)
            return Fail(error, path, false);
        if (note)
            NoteFirst(level, name, identity);
        if (S_ISLNK(source.Status().stx_mode))
            client_.LinkCopied(path, linkText);
        if (notKept != 0)
            client_.NotKeptOf(path, notKept);
        return true;
    }

    // Notes the copy just made as the first of the source item `identity`. The copy's folder is the
    // copier's alone until it is complete, so the name is still the item made; an identity that
    // cannot be had stays unknown, and the item's later names become files of their own.
    void NoteFirst(const Level& level, const std::string& name, const ItemIdentity& identity)
    {
        if (!topHeld_) {
            heldTop_ = links_.Hold(top_);
            topHeld_ = true;
        }
        ItemIdentity copy;
        IdentityAt(level.into, name.c_str(), copy);
        links_.Note(identity, heldTop_, relative_.empty() ? name : JoinPath(relative_, name), copy);
    }

    // Makes the folder's copy (owner-only until it is complete) and goes down into it.
    bool Enter(Level& level, const std::string& name, Source&& source)
    {
        const auto fail = [&](int error) { return Fail(error, JoinPath(sourcePath_, name), true); };
        if (options_.oneFileSystem && source.Device() != levels_.front().From().Device())
            return fail(EXDEV);
        // Entered before (a folder mounted inside itself): the walk would never end.
        if (!entered_.insert({source.Device(), source.Inode()}).second)
            return fail(ELOOP);
        if (mkdirat(level.into, name.c_str(), kNewFolderMode) != 0)
            return fail(errno);
        const int made = openat(level.into, name.c_str(), kFolderFlags);
        if (made < 0)
            return fail(errno);
        levels_.emplace_back();
        Level& next = levels_.back();
        next.own = std::move(source);
        next.into = made;
        next.sourceLength = sourcePath_.size();
        next.targetLength = targetPath_.size();
        next.relativeLength = relative_.size();
        // Grown in place: a deep walk copies no path per level.
        AppendName(sourcePath_, name);
        AppendName(targetPath_, name);
        AppendName(relative_, name);
        // The oldest open level below the top gives its descriptors up, noting which folders ".."
        // must lead back to.
        if (levels_.size() > openLevels_ + 1) {
            Level& far = levels_[levels_.size() - openLevels_ - 1];
            if (int error = IdentityOf(far.From().Fd(), far.ownIdentity))
                return Fail(error, sourcePath_, true);
            if (int error = IdentityOf(far.into, far.intoIdentity))
                return Fail(error, sourcePath_, true);
            far.CloseBoth();
        }
        return List(next);
    }

    // Leaves a complete folder: its copy takes the source's metadata, and the walk goes on in the
    // folder above (opened again when it was closed). The top is the caller's to finish.
    bool Leave()
    {
        if (levels_.size() == 1) {
            levels_.pop_back();
            return true;
        }
        Level& done = levels_.back();
        unsigned notKept = 0;
        if (int error = Carry(done.From(), done.into, -1, nullptr, creation_, notKept))
            return Fail(error, sourcePath_, true);
        if (notKept != 0)
            client_.NotKeptOf(sourcePath_, notKept);
        Level& above = levels_[levels_.size() - 2];
        if (!above.IsOpen() && !Reopen(above, done))
            return Fail(ESTALE, sourcePath_.substr(0, done.sourceLength), true);
        sourcePath_.resize(done.sourceLength);
        targetPath_.resize(done.targetLength);
        relative_.resize(done.relativeLength);
        done.CloseBoth();
        levels_.pop_back();
        return true;
    }

    // The folder above a level and its copy, through "..", and only when they are still the ones
    // the walk came down from: a folder moved away meanwhile, or one that cannot be told apart,
    // fails the copy.
    static bool Reopen(Level& above, const Level& below)
    {
        // Path-only, so that a folder its owner may not read is found all the same.
        if (above.own.Reopen(openat(below.From().Fd(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC)) != 0)
            return false;
        PosixIO::Descriptor into(openat(below.into, "..", kFolderFlags));
        ItemIdentity own;
        ItemIdentity copy;
        if (!into.IsOpen() || IdentityOf(above.own.Fd(), own) != 0 || !SameItem(own, above.ownIdentity) ||
            IdentityOf(into.Get(), copy) != 0 || !SameItem(copy, above.intoIdentity)) {
            above.own.Close();
            return false;
        }
        above.into = into.Release();
        return true;
    }

    TreeClient& client_;
    const TreeOptions& options_;
    HardLinks& links_;
    const Creation& creation_;
    const int top_;
    size_t heldTop_ = HardLinks::kNotHeld;  // the top as the hard links hold it, once they do
    bool topHeld_ = false;
    TreeFailure& failure_;
    const size_t openLevels_;
    std::vector<char> buffer_;  // the listing buffer, shared by every level
    std::deque<Level> levels_;  // a deque: a level stays where it is while deeper ones come and go
    std::set<std::pair<dev_t, ino_t>> entered_;
    std::string sourcePath_;  // the paths of the deepest level, grown and cut as the walk goes
    std::string targetPath_;
    std::string relative_;  // its copy's path below the top
};

}  // namespace

Step TreeClient::BeforeItem(const Source&, const std::string&, const std::string&)
{
    return Step::Copy;
}

void TreeClient::LinkCopied(const std::string&, const std::string&)
{
}

void TreeClient::NotKeptOf(const std::string&, unsigned)
{
}

HardLinks::~HardLinks()
{
    for (int fd : tops_)
        PosixIO::CloseDescriptor(fd);
}

int HardLinks::LinkTo(const ItemIdentity& source, int into, const char* name) const
{
    const auto found = firsts_.find({source.device, source.inode});
    if (found == firsts_.end())
        return ENOENT;
    const First& first = found->second;
    // Another item under the numbers of one gone meanwhile: it is a first of its own.
    if (source.Known() && first.source.Known() && !SameItem(source, first.source))
        return ENOENT;
    if (!SameItem(source, first.source) || first.top == kNotHeld || !first.copy.Known())
        return ESTALE;
    // The copy of a top folder may be in place already, with folders of other owners in it: the
    // way down is taken one folder at a time without following a link, and the new name is made
    // from the item found there only when that is the very copy made first.
    PosixIO::Descriptor folder;
    int at = tops_[first.top];
    size_t start = 0;
    for (size_t slash = first.path.find('/'); slash != std::string::npos; slash = first.path.find('/', start)) {
        folder.Reset(
            openat(at, first.path.substr(start, slash - start).c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.IsOpen())
            return ESTALE;
        at = folder.Get();
        start = slash + 1;
    }
    PosixIO::Descriptor copy(openat(at, first.path.c_str() + start, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    ItemIdentity opened;
    if (!copy.IsOpen() || IdentityOf(copy.Get(), opened) != 0 || !SameItem(opened, first.copy))
        return ESTALE;
    // Linked from the descriptor, so that nothing put under that name meanwhile gets the new name.
    if (linkat(AT_FDCWD, PosixIO::SelfPath(copy.Get()).c_str(), into, name, AT_SYMLINK_FOLLOW) != 0)
        return errno == ENOENT ? ESTALE : errno;
    ItemIdentity linked;
    if (IdentityAt(into, name, linked) == 0 && SameItem(linked, first.copy))
        return 0;
    unlinkat(into, name, 0);
    return ESTALE;
}

size_t HardLinks::Hold(int top)
{
    const int held = fcntl(top, F_DUPFD_CLOEXEC, 0);
    if (held < 0)
        return kNotHeld;
    tops_.push_back(held);
    return tops_.size() - 1;
}

void HardLinks::Note(const ItemIdentity& source, size_t top, std::string path, const ItemIdentity& copy)
{
    firsts_.insert_or_assign({source.device, source.inode}, First{source, top, std::move(path), copy});
}

bool CopyFolder(const Source& from, const std::string& fromPath, int parent, const std::string& parentPath,
                const std::string& name, TreeClient& client, const TreeOptions& options, int& made,
                TreeFailure& failure)
{
    failure = TreeFailure();
    const std::string path = JoinPath(parentPath, name);
    if (int error = MakePrivateFolder(parent, name.c_str(), made))
        return Failed(failure, error, path, true);
    struct stat status;
    if (fstat(made, &status) != 0)
        return Failed(failure, errno, path, true);
    // Every folder below is made in one of the copy's own, so all are made alike.
    const Creation inside = CreationIn(made);
    Creation top = inside;
    top.uid = status.st_uid;
    top.gid = status.st_gid;
    top.folderMode = status.st_mode & 07777;
    HardLinks own;
    if (!Walker(client, options, options.hardLinks != nullptr ? *options.hardLinks : own, inside, made, failure)
             .Run(from, fromPath, path))
        return false;
    unsigned notKept = 0;
    if (int error = Carry(from, made, -1, nullptr, top, notKept))
        return Failed(failure, error, fromPath, true);
    if (notKept != 0)
        client.NotKeptOf(fromPath, notKept);
    return true;
}

}  // namespace PosixCopy
