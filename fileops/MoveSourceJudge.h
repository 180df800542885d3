// Declares the judgement a move across volumes makes of its source just before its removal takes
// each item: an item goes when it and every folder above it are unchanged since a time taken before
// the copy began, or when it equals its copy; anything else stays and is named. And the record of
// what such a move placed at its destination, which a failed move takes back.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FileHandler.h"
#include "compat/posix/PosixIO.h"

namespace Talmero {

class MoveSourceJudge : public RemovalJudge {
public:
    MoveSourceJudge() = default;
    ~MoveSourceJudge() override;
    MoveSourceJudge(const MoveSourceJudge&) = delete;
    MoveSourceJudge& operator=(const MoveSourceJudge&) = delete;

    // Before the copy: an item the move takes (the source, its companion), as it is now, held open
    // (path-only) so that no other item is ever taken for it.
    void noteItem(const QString& path);
    // Just before the copy begins: every later change is dated at or after this, on the file system
    // of the items noted.
    void copyBegins();
    // Once copied: the copy of the item noted as `path`, as it is now.
    void noteCopy(const QString& path, const QString& copyPath);

    Verdict judgeItem(int folder, const char* name, const QString& path, struct stat& status) override;
    Verdict judgeEntry(int folder, const char* name, const std::string& relative, Verdict within,
                       struct stat& status) override;
    void notChecked(const std::string& relative, int error) override;

    // The paths of what stayed by this judgement, or unjudged.
    const QStringList& kept() const { return kept_; }
    // Whether the removal may have taken anything of the items: then their copy holds it.
    bool tookAnything() const;
    // Whether the folder a removal of an item set aside to empty it is still there: then it kept
    // something, whether judged or not.
    bool setAsideRemains() const;
    // The item noted as `path`, held open (path-only); -1 when none is.
    int heldOf(const QString& path) const;

private:
    struct Moved {
        QString path;
        int held = -1;        // the item, path-only
        bool letGo = false;   // the item itself was let go
        int copyFolder = -1;  // the copy's folder (path-only) and its name in it
        QByteArray copyName;
        int copy = -1;  // the copy itself (path-only)
    };

    int indexOf(const QString& path) const;  // -1 for none
    Moved* find(const QString& path);
    Verdict keep(const std::string& relative);
    Verdict likeness(int folder, const char* name, const struct stat& status, int copyFolder, const char* copyName,
                     const std::string& relative);

    std::vector<Moved> items_;
    Moved* current_ = nullptr;
    int64_t began_ = 0;
    bool entryLetGo_ = false;
    int setAside_ = -1;  // the folder an item's removal empties, once it judges its first entry
    QStringList kept_;
};

// What a move across volumes by copy placed at its destination (the item, its companion): each held
// open, with the time its copy was whole, so that a failed move takes back only those very items and
// of them only what is unchanged since.
class MovePlacements {
public:
    // A whole copy about to take its place.
    struct Pending {
        PosixIO::Descriptor held;  // the copy, path-only
        struct stat before {};     // its status just before its placing
        int64_t complete = 0;      // everything the copy wrote is dated before this
    };
    struct Placed {
        PosixIO::Descriptor folder;  // the folder it was placed in, path-only
        QByteArray name;
        QString path;
        PosixIO::Descriptor held;
        int64_t complete = 0;
    };

    // Before the copy `temporary` in the open folder `folder` takes its place: false when it cannot be
    // held (then it is not placed).
    static bool prepare(int folder, const char* temporary, Pending& pending);
    // Once it is placed as `path`, `name` in the open folder `folder`: its placing is the move's own change.
    void placed(int folder, const QByteArray& name, const QString& path, Pending&& pending);

    std::vector<Placed>& items() { return items_; }

private:
    std::vector<Placed> items_;
};

}  // namespace Talmero
