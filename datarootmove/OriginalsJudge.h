// Declares the judgement every removal of the move's originals makes, on the move's own road and
// on Finish's alike: an original goes only when it and every folder on its way up are unchanged
// since the copy began (but for what the move did itself: its lends given back, its removal's own
// work), or when it equals its copy in the new root (a rewritten document: what it was as copied);
// anything else stays and is named.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "DocumentPrints.h"
#include "MoveRecord.h"
#include "compat/posix/CopyJudgement.h"
#include "fileops/FileHandler.h"

class OriginalsJudge : public Talmero::RemovalJudge {
public:
    // What stays, and why: an entry below a placed item's original (empty: the item itself).
    struct Kept {
        QString item;         // the placed item's name
        QString relative;     // below it
        bool checked = true;  // false: it could not be read or looked at, so nothing could vouch for it
    };

    // `entered` names the file where a removal notes each folder it judged unchanged before it
    // begins to empty it (and so dates it), so that a Finish after a kill knows the folder still;
    // `noting`: this judge's removal notes them there. `prints` names the documents' prints.
    OriginalsJudge(const MoveRecord& record, const QString& entered, bool noting, const QString& prints = QString());
    ~OriginalsJudge() override;
    OriginalsJudge(const OriginalsJudge&) = delete;
    OriginalsJudge& operator=(const OriginalsJudge&) = delete;

    Verdict judgeItem(int folder, const char* name, const QString& path, struct stat& status) override;
    Verdict judgeEntry(int folder, const char* name, const std::string& relative, Verdict within,
                       struct stat& status) override;
    void notChecked(const std::string& relative, int error) override;
    void removed() override;

    // Judges the original at `path` as a removal would, removing nothing: true when all of it would
    // go. A folder the owner may not search that is unchanged is left to the removal, which lends
    // the access it needs.
    bool wouldRemoveAll(const QString& path);

    // Everything kept so far.
    const QList<Kept>& kept() const { return kept_; }

private:
    void keep(const std::string& relative, bool checked);
    void closeCopy();
    bool unchangedSinceCopied(const struct stat& status) const;
    // Whether the document `name` in `folder` is as it was when copied.
    bool asPrinted(int folder, const char* name, const std::string& relative, const struct stat& status) const;
    // The key of the item `name` in the open `folder` (or AT_EMPTY_PATH's "") in the notes; empty
    // when it has no identity that tells it apart.
    static std::string enteredKey(int folder, const char* name);
    void noteEntered(int folder, const char* name);
    void writeNote(const std::string& line);
    bool unlinkedByTheRemoval(int folder, const char* name, const struct stat& status);
    PosixCopy::Likeness likeItsCopy(int folder, const char* name, const std::string& relative,
                                    const struct stat& status);
    // Same as its copy, or kept and named.
    Verdict byItsCopy(int folder, const char* name, const std::string& relative, const struct stat& status);
    void walk(int parent, const char* name, const std::string& relative, Verdict verdict, const struct stat& judged,
              int depth);

    const MoveRecord& record_;
    std::unordered_map<std::string, int64_t> givenBack_;  // by device and inode: what a give-back left
    DocumentPrints prints_;
    const PlacedItem* item_ = nullptr;  // the placed item judged now
    int newRoot_ = -1;                  // the new root, and the item's copy in it, opened path-only
    int copy_ = -1;
    QList<Kept> kept_;
    std::unordered_set<std::string> entered_;  // the folders a removal noted
    // The files of several names one of whose names a removal unlinked, with the status-change time
    // that left them with.
    std::unordered_map<std::string, int64_t> unlinked_;
    int linked_ = -1;  // the file of several names judged last, path-only, until it goes
    QString enteredPath_;
    bool noting_ = false;
    int notes_ = -1;  // the notes, open for appending
};
