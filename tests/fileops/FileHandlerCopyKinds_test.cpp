// Every kind of item a tree may hold, copied by each road of the file handler beside cp -a of the
// same tree, as root and as an ordinary user: owner, group, mode, ACLs, attributes, times to the
// nanosecond, holes, hard links, links, FIFOs, sockets, devices and names that are no UTF-8.

#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <endian.h>

#include <map>
#include <tuple>

#include "compat/macos/FileOperationCompat.h"
#include "fileops/AppleFiles.h"
#include "tests/support/ChildProcess.h"
#include "FileHandlerFixture.h"

namespace filehandler_test {
namespace {

constexpr uid_t kOther = test_support::kNobody - 1;  // a user of this test's own
constexpr gid_t kForeignGroup = 4321;                // a group the ordinary user is not in
constexpr off_t kSparseSize = 64 << 20;
const std::string kNotUtf8 = "bytes-\xff\xfe-name";

// An ACL in the kernel's attribute form: (tag, access, id) entries after the version.
std::string aclValue(const std::vector<std::tuple<uint16_t, uint16_t, uint32_t>>& entries)
{
    std::string value(4, '\0');
    const uint32_t version = htole32(2);
    std::memcpy(&value[0], &version, 4);
    for (const auto& [tag, access, id] : entries) {
        char entry[8];
        const uint16_t t = htole16(tag), a = htole16(access);
        const uint32_t i = htole32(id);
        std::memcpy(entry, &t, 2);
        std::memcpy(entry + 2, &a, 2);
        std::memcpy(entry + 4, &i, 4);
        value.append(entry, sizeof entry);
    }
    return value;
}

enum : uint16_t { kUserObj = 1, kUser = 2, kGroupObj = 4, kGroup = 8, kMask = 0x10, kOthers = 0x20 };
constexpr uint32_t kNoId = uint32_t(-1);

bool setAttribute(const std::string& path, const char* name, const std::string& value)
{
    return lsetxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::string firstBytes(const std::string& path)
{
    char bytes[64];
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW);
    const ssize_t got = fd >= 0 ? read(fd, bytes, sizeof bytes) : -1;
    if (fd >= 0)
        close(fd);
    return std::string(bytes, size_t(std::max<ssize_t>(got, 0)));
}

// What cp -a keeps of every item below a folder: kind, mode, owner, group, times to the
// nanosecond, size and whether it has holes, link text, device number, attributes, and which
// names are one file.
std::map<std::string, std::string> describe(const std::string& top)
{
    std::map<std::string, std::string> items;
    std::map<std::pair<dev_t, ino_t>, std::string> firstNames;
    std::vector<std::string> folders = {""};
    while (!folders.empty()) {
        const std::string relative = folders.back();
        folders.pop_back();
        for (const std::string& name : namesIn(relative.empty() ? top : top + "/" + relative)) {
            const std::string item = relative.empty() ? name : relative + "/" + name;
            const std::string path = top + "/" + item;
            struct stat st;
            if (lstat(path.c_str(), &st) != 0) {
                items[item] = "gone";
                continue;
            }
            std::ostringstream text;
            text << std::oct << st.st_mode << std::dec << " " << st.st_uid << ":" << st.st_gid << " m"
                 << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec << " a" << st.st_atim.tv_sec << "."
                 << st.st_atim.tv_nsec;
            if (S_ISREG(st.st_mode))
                text << " size " << st.st_size << (st.st_blocks * 512 < st.st_size ? " holes" : "") << " "
                     << hex(firstBytes(path));
            if (S_ISLNK(st.st_mode))
                text << " -> " << linkText(path);
            if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
                text << " device " << major(st.st_rdev) << "," << minor(st.st_rdev);
            if (!S_ISDIR(st.st_mode) && st.st_nlink > 1) {
                const auto first = firstNames.emplace(std::make_pair(st.st_dev, st.st_ino), item).first;
                text << " links " << st.st_nlink << " one with " << first->second;
            }
            char names[4096];
            const ssize_t length = llistxattr(path.c_str(), names, sizeof names);
            std::set<std::string> attributes;
            for (ssize_t at = 0; at < length; at += ssize_t(std::strlen(names + at)) + 1)
                attributes.insert(names + at);
            for (const std::string& attribute : attributes) {
                std::string value(65536, '\0');
                const ssize_t size = lgetxattr(path.c_str(), attribute.c_str(), &value[0], value.size());
                value.resize(size_t(std::max<ssize_t>(size, 0)));
                text << " " << attribute << "=" << hex(value);
            }
            items[item] = text.str();
            if (S_ISDIR(st.st_mode))
                folders.push_back(item);
        }
    }
    return items;
}

// The lines of two descriptions that differ.
std::string differences(const std::map<std::string, std::string>& ours,
                        const std::map<std::string, std::string>& reference)
{
    std::string text;
    for (const auto& [item, description] : reference) {
        const auto found = ours.find(item);
        if (found == ours.end())
            text += "missing " + item + "\n";
        else if (found->second != description)
            text += item + "\n  ours " + found->second + "\n  cp   " + description + "\n";
    }
    for (const auto& [item, description] : ours) {
        if (!reference.count(item))
            text += "extra " + item + "\n";
    }
    return text;
}

// The ACL of a file shared with a group the ordinary user is not in; `owningGroup` is that
// group's access.
std::string foreignGroupAcl(uint16_t owningGroup)
{
    return aclValue({{kUserObj, 6, kNoId},
                     {kUser, 4, kOther},
                     {kGroupObj, owningGroup, kNoId},
                     {kMask, 6, kNoId},
                     {kOthers, 4, kNoId}});
}

// An ACL that gives a named user (and the mask) `access` and the owning group `owningGroup`,
// others nothing.
std::string namedUserAcl(uint16_t access, uint16_t owningGroup)
{
    return aclValue({{kUserObj, access, kNoId},
                     {kUser, access, kOther},
                     {kGroupObj, owningGroup, kNoId},
                     {kMask, access, kNoId},
                     {kOthers, 0, kNoId}});
}

class FileHandlerCopyKindsTest : public FileHandlerTest {
protected:
    // The tree of every kind; devices, unreadable items and owners other than the user's only for
    // a copier who is root.
    void buildKinds(const std::string& tree, bool asRoot)
    {
        ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
        writeFile(tree + "/regular", "regular data");
        writeFile(tree + "/empty", "");
        {
            const int fd = open((tree + "/sparse").c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(pwrite(fd, "data in the middle", 18, kSparseSize / 2), 18);
            ASSERT_EQ(ftruncate(fd, kSparseSize), 0);
            close(fd);
        }
        ASSERT_EQ(mkdir((tree + "/sub").c_str(), 0750), 0);
        writeFile(tree + "/linked-a", "one file, three names");
        ASSERT_EQ(link((tree + "/linked-a").c_str(), (tree + "/sub/linked-b").c_str()), 0);
        ASSERT_EQ(link((tree + "/linked-a").c_str(), (tree + "/sub/linked-c").c_str()), 0);
        ASSERT_EQ(symlink("regular", (tree + "/link").c_str()), 0);
        ASSERT_EQ(symlink("missing-target", (tree + "/sub/dangling").c_str()), 0);
        ASSERT_EQ(mkfifo((tree + "/fifo").c_str(), 0640), 0);
        const std::string socketPath = tree + "/socket";
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(fd);
        ASSERT_EQ(chmod(socketPath.c_str(), 0750), 0);
        // An ACL that denies the owning group what its mask gives a named user.
        writeFile(tree + "/acl-file", "acl", 0660);
        ASSERT_TRUE(setAttribute(tree + "/acl-file", "system.posix_acl_access", namedUserAcl(6, 0)));
        ASSERT_EQ(mkdir((tree + "/acl-folder").c_str(), 0750), 0);
        ASSERT_TRUE(setAttribute(tree + "/acl-folder", "system.posix_acl_access",
                                 aclValue({{kUserObj, 7, kNoId},
                                           {kGroupObj, 5, kNoId},
                                           {kGroup, 5, kForeignGroup},
                                           {kMask, 5, kNoId},
                                           {kOthers, 0, kNoId}})));
        ASSERT_TRUE(setAttribute(tree + "/acl-folder", "system.posix_acl_default",
                                 aclValue({{kUserObj, 7, kNoId}, {kGroupObj, 5, kNoId}, {kOthers, 0, kNoId}})));
        writeFile(tree + "/acl-folder/inside", "inside");
        writeFile(tree + "/noted", "a user attribute only");
        ASSERT_TRUE(setAttribute(tree + "/noted", "user.note", "hello"));
        writeFile(tree + "/described", "metadata record and fork");
        ASSERT_EQ(FSCompatWriteAttribute(tree + "/described", false, kFSCompatResourceForkAttribute, kForkBytes), 0);
        ASSERT_EQ(
            FSCompatUpdateMetadata(tree + "/described", false,
                                   [](FSCompatMetadata& metadata) { memcpy(metadata.finderInfo, "TEXTttxt", 8); }),
            0);
        writeFile(tree + "/sub/" + kNotUtf8, "a name that is no UTF-8");
        writeFile(tree + "/sub/line\nbreak ]]> & <more>", "a name as markup would not have it");
        writeFile(tree + "/mode-4755", "set-user-ID", 0644);
        ASSERT_EQ(chmod((tree + "/mode-4755").c_str(), 04755), 0);
        ASSERT_EQ(mkdir((tree + "/mode-2775").c_str(), 0755), 0);
        ASSERT_EQ(chmod((tree + "/mode-2775").c_str(), 02775), 0);
        ASSERT_EQ(mkdir((tree + "/mode-1777").c_str(), 0755), 0);
        ASSERT_EQ(chmod((tree + "/mode-1777").c_str(), 01777), 0);
        writeFile(tree + "/mode-1777/inside", "sticky");
        if (asRoot) {
            ASSERT_EQ(mknod((tree + "/char-device").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
            ASSERT_EQ(mknod((tree + "/block-device").c_str(), S_IFBLK | 0660, makedev(7, 200)), 0);
            writeFile(tree + "/mode-0000", "nobody may read", 0000);
            writeFile(tree + "/owned-by-other", "theirs", 0640);
            ASSERT_EQ(lchown((tree + "/owned-by-other").c_str(), kOther, kForeignGroup), 0);
            ASSERT_EQ(lchown((tree + "/link").c_str(), kOther, kForeignGroup), 0);
            writeFile(tree + "/trusted", "a root-only attribute");
            ASSERT_TRUE(setAttribute(tree + "/trusted", "trusted.brivel", "root's"));
        } else {
            ASSERT_EQ(system(("chown -R nobody:nogroup '" + tree + "'").c_str()), 0);
            ASSERT_EQ(chmod((tree + "/mode-4755").c_str(), 04755), 0);  // the change of owner took it
            // A group the user is not in: the copy cannot keep it.
            writeFile(tree + "/foreign-group", "shared with a group", 0640);
            ASSERT_EQ(chown((tree + "/foreign-group").c_str(), test_support::kNobody, kForeignGroup), 0);
            writeFile(tree + "/acl-foreign-group", "shared through an ACL", 0664);
            ASSERT_EQ(chown((tree + "/acl-foreign-group").c_str(), test_support::kNobody, kForeignGroup), 0);
            ASSERT_TRUE(setAttribute(tree + "/acl-foreign-group", "system.posix_acl_access", foreignGroupAcl(6)));
        }
        // Times set last, to the nanosecond: an access time ahead of the changes these settings make,
        // so that reading the tree (cp -a first, then each road) does not move it.
        const time_t now = time(nullptr);
        const struct timespec times[2] = {{now + 3600, 123456789}, {kOldDate, 987654321}};
        for (const auto& [item, ignored] : describe(tree))
            ASSERT_EQ(utimensat(AT_FDCWD, (tree + "/" + item).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << item;
        ASSERT_EQ(utimensat(AT_FDCWD, tree.c_str(), times, 0), 0);
        // A time before 1904, which the catalogue cannot show, as the kernel keeps it.
        writeFile(tree + "/sub/before-1904", "old");
        const struct timespec early[2] = {{now + 3600, 5}, {-2100000000, 6}};
        ASSERT_EQ(utimensat(AT_FDCWD, (tree + "/sub/before-1904").c_str(), early, 0), 0);
        ASSERT_EQ(utimensat(AT_FDCWD, (tree + "/sub").c_str(), times, 0), 0);
        if (!asRoot) {
            ASSERT_EQ(lchown((tree + "/sub/before-1904").c_str(), test_support::kNobody, test_support::kNobody), 0);
        }
    }

    struct Road {
        const char* name;
        // Copies the tree to `to`; `result` is where the copy ends up when it is elsewhere.
        std::function<bool(RecordingHandler&, const std::string& tree, const std::string& to, std::string& result)>
            copy;
        bool topItemsOnly = false;
        bool movesACpCopy = false;  // its source is cp -a's copy, whatever that kept
    };

    std::vector<Road> roads() const
    {
        const std::string otherFileSystem = shm;
        return {
            {"plain folders",
             [](RecordingHandler& handler, const std::string& tree, const std::string& to, std::string&) {
                 return handler.copyFolder(q(tree), q(to), nullptr, nullptr, nullptr, true);
             }},
            {"one platform copy",
             [](RecordingHandler& handler, const std::string& tree, const std::string& to, std::string&) {
                 return handler.copyFolder(q(tree), q(to), nullptr, nullptr, nullptr, false);
             }},
            {"the file layer",
             [](RecordingHandler&, const std::string& tree, const std::string& to, std::string&) {
                 QString error;
                 const size_t slash = to.rfind('/');
                 return AppleFiles::copyFile(q(tree), q(to.substr(0, slash)), q(to.substr(slash + 1)), &error);
             }},
            {"a move to another file system",
             [otherFileSystem](RecordingHandler&, const std::string& tree, const std::string& to, std::string& result) {
                 // What moves is a cp -a copy of the tree, which the move takes away.
                 if (system(("cp -a '" + tree + "' '" + to + "'").c_str()) != 0)
                     return false;
                 const std::string name = to.substr(to.rfind('/') + 1);
                 result = otherFileSystem + "/" + name;
                 return FSPathMoveObjectSync(to.c_str(), otherFileSystem.c_str(), nullptr, nullptr, 0) == 0 &&
                        !exists(to);
             },
             false, true},
            {"item by item",
             [](RecordingHandler& handler, const std::string& tree, const std::string& to, std::string&) {
                 if (mkdir(to.c_str(), 0700) != 0)
                     return false;
                 for (const std::string& name : namesIn(tree)) {
                     struct stat st;
                     if (lstat((tree + "/" + name).c_str(), &st) != 0)
                         return false;
                     if (!S_ISDIR(st.st_mode) && !handler.copy(q(tree + "/" + name), q(to + "/" + name), nullptr))
                         return false;
                 }
                 return true;
             },
             true},
        };
    }

    // Each road's copy beside cp -a's; `expected` adjusts cp -a's description where the copy must
    // differ from it. Returns the first difference found, or an empty text.
    std::string compareRoads(const std::string& tree, const std::string& into,
                             const std::function<void(std::map<std::string, std::string>&)>& expected)
    {
        const std::string reference = into + "/by-cp";
        if (system(("cp -a '" + tree + "' '" + reference + "' 2>/dev/null").c_str()) != 0)
            return "cp -a failed";
        const std::map<std::string, std::string> byCp = describe(reference);
        std::map<std::string, std::string> wanted = byCp;
        expected(wanted);
        int round = 0;
        for (const Road& road : roads()) {
            const std::string copy = into + "/road" + std::to_string(round++);
            RecordingHandler handler;
            std::string result = copy;
            if (!road.copy(handler, tree, copy, result))
                return std::string(road.name) + " failed:\n" + handler.dump();
            std::map<std::string, std::string> want = road.movesACpCopy ? byCp : wanted;
            if (road.topItemsOnly) {
                for (auto it = want.begin(); it != want.end();) {
                    const bool inside = it->first.find('/') != std::string::npos;
                    const bool folder = it->second[0] == '4';  // 040000: a folder
                    it = inside || folder ? want.erase(it) : std::next(it);
                }
                // A second name copied on its own is a file of its own.
                for (auto& [item, description] : want)
                    description = description.substr(0, description.find(" links "));
            }
            const std::string different = differences(describe(result), want);
            if (!different.empty())
                return std::string(road.name) + ":\n" + different;
            struct stat st;
            if (lstat((result + "/sparse").c_str(), &st) == 0 && st.st_blocks * 512 > (1 << 20))
                return std::string(road.name) + ": the sparse file's holes were filled";
            if (countWithPrefix(into, ".") != 0 || countWithPrefix(shm, ".") != 0)
                return std::string(road.name) + ": a hidden item was left";
        }
        return std::string();
    }
};

TEST_F(FileHandlerCopyKindsTest, EveryKindArrivesAsCpKeepsItAsRoot)
{
    const std::string tree = path("tree");
    buildKinds(tree, true);
    ASSERT_EQ(mkdir(path("dest").c_str(), 0755), 0);
    // A destination that hands out an ACL to what is made in it: a copy has only its source's.
    ASSERT_TRUE(setAttribute(path("dest"), "system.posix_acl_default",
                             aclValue({{kUserObj, 7, kNoId},
                                       {kUser, 7, kOther},
                                       {kGroupObj, 5, kNoId},
                                       {kMask, 7, kNoId},
                                       {kOthers, 5, kNoId}})));
    EXPECT_EQ(compareRoads(tree, path("dest"), [](std::map<std::string, std::string>&) {}), "");
}

TEST_F(FileHandlerCopyKindsTest, EveryKindArrivesAsCpKeepsItAsAnOrdinaryUser)
{
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    const std::string tree = path("tree");
    buildKinds(tree, false);
    const std::string dest = path("dest");
    ASSERT_EQ(mkdir(dest.c_str(), 0755), 0);
    ASSERT_EQ(chown(dest.c_str(), test_support::kNobody, test_support::kNobody), 0);
    ASSERT_EQ(chown(shm.c_str(), test_support::kNobody, test_support::kNobody), 0);
    std::string result = "not run";
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const int status = test_support::RunAsNobody([&] {
        const std::string found = compareRoads(tree, dest, [](std::map<std::string, std::string>& want) {
            // cp -a leaves the copier's group the source group's bits; the copy gives that group
            // only what others may do.
            std::string& shared = want["foreign-group"];
            shared.replace(0, shared.find(' '), "100600");
            // With an ACL, the owning group's entry is cut so, and the named user keeps theirs.
            std::string& listed = want["acl-foreign-group"];
            const std::string acl = hex(foreignGroupAcl(6));
            listed.replace(listed.find(acl), acl.size(), hex(foreignGroupAcl(4)));
        });
        return write(pipeEnds[1], found.data(), found.size()) == ssize_t(found.size()) ? 0 : 1;
    });
    close(pipeEnds[1]);
    result.clear();
    char buffer[4096];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, size_t(got));
    close(pipeEnds[0]);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(result, "");
}

// A copy onto a file system that keeps no ACLs cannot keep one: the group bits, which stand for
// the ACL's mask, are cut to what the owning group itself had, so that the group gains nothing the
// named entries were given, and the log says what was not kept. Each road of the copy alike.
TEST_F(FileHandlerCopyKindsTest, ACopyThatCannotKeepItsAclGivesTheOwningGroupOnlyWhatItHad)
{
    const std::string tree = path("tree");
    ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
    writeFile(tree + "/shared", "named users only", 0660);
    ASSERT_TRUE(setAttribute(tree + "/shared", "system.posix_acl_access", namedUserAcl(6, 0)));
    ASSERT_EQ(mkdir((tree + "/folder").c_str(), 0770), 0);
    ASSERT_TRUE(setAttribute(tree + "/folder", "system.posix_acl_access", namedUserAcl(7, 5)));
    ASSERT_EQ(modeOf(tree + "/shared"), 0660u);
    ASSERT_EQ(modeOf(tree + "/folder"), 0770u);
    // A file system without attributes.
    const std::string bare = path("bare");
    const int status = runOnPrivateMount(bare, "ramfs", nullptr, [&] {
        int failures = 0;
        int road = 0;
        const auto check = [&](RecordingHandler& handler, bool copied, const std::string& item, mode_t mode) {
            if (!copied || modeOf(item) != mode || handler.count(-1, "Copied without its access control lists: ") == 0)
                failures |= 1 << road;
            ++road;
        };
        for (const bool plain : {true, false}) {
            RecordingHandler handler;
            const std::string copy = bare + "/tree-" + std::to_string(road);
            const bool copied = handler.copyFolder(q(tree), q(copy), nullptr, nullptr, nullptr, plain);
            check(handler, copied, copy + "/shared", 0600);
            check(handler, copied, copy + "/folder", 0750);
        }
        RecordingHandler handler;
        check(handler, handler.copy(q(tree + "/shared"), q(bare + "/shared"), nullptr), bare + "/shared", 0600);
        return failures;
    });
    if (status == kNoPrivateMount)
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(status, 0) << "each bit a road and item whose copy gave the group more, or said nothing where it logs";
}

}  // namespace
}  // namespace filehandler_test
