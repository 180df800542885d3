#pragma once

// Shared by the file handler's tests: a handler that records its log lines, hooks and waits, and
// one fixture tree holding every kind of item a user's data root may hold.

#include <gtest/gtest.h>

#include <QString>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fileops/FileHandler.h"
#include "compat/macos/FileMetadataCompat.h"
#include "fileops/LogDispatch.h"
#include "tests/compat/posix/PrivateFileSystem.h"
#include "tests/support/ChildProcess.h"

namespace filehandler_test {

using test_support::kNoMountFolder;
using test_support::kNoPrivateMount;
using test_support::runOnPrivateFileSystem;
using test_support::runOnPrivateMount;

inline QString q(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), int(utf8.size()));
}

struct LogLine {
    int level;
    std::string message;
    std::string where;
};

// Records what the handler reports and does instead of waiting: a retry costs no time here.
class RecordingHandler : public Talmero::FileHandler {
public:
    std::vector<LogLine> lines;
    std::vector<int> waits;
    std::vector<std::string> folderChanges;
    std::vector<void*> hookContexts;
    bool keepAliveResult = true;
    bool folderCopyResult = true;
    QString renameInKeepAlive;
    std::function<void(const QString&)> onBeforeFolderChange;
    std::function<void(const QString&)> onAfterFolderChange;
    std::function<void()> onWait;  // in place of a wait between two attempts
    std::function<void()> onHook;  // in keepAlive and beforeFolderCopy

    void logError(const QString& m, const QString& w) override
    {
        lines.push_back({-2, m.toStdString(), w.toStdString()});
    }
    void logWarning(const QString& m, const QString& w) override
    {
        lines.push_back({-1, m.toStdString(), w.toStdString()});
    }
    void logInfo(const QString& m, const QString& w) override
    {
        lines.push_back({3, m.toStdString(), w.toStdString()});
    }
    void timedWait(int milliseconds) override
    {
        waits.push_back(milliseconds);
        if (onWait)
            onWait();
    }
    bool keepAlive(QString& name, QFileInfo&, QDir&, QString*, void* context) override
    {
        hookContexts.push_back(context);
        if (onHook)
            onHook();
        if (!renameInKeepAlive.isEmpty())
            name = renameInKeepAlive;
        return keepAliveResult;
    }
    bool beforeFolderCopy(QString&, QDir&, const QString&, QString*, void* context) override
    {
        hookContexts.push_back(context);
        if (onHook)
            onHook();
        return folderCopyResult;
    }
    void beforeFolderChange(const QString& path) override
    {
        folderChanges.push_back("before " + path.toStdString());
        if (onBeforeFolderChange)
            onBeforeFolderChange(path);
    }
    void afterFolderChange(const QString& path) override
    {
        folderChanges.push_back("after " + path.toStdString());
        if (onAfterFolderChange)
            onAfterFolderChange(path);
    }

    int count(int level, const std::string& start) const
    {
        int n = 0;
        for (const LogLine& line : lines)
            n += line.level == level && line.message.compare(0, start.size(), start) == 0;
        return n;
    }
    std::string dump() const
    {
        std::string all;
        for (const LogLine& line : lines)
            all += std::to_string(line.level) + " " + line.where + ": " + line.message + "\n";
        return all;
    }
};

// A recording handler that records no folder changes: in a deep tree their paths grow with the
// depth.
class DeepTreeHandler : public RecordingHandler {
public:
    void beforeFolderChange(const QString&) override {}
    void afterFolderChange(const QString&) override {}
};

// Limits the process (a test's child) to a stack of 1 MiB and `files` descriptors.
inline bool limitStackAndFiles(rlim_t files)
{
    const struct rlimit stack = {1 << 20, 1 << 20};
    const struct rlimit descriptors = {files, files};
    return setrlimit(RLIMIT_STACK, &stack) == 0 && setrlimit(RLIMIT_NOFILE, &descriptors) == 0;
}

inline void writeFile(const std::string& path, const std::string& bytes, mode_t mode = 0644)
{
    std::ofstream(path, std::ios::binary) << bytes;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

inline mode_t modeOf(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

inline std::string linkText(const std::string& path)
{
    char buffer[4096];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    return n < 0 ? std::string() : std::string(buffer, size_t(n));
}

inline std::string attribute(const std::string& path, const char* name)
{
    char value[256];
    const ssize_t length = lgetxattr(path.c_str(), name, value, sizeof value);
    return length < 0 ? std::string() : std::string(value, size_t(length));
}

inline std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, ".."))
                names.insert(entry->d_name);
        }
        closedir(dir);
    }
    return names;
}

inline int countWithPrefix(const std::string& folder, const std::string& prefix)
{
    int n = 0;
    for (const std::string& name : namesIn(folder))
        n += name.compare(0, prefix.size(), prefix) == 0;
    return n;
}

// Whether the immutable flag can be set here; tests that need it skip cleanly otherwise.
inline bool setImmutable(const std::string& path, bool on)
{
    const std::string command = std::string("chattr ") + (on ? "+i" : "-i") + " '" + path + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// A chain of folders "d" that many levels deep below `top`, with a file "bottom" at its end; made
// through descriptors, so that its depth is no limit.
inline ::testing::AssertionResult makeChain(const std::string& top, int levels)
{
    int folder = mkdir(top.c_str(), 0755) == 0 ? open(top.c_str(), O_RDONLY | O_DIRECTORY) : -1;
    for (int level = 0; folder >= 0 && level < levels; ++level) {
        const int inner = mkdirat(folder, "d", 0755) == 0 ? openat(folder, "d", O_RDONLY | O_DIRECTORY) : -1;
        close(folder);
        folder = inner;
    }
    const int file = folder >= 0 ? openat(folder, "bottom", O_WRONLY | O_CREAT, 0644) : -1;
    if (folder >= 0)
        close(folder);
    if (file < 0)
        return ::testing::AssertionFailure() << "the chain could not be made";
    close(file);
    return ::testing::AssertionSuccess();
}

// How many folders "d" lie one below the other from `top` down; -1 when no "bottom" ends them.
inline int chainDepth(const std::string& top)
{
    int folder = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    int depth = 0;
    for (; folder >= 0; ++depth) {
        const int inner = openat(folder, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (inner < 0) {
            struct stat st;
            const bool ends = fstatat(folder, "bottom", &st, AT_SYMLINK_NOFOLLOW) == 0;
            close(folder);
            return ends ? depth : -1;
        }
        close(folder);
        folder = inner;
    }
    return -1;
}

// Removes a chain made by makeChain (or its copy) from the bottom up through descriptors, as
// quickly as it was made; false when anything of it stays.
inline bool removeChain(const std::string& top)
{
    int folder = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    int depth = 0;
    for (int inner; folder >= 0 && (inner = openat(folder, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW)) >= 0; ++depth) {
        close(folder);
        folder = inner;
    }
    for (; folder >= 0 && depth >= 0; --depth) {
        fchmod(folder, 0755);
        unlinkat(folder, "bottom", 0);
        const int above = openat(folder, "..", O_RDONLY | O_DIRECTORY);
        close(folder);
        folder = above;
        if (depth > 0 && (folder < 0 || unlinkat(folder, "d", AT_REMOVEDIR) != 0))
            break;
    }
    if (folder >= 0)
        close(folder);
    return rmdir(top.c_str()) == 0;
}

// Names that must arrive byte-identical: a tab, ":", "é" precomposed and decomposed side by side,
// and an emoji outside the basic plane.
const std::vector<std::string> kOddNames = {"tab\tname", "co:lon", "caf\xC3\xA9", "cafe\xCC\x81",
                                            "smile \xF0\x9F\x98\x80.txt"};
const char kForkBytes[] = "resource fork bytes";
constexpr time_t kOldDate = 1000000000;

// A fresh folder below /tmp, and another on /dev/shm (a second file system).
class FileHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char disk[] = "/tmp/filehandler-XXXXXX";
        char other[] = "/dev/shm/filehandler-XXXXXX";
        ASSERT_NE(mkdtemp(disk), nullptr);
        ASSERT_NE(mkdtemp(other), nullptr);
        root = disk;
        shm = other;
    }
    void TearDown() override
    {
        // Flagged items may have moved into hidden folders: clear the flag everywhere below.
        if (!immutable.empty())
            std::system(("chattr -R -i '" + root + "' 2>/dev/null").c_str());
        for (const std::string& path : {root, shm}) {
            const std::string command = "chmod -R u+rwx '" + path + "' 2>/dev/null; rm -rf '" + path + "'";
            std::system(command.c_str());
        }
    }
    std::string path(const std::string& relative) const { return root + "/" + relative; }
    bool makeImmutable(const std::string& target)
    {
        if (!setImmutable(target, true))
            return false;
        immutable.push_back(target);
        return true;
    }

    // The fixture tree: dot-files, links to a file, to a folder, dangling and cyclic, a private
    // folder, a file with an old date, a resource fork and Finder information, a companion, and
    // the odd names.
    void buildTree(const std::string& tree, const std::vector<std::string>& oddNames = kOddNames)
    {
        ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
        writeFile(tree + "/plain.txt", "plain data", 0640);
        const struct timespec times[2] = {{kOldDate, 0}, {kOldDate, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (tree + "/plain.txt").c_str(), times, 0), 0);
        ASSERT_EQ(FSCompatWriteAttribute(tree + "/plain.txt", false, kFSCompatResourceForkAttribute, kForkBytes), 0);
        ASSERT_EQ(
            FSCompatUpdateMetadata(tree + "/plain.txt", false,
                                   [](FSCompatMetadata& metadata) { memcpy(metadata.finderInfo, "TEXTttxt", 8); }),
            0);
        writeFile(tree + "/._plain.txt", "companion");
        writeFile(tree + "/.hidden", "dot file");
        ASSERT_EQ(mkdir((tree + "/sub").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((tree + "/sub/deep").c_str(), 0750), 0);
        writeFile(tree + "/sub/deep/file.bin", std::string("\0\1\2binary", 9));
        ASSERT_EQ(mkdir((tree + "/private").c_str(), 0700), 0);
        writeFile(tree + "/private/secret", "secret", 0600);
        ASSERT_EQ(symlink("plain.txt", (tree + "/link-to-file").c_str()), 0);
        ASSERT_EQ(symlink("sub", (tree + "/link-to-folder").c_str()), 0);
        ASSERT_EQ(symlink("missing-target", (tree + "/dangling").c_str()), 0);
        ASSERT_EQ(symlink("..", (tree + "/sub/cycle").c_str()), 0);
        for (const std::string& name : oddNames)
            writeFile(tree + "/" + name, "odd " + name);
    }

    std::string root;
    std::string shm;
    std::vector<std::string> immutable;
};

}  // namespace filehandler_test
