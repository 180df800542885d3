// The removal a move across file systems makes of what it may no longer keep in two places: the
// moved source once its copy is in place, and the copy it placed when the move fails. Each item is
// judged just before it goes, through descriptors: it goes when it, and every folder above it, is
// unchanged since a time taken before the move's work began (the move's own changes excused), or
// when it equals its copy; anything else stays, with what it holds.

#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace PosixCopy {

class JudgedRemoval {
public:
    // Told of each item that stays: its path below the item removed (empty: that item) and why.
    using Stays = std::function<void(const std::string& relative, int error)>;

    explicit JudgedRemoval(int64_t began, Stays stays = nullptr) : began_(began), stays_(std::move(stays)) {}

    // One removal an object: `name` in the open `folder`, whose copy is `copyName` in the open
    // `copyFolder` (-1: none);
    // `unchanged`: the folder above it is. For the item itself, `copy` is its copy opened; `held`,
    // where given, is the item held open: any other item there stays, and a folder that is the one
    // held is emptied of what is unchanged even when it changed itself (it then stays).
    void Remove(int folder, const char* name, int copyFolder, const char* copyName, bool unchanged, int copy,
                int held = -1);

    int Error() const { return error_; }
    bool TookAny() const { return tookAny_; }

private:
    void RemoveAt(int folder, const char* name, int copyFolder, const char* copyName, bool unchanged, int copy,
                  int held, int depth);
    void Unlink(int folder, const char* name, int flags, const struct stat& status);
    void Stay(int error);

    int64_t began_;
    Stays stays_;
    std::string relative_;  // the path below the item removed of the item judged now
    int error_ = 0;
    bool tookAny_ = false;
};

// Removes the item at `path` whole, judging nothing, through descriptors; 0, or why anything of it
// stays.
int RemoveTree(const std::string& path);

// Takes back `name` in the open folder `folder` while it is the item a move placed and holds open
// as `placed`: what of it is unchanged since `complete` (a time taken once its copy was whole, before
// it was placed) goes; anything changed, added or swapped meanwhile stays, with the folders that
// hold it. 0, or why anything stays (`stays` is told of each).
int TakeBack(int folder, const char* name, int placed, int64_t complete, const JudgedRemoval::Stays& stays = nullptr);

}  // namespace PosixCopy
