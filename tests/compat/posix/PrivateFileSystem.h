#pragma once

// File systems of a test's own, seen by one child process only: tmpfs, ramfs, and from an image
// file, ext4 and ext2 with whole-second times. Gone with the child, its loop device with it.

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "tests/support/ChildProcess.h"

namespace test_support {

constexpr int kNoPrivateMount = 100;
constexpr int kNoMountFolder = 101;

// Runs `body` in a child that has a file system of `type` of its own mounted at the folder `at`
// (made here), seen by that child only: body's result, kNoPrivateMount where no mount can be made, or
// kNoMountFolder when the folder cannot be.
inline int runOnPrivateMount(const std::string& at, const char* type, const char* options,
                             const std::function<int()>& body)
{
    if (mkdir(at.c_str(), 0755) != 0)
        return kNoMountFolder;
    return RunInChild([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("brivel-test", at.c_str(), type, 0, options) != 0)
            return kNoPrivateMount;
        return body();
    });
}

// The same for a file system of a kind the tables name: "tmpfs", "ramfs", or from an image file
// beside the folder, "ext4", or "ext2" with 128-byte inodes, which keep whole seconds and no birth
// time.
inline int runOnPrivateFileSystem(const std::string& at, const std::string& kind, const std::function<int()>& body)
{
    if (kind == "tmpfs" || kind == "ramfs")
        return runOnPrivateMount(at, kind.c_str(), "mode=0755", body);
    const std::string image = at + ".img";
    const std::string make = "truncate -s 64M '" + image + "' && mkfs." + kind + " -q -F " +
                             (kind == "ext2" ? "-I 128 " : "") + "'" + image + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0)
        return kNoPrivateMount;
    if (mkdir(at.c_str(), 0755) != 0)
        return kNoMountFolder;
    return RunInChild([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            std::system(("mount -o loop '" + image + "' '" + at + "' 2>/dev/null").c_str()) != 0)
            return kNoPrivateMount;
        return body();
    });
}

}  // namespace test_support
