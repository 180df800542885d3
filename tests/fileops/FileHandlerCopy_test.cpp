// Copies: complete trees with every kind of item, replacement only once the copy is complete,
// stale temporaries, companions, failures that leave the destination untouched, refusals.

#include "tests/support/ChildProcess.h"
#include "FileHandlerFixture.h"

namespace filehandler_test {
namespace {

class FileHandlerCopyTest : public FileHandlerTest {
protected:
    // Every item of the fixture tree arrived with its bytes, name, kind, mode and metadata.
    void expectTreeCopy(const std::string& copy)
    {
        const std::string source = path("tree");
        EXPECT_EQ(namesIn(copy), namesIn(source));
        EXPECT_EQ(readFile(copy + "/plain.txt"), "plain data");
        EXPECT_EQ(attribute(copy + "/plain.txt", kFSCompatResourceForkAttribute), kForkBytes);
        FSCompatMetadata metadata;
        FSCompatReadMetadata(copy + "/plain.txt", false, metadata);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(metadata.finderInfo), 8), "TEXTttxt");
        struct stat st;
        ASSERT_EQ(lstat((copy + "/plain.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, kOldDate);
        EXPECT_EQ(readFile(copy + "/._plain.txt"), "companion");
        EXPECT_EQ(readFile(copy + "/.hidden"), "dot file");
        EXPECT_EQ(readFile(copy + "/sub/deep/file.bin"), std::string("\0\1\2binary", 9));
        for (const char* link : {"link-to-file", "link-to-folder", "dangling", "sub/cycle"})
            EXPECT_EQ(linkText(copy + "/" + link), linkText(source + "/" + link)) << link;
        for (const char* item : {"plain.txt", "private", "private/secret", "sub", "sub/deep", ""})
            EXPECT_EQ(modeOf(copy + "/" + item), modeOf(source + "/" + item)) << item;
        for (const std::string& name : kOddNames)
            EXPECT_EQ(readFile(copy + "/" + name), "odd " + name);
        EXPECT_EQ(countWithPrefix(root + "/dest", ".~#~"), 0);
    }
};

TEST_F(FileHandlerCopyTest, TreeArrivesWholeWithPlainFoldersAndAsOnePlatformCopy)
{
    buildTree(path("tree"));
    ASSERT_EQ(mkdir(path("dest").c_str(), 0755), 0);
    for (bool plain : {true, false}) {
        SCOPED_TRACE(plain ? "plain folders" : "platform copy");
        RecordingHandler handler;
        QString outPath;
        const std::string copy = path(plain ? "dest/plain" : "dest/platform");
        ASSERT_TRUE(handler.copyFolder(q(path("tree")), q(copy), &outPath, nullptr, nullptr, plain)) << handler.dump();
        EXPECT_EQ(outPath.toStdString(), copy);
        expectTreeCopy(copy);
        // The folder copy takes the source folder's dates.
        struct stat a, b;
        ASSERT_EQ(stat(path("tree/sub").c_str(), &a), 0);
        ASSERT_EQ(stat((copy + "/sub").c_str(), &b), 0);
        EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec);
    }
}

// At the moment the copy takes the final name, the old destination is still whole and the copy
// is complete under its temporary name.
TEST_F(FileHandlerCopyTest, ReplacesOnlyAfterTheTemporaryIsComplete)
{
    struct Case {
        const char* name;
        bool sourceIsFolder;
        bool targetIsFolder;
    };
    for (const Case& c : {Case{"file over file", false, false}, Case{"folder over folder", true, true},
                          Case{"file over folder", false, true}}) {
        SCOPED_TRACE(c.name);
        const std::string base =
            path(std::string("case-") + (c.sourceIsFolder ? "d" : "f") + (c.targetIsFolder ? "d" : "f"));
        ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
        const std::string source = base + "/source", target = base + "/target";
        const std::string newData = c.sourceIsFolder ? source + "/inner" : source;
        const std::string oldData = c.targetIsFolder ? target + "/inner-old" : target;
        if (c.sourceIsFolder) {
            ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
        }
        if (c.targetIsFolder) {
            ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
        }
        writeFile(newData, "new");
        writeFile(oldData, "old");

        RecordingHandler handler;
        bool checked = false;
        handler.onBeforeFolderChange = [&](const QString& folder) {
            if (folder.toStdString() != base || checked)
                return;  // a change inside the copy being built, or the clearing of the old one
            const std::string temporary = base + "/.~#~target" + (c.sourceIsFolder ? "/inner" : "");
            EXPECT_EQ(readFile(temporary), "new");
            EXPECT_EQ(readFile(oldData), "old");
            checked = true;
        };
        QString outPath;
        ASSERT_TRUE(handler.copy(q(source), q(target), &outPath, nullptr, nullptr)) << handler.dump();
        EXPECT_TRUE(checked);
        EXPECT_EQ(outPath.toStdString(), target);
        EXPECT_EQ(readFile(c.sourceIsFolder ? target + "/inner" : target), "new");
        EXPECT_EQ(namesIn(base), (std::set<std::string>{"source", "target"}));
    }
}

TEST_F(FileHandlerCopyTest, StaleTemporariesAreClearedFirst)
{
    writeFile(path("file"), "fresh");
    writeFile(path(".~#~file-copy"), "stale half copy");
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    writeFile(path("folder/a"), "a");
    ASSERT_EQ(mkdir(path(".~#~folder-copy").c_str(), 0755), 0);
    writeFile(path(".~#~folder-copy/leftover"), "x");
    struct Case {
        const char* source;
        const char* copy;
        const char* info;
    };
    for (const Case& c : {Case{"file", "file-copy", "Temporary 'hidden' file already exists: "},
                          Case{"folder", "folder-copy", "Destination 'hidden' directory already exists: "}}) {
        RecordingHandler handler;
        ASSERT_TRUE(handler.copy(q(path(c.source)), q(path(c.copy)), nullptr)) << handler.dump();
        EXPECT_EQ(handler.count(3, c.info + path(std::string(".~#~") + c.copy)), 1) << handler.dump();
    }
    EXPECT_EQ(readFile(path("file-copy")), "fresh");
    EXPECT_EQ(namesIn(path("folder-copy")), std::set<std::string>{"a"});
    EXPECT_EQ(countWithPrefix(root, ".~#~"), 0);
}

TEST_F(FileHandlerCopyTest, CompanionsFollowTheirItemUnderTheNewName)
{
    writeFile(path("doc"), "doc");
    writeFile(path("._doc"), "doc companion");
    writeFile(path("._lone"), "a companion itself");
    writeFile(path("._._lone"), "must not follow");
    ASSERT_EQ(mkdir(path("out").c_str(), 0755), 0);
    RecordingHandler handler;
    ASSERT_TRUE(handler.copy(q(path("doc")), q(path("out/renamed")), nullptr));
    ASSERT_TRUE(handler.copy(q(path("._lone")), q(path("out/._lone")), nullptr));
    EXPECT_EQ(namesIn(path("out")), (std::set<std::string>{"renamed", "._renamed", "._lone"}));
    EXPECT_EQ(readFile(path("out/._renamed")), "doc companion");
}

TEST_F(FileHandlerCopyTest, AFailureInsideAFolderCopyLeavesTheDestinationUntouched)
{
    ASSERT_EQ(mkdir(path("source").c_str(), 0755), 0);
    for (const char* name : {"a", "b", "c"})
        writeFile(path("source/") + name, name);
    ASSERT_EQ(mkdir(path("dest").c_str(), 0755), 0);
    writeFile(path("dest/old"), "old");

    // The second file's keep-alive refuses: the copy stops in the middle.
    class StopsAtSecond : public RecordingHandler {
    public:
        int seen = 0;
        bool keepAlive(QString&, QFileInfo&, QDir&, QString*, void*) override { return ++seen < 2; }
    } handler;
    EXPECT_FALSE(handler.copyFolder(q(path("source")), q(path("dest")), nullptr, nullptr, nullptr, true));
    EXPECT_EQ(handler.count(-2, "Can't copy file: " + path("source/")), 1) << handler.dump();
    EXPECT_EQ(namesIn(path("dest")), std::set<std::string>{"old"});
    EXPECT_TRUE(exists(path(".~#~dest")));

    // A file the user cannot read fails the copy the same way.
    ASSERT_EQ(std::system(("rm -rf '" + path(".~#~dest") + "'").c_str()), 0);
    writeFile(path("source/unreadable"), "root only", 0600);
    ASSERT_EQ(chown(path("source").c_str(), test_support::kNobody, test_support::kNobody), 0);
    ASSERT_EQ(chown(root.c_str(), test_support::kNobody, test_support::kNobody), 0);
    const int status = test_support::RunAsNobody([&] {
        RecordingHandler child;
        const bool copied = child.copyFolder(q(path("source")), q(path("dest")), nullptr, nullptr, nullptr, true);
        return copied ? 1 : child.count(-2, "Can't copy file: " + path("source/unreadable")) == 1 ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(namesIn(path("dest")), std::set<std::string>{"old"});
    EXPECT_EQ(modeOf(path("source/unreadable")), 0600u);
}

TEST_F(FileHandlerCopyTest, CopiesThatWouldLoseOrLoopAreRefused)
{
    buildTree(path("tree"));
    ASSERT_EQ(symlink(path("tree").c_str(), path("alias-of-tree").c_str()), 0);
    ASSERT_EQ(mkfifo(path("tree/fifo").c_str(), 0644), 0);
    writeFile(path("target"), "the only data");
    ASSERT_EQ(symlink("target", path("link-to-target").c_str()), 0);
    struct Case {
        std::string source;
        std::string destination;
        std::string message;
    };
    const Case cases[] = {
        {path("tree"), path("tree/sub/copy"), "Can't copy a folder into itself: "},
        {path("tree"), path("alias-of-tree/copy"), "Can't copy a folder into itself: "},
        {path("link-to-target"), path("target"), "Can't copy file onto itself: "},
        {path("tree/fifo"), path("fifo-copy"), "Skipped a FIFO, socket or device: "},
        {path("missing"), path("copy-of-missing"), "File does not exists: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.destination);
        RecordingHandler handler;
        EXPECT_FALSE(handler.copy(q(c.source), q(c.destination), nullptr));
        EXPECT_EQ(handler.count(c.message[0] == 'S' ? -1 : -2, c.message), 1) << handler.dump();
        EXPECT_FALSE(exists(c.destination) && c.destination != path("target"));
    }
    EXPECT_EQ(readFile(path("target")), "the only data");
    EXPECT_FALSE(exists(path("tree/sub/.~#~copy")));

    // Inside a tree a FIFO is skipped with a warning and the copy goes on.
    RecordingHandler handler;
    ASSERT_TRUE(handler.copyFolder(q(path("tree")), q(path("tree-copy")), nullptr, nullptr, nullptr, true));
    EXPECT_EQ(handler.count(-1, "Skipped a FIFO, socket or device: " + path("tree/fifo")), 1) << handler.dump();
    EXPECT_FALSE(exists(path("tree-copy/fifo")));
}

TEST_F(FileHandlerCopyTest, HooksDecideAndReceiveTheResolvedContext)
{
    writeFile(path("file"), "data");
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    int mine = 0, given = 0;
    struct Case {
        void* handlerContext;
        void* argument;
        void* expected;
    };
    for (const Case& c : {Case{nullptr, nullptr, nullptr}, Case{&mine, nullptr, &mine}, Case{&mine, &given, &given},
                          Case{nullptr, &given, &given}}) {
        RecordingHandler handler;
        handler.setContext(c.handlerContext);
        ASSERT_TRUE(handler.copy(q(path("file")), q(path("copy")), c.argument));
        ASSERT_EQ(handler.hookContexts.size(), 1u);
        EXPECT_EQ(handler.hookContexts[0], c.expected);
    }

    RecordingHandler refusing;
    refusing.keepAliveResult = false;
    refusing.folderCopyResult = false;
    EXPECT_FALSE(refusing.copy(q(path("file")), q(path("refused")), nullptr));
    EXPECT_FALSE(refusing.copy(q(path("folder")), q(path("refused")), nullptr));
    EXPECT_TRUE(refusing.lines.empty()) << refusing.dump();
    EXPECT_FALSE(exists(path("refused")));

    RecordingHandler renaming;
    renaming.renameInKeepAlive = "chosen";
    QString outPath;
    ASSERT_TRUE(renaming.copy(q(path("file")), q(path("asked")), &outPath, nullptr, nullptr));
    EXPECT_EQ(outPath.toStdString(), path("chosen"));
    EXPECT_EQ(readFile(path("chosen")), "data");
    EXPECT_FALSE(exists(path("asked")));
}

// The owner's missing read bit is lent for the copy only: neither side keeps it.
TEST_F(FileHandlerCopyTest, PermissionsAreKeptAndNeverWidened)
{
    ASSERT_EQ(chown(root.c_str(), test_support::kNobody, test_support::kNobody), 0);
    writeFile(path("write-only"), "data", 0200);
    ASSERT_EQ(chown(path("write-only").c_str(), test_support::kNobody, test_support::kNobody), 0);
    const int status = test_support::RunAsNobody([&] {
        RecordingHandler handler;
        return handler.copy(q(path("write-only")), q(path("copy")), nullptr) ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(path("copy")), "data");
    EXPECT_EQ(modeOf(path("write-only")), 0200u);
    EXPECT_EQ(modeOf(path("copy")), 0200u);
}

}  // namespace
}  // namespace filehandler_test
