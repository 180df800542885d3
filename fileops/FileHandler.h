#pragma once

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRegExp>
#include <QString>
#include <QStringList>

#include <string>

class GDateTime;
struct stat;

namespace PosixCopy {
class HardLinks;
struct TreeFailure;
}  // namespace PosixCopy

namespace Talmero {

namespace FileSupport {
struct Item;
class OwnerAccess;
}  // namespace FileSupport

class MoveSourceJudge;
class MovePlacements;

// Judges, for a removal that may take only what its caller knows to be elsewhere too, each item
// just before it goes: through the folder the removal holds open, after every earlier look.
class RemovalJudge {
public:
    enum class Verdict {
        Unjudged,    // not this judge's item: the removal goes on as without a judge
        Unchanged,   // goes; a folder's entries are judged as lying in an unchanged folder
        SameAsCopy,  // goes; a folder's entries are each judged against their copies
        Keep,        // stays, with whatever it holds
        Gone,        // no longer there
    };
    virtual ~RemovalJudge() = default;
    // The item a removal was asked for: `name` in the open folder `folder` (or AT_FDCWD and its
    // path's bytes), known to the caller as `path`. `status` receives what was looked at.
    virtual Verdict judgeItem(int folder, const char* name, const QString& path, struct stat& status) = 0;
    // An entry below it: `name` in the open folder `folder`, at `relative` below the item (its
    // bytes), in a folder judged `within`.
    virtual Verdict judgeEntry(int folder, const char* name, const std::string& relative, Verdict within,
                               struct stat& status) = 0;
    // A folder below the item (`relative`, empty for the item) whose entries could not all be
    // listed or reached: what is left of it stays unjudged.
    virtual void notChecked(const std::string& relative, int error) = 0;
    // The entry judged last is gone: the removal unlinked it.
    virtual void removed() {}
};

// Copies, moves, renames and removes files and folder trees without ever showing a half-made or
// half-emptied item under its final name; never throws, reports through its log operations.
// Every operation is virtual so that a program adapts the class by deriving from it.
class FileHandler {
public:
    FileHandler();
    virtual ~FileHandler();

    FileHandler(const FileHandler&) = delete;
    FileHandler& operator=(const FileHandler&) = delete;

    virtual bool copy(const QString& source, const QString& destination, QString* outPath, QString* hookText,
                      void* context);
    virtual bool copy(const QString& source, const QString& destination, void* context);
    virtual bool renameAddPrefix(const QString& path, const QString& newName, void* context);
    virtual bool copyAddPrefix(const QString& path, const QString& destination, void* context);
    virtual bool remove(const QString& path, bool flag);
    virtual bool removeAppleDouble(const QString& path);
    virtual bool rename(const QString& source, const QString& destination, QString* outPath, QString* hookText,
                        bool flag, void* context, bool copyAcrossVolumes);
    virtual bool rename(const QString& source, const QString& destination, bool flag, void* context,
                        bool copyAcrossVolumes);
    virtual bool removeFile(const QString& path);
    virtual bool removeFolder(const QString& path);
    virtual bool cleanupFolder(const QString& folder);
    virtual bool cleanupFolder(const QString& folder, const QRegExp& filter);
    virtual QByteArray readFile(const QString& path, bool* ok);
    virtual bool moveToTrash(const QString& path);
    virtual bool renamePosix(const QString& source, const QString& destination);
    virtual int countItemsRecursive(const QString& path);
    virtual bool canOpenAllForks(const QString& path);
    virtual int countFilesRecursive(const QString& path);
    virtual QStringList listFiles(const QString& path, bool files, bool folders, bool relative);
    virtual int countEntries(const QString& path);
    virtual qint64 volumeInfo(const QString& path);
    virtual qint64 totalSize(const QString& path);
    virtual qint64 appleDoubleSize(const QString& path);
    virtual QString createTempFolder(const QString& path, const QString& folder);
    virtual void setContext(void* context);
    virtual QString tempName(const QString& prefix, const QString& folder);
    virtual QString findByName(const QString& folder, const QString& name);
    virtual QString findByPattern(const QString& folder, const QString& pattern);
    virtual QString findFile(const QString& folder, const QString& name, int maximumDepth, int depth);
    virtual QString normalizePath(const QString& path, bool stripLeading, bool stripTrailing,
                                  bool backslashesToSlashes);
    virtual QString formatSize(qint64 bytes);
    virtual bool isSameVolume(const QString& first, const QString& second);
    virtual bool makeWritableRecursive(const QString& path);
    virtual QString suffix(const QString& path);
    virtual void defaultContext(void** context);
    virtual bool copyFile(const QString& source, const QString& destination, QString* outPath, QString* hookText,
                          void* context);
    virtual bool copyFolder(const QString& source, const QString& destination, QString* outPath, QString* hookText,
                            void* context);
    virtual bool renameFile(const QString& source, const QString& destination, QString* outPath, QString* hookText,
                            void* context, bool copyAcrossVolumes);
    virtual bool renameFolder(const QString& source, const QString& destination, QString* outPath, QString* hookText,
                              void* context, bool copyAcrossVolumes);
    virtual QString uniqueName(const QString& path, const QString& tag, int width);

    // From now on each removal asks `judge` (kept by the caller; none: everything goes) before it
    // removes an item or anything in it; a folder it enters keeps its own name below the one set aside.
    void setRemovalJudge(RemovalJudge* judge) { judge_ = judge; }

    // Hooks for subclasses; the base lets every operation go on and changes nothing.
    virtual bool keepAlive(QString& name, QFileInfo& destinationInfo, QDir& destinationFolder, QString* hookText,
                           void* context);
    virtual bool beforeFolderCopy(QString& destinationName, QDir& parent, const QString& destination, QString* hookText,
                                  void* context);
    virtual void beforeFolderChange(const QString& path);
    virtual void afterFolderChange(const QString& path);
    virtual QString mapPath(const QString& path);
    // A symbolic link a folder copy made, with its text; the base notes nothing.
    virtual void linkCopied(const QString& source, const QByteArray& text);

    virtual void logError(const QString& message, const QString& where);
    virtual void logWarning(const QString& message, const QString& where);
    virtual void logInfo(const QString& message, const QString& where);

    // Blocks the calling thread between two attempts of a removal or a move; processes no events.
    virtual void timedWait(int milliseconds);

    // The folder-copy worker: the copy fills a private working folder through descriptors, every
    // item of the tree copied as itself with what cp -a keeps; with createPlainFolders every item
    // that is not a folder passes keepAlive first.
    bool copyFolder(const QString& source, const QString& destination, QString* outPath, QString* hookText,
                    void* context, bool createPlainFolders);

protected:
    void* context() const { return context_; }

    void copyDateTimeInfo(const QString& source, const QString& destination);
    bool GetDateTimeInfo(const QString& path, bool creation, GDateTime& value);
    void SetDateTimeInfo(const QString& path, bool creation, const GDateTime& value);

    // A random name "<prefix>_<hex>" of no entry in the folder (a name, not a path).
    QString randomUniqueName(const QString& prefix, const QString& folder);
    QString uniqueTempPath(const QString& prefix, const QString& folder, bool createFolder);
    // The set of first copies that makes the second names of a file links within and across the
    // folder copies of this handler; none in the base (each copy keeps its own).
    virtual PosixCopy::HardLinks* sharedHardLinks();

private:
    // Looks the item up and, with `access`, lends its owner the access the operation needs, never
    // through a link. False, with missingMessage logged, when there is no item.
    bool prepareItem(const QString& path, bool readWrite, const QString& missingMessage,
                     const QString& permissionMessage, const QString& where, FileSupport::Item& item,
                     FileSupport::OwnerAccess* access);
    struct InstallMessages {
        QString existing;  // the item already there could not be set aside
        QString failed;    // the copy could not take the final name
    };
    void reportFolderCopyFailure(const PosixCopy::TreeFailure& failure, bool eachItem, const QString& temporaryName);
    bool installWorkingFolder(int parent, const QByteArray& temporary, const struct stat& working,
                              const QByteArray& name, const QString& finalPath, const QString& where,
                              const InstallMessages& messages);
    // Removes the working folder of a failed folder copy when it is still the one `made`; a
    // removal that leaves anything behind is reported.
    void discardWorkingFolder(const QString& workingPath, const FileSupport::Item& made, const QString& where);
    // The same for the working folder `working` made as `temporary` in the open folder `parent`.
    void discardWorkingFolder(int parent, const QByteArray& temporary, const struct stat& working,
                              const QString& workingPath, const QString& where);
    bool installCopy(const QString& temporaryPath, const QString& finalPath, const QString& folderPath,
                     const QString& where, const InstallMessages& messages);
    // Renames an item to a new hidden "_del_" name beside it; false when no such rename worked.
    bool setAside(const QString& path, QString& asidePath);
    // Puts an item set aside back at its place (nothing for an empty asidePath); a failure is
    // logged with both paths, so that the user finds the item.
    void restoreAside(const QString& asidePath, const QString& target, const QString& where);
    // The same for `item` in an open folder (or AT_FDCWD, with targetFolder the parent's path and
    // a "/"): hiddenName receives the name drawn.
    bool setAsideAt(int folder, const char* item, const QString& name, const QByteArray& targetFolder,
                    QString& hiddenName);
    QString hiddenDeleteName(const QString& name);
    // removeFolder; `whole` tells whether nothing of the folder is left anywhere.
    bool removeFolderTree(const QString& path, bool& whole);
    // Whether everything in the folder set aside in the open folder `above` went; with a judge's
    // verdict on the folder (as `judged` when it looked), each entry is judged before it goes.
    bool removeFolderContents(int above, const char* hiddenName, const QString& hiddenPath,
                              RemovalJudge::Verdict verdict = RemovalJudge::Verdict::Unjudged,
                              const struct stat* judged = nullptr);
    // The judge's verdict on the item a removal was asked for; Unjudged without a judge.
    RemovalJudge::Verdict judgeItem(const QString& path, struct stat& status);
    // removeFile's attempts, waits and lines for a name in an open folder (or AT_FDCWD and a path);
    // `shown` is the path the lines name.
    bool removeWithRetries(int folder, const char* name, const QString& shown);
    friend class FolderEmptier;
    bool moveWithRetries(const QString& source, const QString& target, bool isFolder, bool sameVolume);
    bool moveAcrossByCopy(const QString& source, const QString& destination, QString* outPath, QString* hookText,
                          void* context, bool isFolder);
    // Removes a moved source (and its companion) whose copy is `result`, each item as `judge` lets
    // it go; true only when nothing of it stays.
    bool removeMovedSource(const QString& source, const QString& result, MoveSourceJudge& judge);
    // Takes back what a failed move placed, as far as it is unchanged since; true when all of it went.
    bool takeBackPlaced(MovePlacements& placements, const QString& where);
    bool moveInPlace(const QString& source, const QString& destination, QString* outPath, QString* hookText,
                     void* context, bool sameVolume, bool isFolder);
    // Copies or moves the "._" companion of `item` beside `result`, named after it.
    void carryCompanion(const QString& item, const QString& result, QString* hookText, void* context, bool move,
                        bool copyAcrossVolumes = false);

    void* context_ = nullptr;
    RemovalJudge* judge_ = nullptr;
    MovePlacements* placing_ = nullptr;  // while a move by copy runs: what its copies placed
    QMutex deleteNameMutex;
    QMutex tempNameMutex;
};

}  // namespace Talmero
