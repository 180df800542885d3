#pragma once

// Holds a copy still at each read of its source while a probe looks at what the copy has made so
// far: the source files are marked for the kernel's read permission events, the copy runs in a
// child, and each held read is let through only once the probe has run. Needs root.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"

namespace files_test {

class ReadPause {
public:
    ReadPause() : fd_(fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE)) {}
    ~ReadPause() { Stop(); }
    ReadPause(const ReadPause&) = delete;
    ReadPause& operator=(const ReadPause&) = delete;

    bool Available() const { return fd_ >= 0; }
    bool Mark(const std::string& file)
    {
        return fanotify_mark(fd_, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, file.c_str()) == 0;
    }

    // Runs `copy` in a child and `probe` at each of its held reads; the child's exit status. The
    // marks are gone afterwards, so that the caller may read the sources again.
    int Run(const std::function<int()>& copy, const std::function<void()>& probe)
    {
        const int group = fd_;
        // The child must not keep the group open: were this process to end first, its reads would
        // wait for ever.
        const pid_t child = test_support::StartChild([&] {
            close(group);
            return copy();
        });
        int status = -1000;
        while (child > 0) {
            pollfd ready{fd_, POLLIN, 0};
            if (poll(&ready, 1, 20) > 0) {
                Answer(probe);
                continue;
            }
            int raw = 0;
            const pid_t done = waitpid(child, &raw, WNOHANG);
            if (done == child) {
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
                break;
            }
            if (done < 0)
                break;
        }
        Stop();
        return status;
    }

    int Pauses() const { return pauses_; }

private:
    void Answer(const std::function<void()>& probe)
    {
        alignas(fanotify_event_metadata) char buffer[4096];
        ssize_t left = read(fd_, buffer, sizeof buffer);
        for (auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer); FAN_EVENT_OK(event, left);
             event = FAN_EVENT_NEXT(event, left)) {
            if (event->mask & FAN_ACCESS_PERM) {
                ++pauses_;
                probe();
            }
            const fanotify_response response{event->fd, FAN_ALLOW};
            if (write(fd_, &response, sizeof response) != ssize_t(sizeof response))
                ADD_FAILURE() << "a held read could not be let through";
            if (event->fd >= 0)
                close(event->fd);
        }
    }

    void Stop()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

    int fd_;
    int pauses_ = 0;
};

// What a second local user could open below the folder (files for reading, folders for listing):
// the number of such items, 0 when none. Items directly in the folder named in `known` are not
// counted (a known folder is still looked into). Links are not followed.
inline int OpenableByAnotherUser(const std::string& folder, const std::set<std::string>& known = {})
{
    return test_support::RunAsNobody([&] {
        std::function<int(const std::string&)> count = [&](const std::string& path) {
            DIR* listing = opendir(path.c_str());
            if (listing == nullptr)
                return 0;
            int opened = 0;
            while (const dirent* entry = readdir(listing)) {
                const std::string name = entry->d_name;
                if (name == "." || name == "..")
                    continue;
                const int counted = path == folder && known.count(name) ? 0 : 1;
                const std::string item = path + "/" + name;
                struct stat status;
                if (lstat(item.c_str(), &status) != 0 || S_ISLNK(status.st_mode))
                    continue;
                if (S_ISDIR(status.st_mode)) {
                    DIR* inner = opendir(item.c_str());
                    if (inner != nullptr) {
                        closedir(inner);
                        opened += counted + count(item);
                    }
                    continue;
                }
                const int fd = open(item.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
                if (fd >= 0) {
                    close(fd);
                    opened += counted;
                }
            }
            closedir(listing);
            return opened;
        };
        return std::min(count(folder), 200);
    });
}

// The hidden names anywhere below the folder: what a copy in progress makes, as its owner sees it.
inline int HiddenNamesBelow(const std::string& folder)
{
    int hidden = 0;
    if (DIR* listing = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            hidden += name[0] == '.';
            if (entry->d_type == DT_DIR)
                hidden += HiddenNamesBelow(folder + "/" + name);
        }
        closedir(listing);
    }
    return hidden;
}

}  // namespace files_test
