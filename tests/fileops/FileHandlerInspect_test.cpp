// Inspection and naming: counts, listings and sizes over trees with links (cyclic ones too),
// searches, byte-count display, unique and temporary names; the library start guard and the
// thread termination guard.

#include <QRegularExpression>

#include <pthread.h>

#include "fileops/BasicFrameworkSafeInitializer.h"
#include "FileHandlerFixture.h"
#include "base/core/GLibrary.h"
#include "fileops/ManageableThread.h"

namespace filehandler_test {
namespace {

using FileHandlerInspectTest = FileHandlerTest;

TEST_F(FileHandlerInspectTest, FormatSize)
{
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 bytes"},       {-5, "-5 bytes"},         {1999, "1999 bytes"},
        {2000, "1.95 KB"},    {1000 * 1024, "1000 KB"}, {2000000, "1953 KB"},
        {3000000, "2.86 MB"}, {5LL << 40, "5 TB"},      {1LL << 53, "8192 TB"},
    };
    RecordingHandler handler;
    for (const auto& c : cases)
        EXPECT_EQ(handler.formatSize(c.first).toStdString(), c.second) << c.first;
}

TEST_F(FileHandlerInspectTest, NormalizePath)
{
    struct Case {
        const char* path;
        bool leading, trailing, convert;
        const char* expected;
    };
    const Case cases[] = {
        {"//\\\\/a/b//", true, false, false, "/a/b//"},
        {"//\\\\/a/b//", true, true, false, "/a/b"},
        {"\\\\//a\\b\\", true, true, true, "a/b"},
        {"a/b/\\/", false, true, false, "a/b/"},
        {"/a/", false, false, true, "/a/"},
    };
    RecordingHandler handler;
    for (const Case& c : cases)
        EXPECT_EQ(handler.normalizePath(c.path, c.leading, c.trailing, c.convert).toStdString(), c.expected) << c.path;
}

TEST_F(FileHandlerInspectTest, UniqueName)
{
    writeFile(path("report.txt"), "");
    writeFile(path("report-02.txt"), "");
    writeFile(path("notes002"), "");
    struct Case {
        const char* path;
        const char* tag;
        int width;
        const char* expected;
    };
    const Case cases[] = {
        {"report.txt", "-", 2, "report-03.txt"},
        {"notes", "", 3, "notes003"},
        {"fresh.tar.gz", " copy ", 1, "fresh.tar copy 2.gz"},
        {"percent", "%2", 1, "percent%22"},
    };
    RecordingHandler handler;
    for (const Case& c : cases)
        EXPECT_EQ(handler.uniqueName(q(path(c.path)), c.tag, c.width).toStdString(), c.expected) << c.path;
}

TEST_F(FileHandlerInspectTest, CountsListingsAndSizesWalkEachFolderOnceAndStayInTheTree)
{
    buildTree(path("tree"));
    ASSERT_EQ(mkdir(path("outside").c_str(), 0755), 0);
    writeFile(path("outside/far"), "far away");
    ASSERT_EQ(symlink(path("outside").c_str(), path("tree/sub/to-outside").c_str()), 0);
    RecordingHandler handler;

    // Visible files: plain.txt, link-to-file, the odd names, sub/deep/file.bin, private/secret;
    // the folder behind link-to-folder is sub itself and is not walked twice; ".." and the outside
    // are not entered.
    const int visibleFiles = 2 + int(kOddNames.size()) + 2;
    EXPECT_EQ(handler.countFilesRecursive(q(path("tree"))), visibleFiles);
    QStringList files = handler.listFiles(q(path("tree") + "/./"), true, false, true);
    files.sort();
    QStringList expected = {"link-to-file", "plain.txt", "private/secret"};
    for (const std::string& name : kOddNames)
        expected.append(q(name));
    const bool viaLink = files.contains("link-to-folder/deep/file.bin");
    expected.append(viaLink ? "link-to-folder/deep/file.bin" : "sub/deep/file.bin");
    expected.sort();
    EXPECT_EQ(files, expected);
    const QStringList folders = handler.listFiles(q(path("tree")), false, true, false);
    // Every folder entry once: sub, link-to-folder, private, deep, and the links cycle and
    // to-outside, listed but not entered.
    EXPECT_EQ(folders.size(), 6) << folders.join(",").toStdString();
    EXPECT_FALSE(files.join(",").contains("far"));

    // Not through links at all: plain items, the links themselves counted once.
    // The tree, its ten visible entries, deep, cycle and to-outside in sub, secret, file.bin.
    EXPECT_EQ(handler.countItemsRecursive(q(path("tree"))), 1 + 10 + 3 + 1 + 1);
    EXPECT_EQ(handler.countEntries(q(path("tree"))), 5 + int(kOddNames.size()));
    EXPECT_EQ(handler.countEntries(q(path("tree/plain.txt"))), 1);
    EXPECT_EQ(handler.countEntries(q(path("missing"))), 0);
    EXPECT_EQ(handler.countItemsRecursive(q(path("missing"))), 1);
    EXPECT_EQ(handler.countFilesRecursive(q(path("missing"))), 0);

    // Sizes count hidden files, companions and resource forks; never a file behind the cycle twice.
    const qint64 forkBytes = qint64(strlen(kForkBytes));
    EXPECT_EQ(handler.totalSize(q(path("tree/plain.txt"))), 10 + forkBytes);
    EXPECT_EQ(handler.appleDoubleSize(q(path("tree/plain.txt"))), 9);
    EXPECT_EQ(handler.appleDoubleSize(q(path("tree/._plain.txt"))), 0);
    qint64 odd = 0;
    for (const std::string& name : kOddNames)
        odd += qint64(4 + name.size());
    // A link adds no bytes of its own; the outside file behind to-outside is not counted.
    const qint64 expectedTotal = (10 + forkBytes) + 9 + 8 + 9 + 6 + odd;
    EXPECT_EQ(handler.totalSize(q(path("tree"))), expectedTotal);

    // A single file, relative, passes through mapPath.
    class Mapping : public RecordingHandler {
        QString mapPath(const QString& p) override { return "mapped:" + p; }
    } mapping;
    EXPECT_EQ(mapping.listFiles(q(path("tree/plain.txt")), true, false, true), QStringList{"mapped:plain.txt"});
}

TEST_F(FileHandlerInspectTest, Searches)
{
    ASSERT_EQ(mkdir(path("a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("a/b").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("a/b/c").c_str(), 0755), 0);
    writeFile(path("a/b/level2.txt"), "");
    writeFile(path("a/b/c/level3.DOC"), "");
    ASSERT_EQ(symlink("..", path("a/b/c/loop").c_str()), 0);
    RecordingHandler handler;
    struct Case {
        const char* name;
        int maximumDepth;
        std::string expected;
    };
    const Case cases[] = {
        {"level2.txt", 1, path("a/b/level2.txt")},   {"level3.DOC", 1, ""}, {"level3.DOC", 2, path("a/b/c/level3.DOC")},
        {"level3.DOC", 0, path("a/b/c/level3.DOC")}, {"absent", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(handler.findFile(q(path("a")), c.name, c.maximumDepth, 0).toStdString(), c.expected)
            << c.name << " " << c.maximumDepth;
    EXPECT_EQ(handler.findByPattern(q(path("a")), "*.doc").toStdString(), path("a/b/c/level3.DOC"));
    EXPECT_EQ(handler.findByName(q(path("a")), "level3.doc").toStdString(), "");
    EXPECT_EQ(handler.findByName(q(path("a")), "c").toStdString(), path("a/b/c"));
    EXPECT_EQ(handler.findByName(q(path("missing")), "c").toStdString(), "");
}

TEST_F(FileHandlerInspectTest, TemporaryNamesAreMadeExclusively)
{
    RecordingHandler handler;
    const QRegularExpression form("^x_[0-9a-f]{5,8}$");
    const QString file = handler.tempName("x", q(root));
    const QString folder = handler.createTempFolder(q(path("some/x")), q(root));
    ASSERT_FALSE(file.isEmpty());
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(form.match(QFileInfo(file).fileName()).hasMatch()) << file.toStdString();
    EXPECT_TRUE(form.match(QFileInfo(folder).fileName()).hasMatch()) << folder.toStdString();
    struct stat st;
    ASSERT_EQ(lstat(file.toUtf8().constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(lstat(folder.toUtf8().constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(handler.createTempFolder("x", q(path("no/such/folder"))).isNull());
}

TEST_F(FileHandlerInspectTest, ReadFileAndSpecialItems)
{
    writeFile(path("data"), std::string("a\0b", 3));
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    RecordingHandler handler;
    bool ok = false;
    EXPECT_EQ(handler.readFile(q(path("data")), &ok), QByteArray("a\0b", 3));
    EXPECT_TRUE(ok);
    for (const char* name : {"fifo", "missing"}) {
        EXPECT_TRUE(handler.readFile(q(path(name)), &ok).isEmpty());  // never waits on the FIFO
        EXPECT_FALSE(ok);
    }
    EXPECT_EQ(handler.count(-2, ""), 2);
    EXPECT_EQ(handler.volumeInfo(q(path("missing"))), -1);
    EXPECT_GT(handler.volumeInfo(q(root)), 0);
    EXPECT_TRUE(handler.canOpenAllForks(q(path("missing"))));
    EXPECT_TRUE(handler.canOpenAllForks(q(root)));
    EXPECT_EQ(handler.suffix(q(path("data"))), "");
}

TEST_F(FileHandlerInspectTest, MakeWritableNeverChangesThroughALink)
{
    ASSERT_EQ(mkdir(path("tree").c_str(), 0555), 0);
    writeFile(path("tree/own"), "", 0444);
    writeFile(path("outside"), "", 0444);
    ASSERT_EQ(symlink(path("outside").c_str(), path("tree/link").c_str()), 0);
    RecordingHandler handler;
    EXPECT_TRUE(handler.makeWritableRecursive(q(path("tree"))));
    EXPECT_EQ(modeOf(path("tree")), 0755u);
    EXPECT_EQ(modeOf(path("tree/own")), 0644u);
    EXPECT_EQ(modeOf(path("outside")), 0444u);
    EXPECT_FALSE(handler.makeWritableRecursive(q(path("missing"))));
}

// Nested guards in a program that has not started the library: one start, stopped by the outer.
TEST(BasicFrameworkSafeInitializer, NestedGuardsShareOneStart)
{
    ASSERT_EQ(GLibraryStartCount(), 0);
    {
        Talmero::BasicFrameworkSafeInitializer outer;
        ASSERT_TRUE(outer.started());
        {
            Talmero::BasicFrameworkSafeInitializer inner;
            EXPECT_TRUE(inner.started());
            EXPECT_EQ(GLibraryStartCount(), 2);
        }
        EXPECT_EQ(GLibraryStartCount(), 1);
    }
    EXPECT_EQ(GLibraryStartCount(), 0);
}

// The guard holds termination off on a ManageableThread until the outermost guard ends, and leaves
// other threads alone.
TEST(ManageableThread, TerminationIsHeldOffUntilTheOutermostGuardEnds)
{
    auto cancelState = [] {
        int state = 0;
        pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &state);
        pthread_setcancelstate(state, nullptr);
        return state;
    };
    std::vector<int> states;
    bool isCurrent = false;
    Talmero::ManageableThread thread([&] {
        isCurrent = Talmero::ManageableThread::current() != nullptr;
        states.push_back(cancelState());
        {
            Talmero::TerminationGuard outer;
            {
                Talmero::TerminationGuard inner;
                states.push_back(cancelState());
            }
            states.push_back(cancelState());
        }
        states.push_back(cancelState());
    });
    thread.start();
    ASSERT_TRUE(thread.wait(10000));
    EXPECT_TRUE(isCurrent);
    EXPECT_EQ(states, (std::vector<int>{PTHREAD_CANCEL_ENABLE, PTHREAD_CANCEL_DISABLE, PTHREAD_CANCEL_DISABLE,
                                        PTHREAD_CANCEL_ENABLE}));

    const int before = cancelState();
    {
        Talmero::TerminationGuard unrelated;
        EXPECT_EQ(cancelState(), before);
    }
    EXPECT_EQ(Talmero::ManageableThread::current(), nullptr);
}

}  // namespace
}  // namespace filehandler_test
