// Declares the judgement a move across volumes makes of its source just before its removal takes
// each item: an item goes when it and every folder above it are unchanged since a time taken before
// the copy began, or when it equals its copy; anything else stays and is named.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

#include "FileHandler.h"
#include "compat/posix/ItemIdentity.h"

namespace Talmero {

class MoveSourceJudge : public RemovalJudge {
public:
    MoveSourceJudge() = default;
    ~MoveSourceJudge() override;
    MoveSourceJudge(const MoveSourceJudge&) = delete;
    MoveSourceJudge& operator=(const MoveSourceJudge&) = delete;

    // Before the copy: an item the move takes (the source, its companion), as it is now; none that
    // has no identity to tell it from one made later is ever let go.
    void noteItem(const QString& path);
    // Just before the copy begins: every later change is dated at or after this.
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
    // The identity noted for the item at `path`; an unknown one when none was.
    PosixCopy::ItemIdentity identityOf(const QString& path) const;

private:
    struct Moved {
        QString path;
        PosixCopy::ItemIdentity identity;
        bool isFolder = false;
        bool letGo = false;   // the item itself was let go
        int copyFolder = -1;  // the copy's folder (path-only) and its name in it
        QByteArray copyName;
        int copy = -1;  // the copy itself (path-only), and its identity
        PosixCopy::ItemIdentity copyIdentity;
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

}  // namespace Talmero
