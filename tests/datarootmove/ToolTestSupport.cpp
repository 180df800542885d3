// Implements what the tool's tests share.
#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include "tests/support/TempFolder.h"

namespace tooltest {

namespace {

constexpr QDir::Filters kEverything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
// Above the ranges of real users, and one for each running test program.
constexpr uid_t kFirstToolUser = 1000000;

// The data root made for this test run, or, when this program runs without the run's set-up (on
// its own, outside CTest), one made here for the program.
QString madeTestDataRoot()
{
    static const QString made = [] {
        const QString shared = QStringLiteral(BRIVEL_TEST_DATA_ROOT);
        if (QFileInfo(shared + "/settings/settingsNew.xml").isFile())
            return shared;
        static QTemporaryDir own;
        const QString root = own.path() + "/root";
        const bool ok = run("sh", {BRIVEL_SOURCE_PATH "/tests/datarootmove/make-test-dataroot.sh",
                                   BRIVEL_SOURCE_PATH "/tools/make-dataroot.py", root});
        return ok ? root : QString();
    }();
    return made;
}

// Where the homes of the move's tests lie: on a memory file system where there is one with room.
// A move syncs its new root's file system before the settings name it, and on the disk the whole
// suite writes to, that sync waits for every other test's writes; what it does is seen all the same.
QString homeTemplate()
{
    constexpr unsigned long long kRoom = 256ull << 20;
    const QByteArray memory = "/dev/shm";
    struct statvfs space {};
    const bool roomy = ::statvfs(memory.constData(), &space) == 0 && ::access(memory.constData(), W_OK) == 0 &&
                       static_cast<unsigned long long>(space.f_bavail) * space.f_frsize >= kRoom;
    return (roomy ? QString::fromLatin1(memory) : QDir::tempPath()) + QStringLiteral("/datarootmove-XXXXXX");
}

struct ReachableCopy {
    QString tool;
    QString recorder;
};

const ReachableCopy& reachableCopy()
{
    static const ReachableCopy made = [] {
        static QTemporaryDir folder;
        const auto copy = [](const QString& from, const QString& to) {
            return run("cp", {"-RLl", from, to}) || (run("rm", {"-rf", to}) && run("cp", {"-RL", from, to}));
        };
        const QString tool = QStringLiteral(BRIVEL_TOOL_PATH);
        // The folder that holds the bundle and the data service: the bundle's program lies in
        // <folder>/<name>.app/Contents/MacOS.
        const QDir bundles(QDir::cleanPath(QFileInfo(tool).path() + "/../../.."));
        const bool found = bundles.exists();
        const QString recorder = QStringLiteral(BRIVEL_SYNC_RECORDER);
        const QString to = folder.path() + "/tool";
        const QString recorderTo = folder.path() + "/" + QFileInfo(recorder).fileName();
        const bool ok = found && folder.isValid() &&
                        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                                 QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                                 QFile::ExeOther) &&
                        copy(bundles.path(), to) && copy(recorder, recorderTo);
        return ok ? ReachableCopy{to + tool.mid(bundles.path().size()), recorderTo} : ReachableCopy{};
    }();
    return made;
}

}  // namespace

QString reachableTool()
{
    return reachableCopy().tool;
}

QString reachableSyncRecorder()
{
    return reachableCopy().recorder;
}

QCoreApplication& application()
{
    if (QCoreApplication* existing = QCoreApplication::instance())
        return *existing;
    static int argc = 1;
    static char name[] = "datarootmove-test";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication made(argc, argv);
    return made;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    test_support::WriteFile(QFile::encodeName(path).toStdString(), text.toStdString());
}

bool run(const QString& program, const QStringList& arguments)
{
    return QProcess::execute(program, arguments) == 0;
}

bool waitFor(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > milliseconds)
            return false;
        QThread::msleep(20);
    }
    return true;
}

QMap<QString, QByteArray> tree(const QString& folder)
{
    QMap<QString, QByteArray> entries;
    for (QDirIterator it(folder, kEverything, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        const QFileInfo info(path);
        entries.insert(QDir(folder).relativeFilePath(path), info.isSymLink()
                                                                ? "-> " + QFile::encodeName(info.symLinkTarget())
                                                            : info.isDir() ? QByteArray("/")
                                                                           : readAll(path));
    }
    return entries;
}

QByteArray inverted(QByteArray bytes)
{
    for (char& byte : bytes)
        byte = char(~byte);
    return bytes;
}

bool rewriteInPlace(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray bytes = inverted(file.readAll());
    return file.seek(0) && file.write(bytes) == bytes.size() && file.size() == bytes.size();
}

bool giveTo(const QString& folder, uid_t user)
{
    const QString owner = QString::number(user);
    return run("chown", {"-R", owner + ":" + owner, folder});
}

uid_t toolUser()
{
    return kFirstToolUser + uid_t(::getpid());
}

bool copyTestDataRoot(const QString& root)
{
    const QString source = madeTestDataRoot();
    if (source.isEmpty())
        return false;
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(root);
    if (!QDir().mkpath(root))
        return false;
    for (QDirIterator it(source, kEverything, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        const QString target = root + path.mid(source.size());
        if (QFileInfo(path).isDir()) {
            if (!QDir().mkpath(target))
                return false;
            continue;
        }
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(readAll(path).replace(from, to)) < 0)
            return false;
    }
    return true;
}

void expectCompleteNewRoot(const QMap<QString, QByteArray>& before, const QMap<QString, QByteArray>& after,
                           const QString& oldRoot, const QString& newRoot)
{
    int documents = 0;
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        if (!it.key().startsWith("tickets/") && !it.key().startsWith("flows/") && !it.key().startsWith("settings/") &&
            !it.key().startsWith("Logs/") && !it.key().startsWith("Backing/"))
            continue;  // never copied: loose files and hidden folders
        ASSERT_TRUE(after.contains(it.key())) << it.key().toStdString();
        if (it.key().startsWith("settings/") || it.value() == "/")
            continue;
        if (!it.key().startsWith("tickets/") && !it.key().startsWith("flows/")) {
            EXPECT_EQ(after[it.key()], it.value()) << it.key().toStdString();
            continue;
        }
        ++documents;
        const QByteArray& text = after[it.key()];
        EXPECT_TRUE(text.contains(newRoot.toUtf8() + "/")) << it.key().toStdString();
        EXPECT_FALSE(text.contains(oldRoot.toUtf8())) << it.key().toStdString();
    }
    EXPECT_EQ(documents, kTestRootDocuments);
    EXPECT_TRUE(after["settings/settingsNew.xml"].contains("QSettingsKey=\"ApplicationData/ApplicationDataRoot\">" +
                                                           newRoot.toUtf8() + "</UserPreference>"));
    EXPECT_TRUE(after["flows/flow0000.sflow"].contains("version=\"12\""));
}

QString setAsideIn(const QString& oldRoot)
{
    const QStringList setAside = QDir(oldRoot).entryList({".~#~_del_*"}, kEverything);
    EXPECT_EQ(setAside.size(), 1) << setAside.join(", ").toStdString();
    return setAside.size() == 1 ? setAside[0] : QString();
}

QString setAsideLeftText(const QString& oldRoot, const QString& setAside)
{
    return "The application data root was moved successfully. Changes will take effect on the next startup of Brivel. "
           "Note that BrivelDataRootMove could not remove the old application data root '" +
           oldRoot +
           "'. Probably some files are still in use. Please, remove the old data root manually when all the files are "
           "released. These items of it were moved and may be deleted, their copies are in the new application data "
           "root: '" +
           setAside + "'. The next start of BrivelDataRootMove offers to remove them";
}

QTemporaryDir* TestRootFixture::home = nullptr;
QString TestRootFixture::base;
QString TestRootFixture::oldRoot;
QString TestRootFixture::newRoot;

void TestRootFixture::SetUpTestSuite()
{
    home = new QTemporaryDir(homeTemplate());
    ASSERT_TRUE(home->isValid());
    base = QDir(home->path()).canonicalPath();
    oldRoot = base + "/roots/old%2";
    newRoot = base + "/roots/new";
    // Made where every case's old root lies, so that its documents name that root.
    ASSERT_TRUE(copyTestDataRoot(oldRoot));
    ASSERT_TRUE(QDir().rename(oldRoot, base + "/pristine"));
}

void TestRootFixture::TearDownTestSuite()
{
    delete home;
    home = nullptr;
}

void TestRootFixture::freshHome(const QStringList& kept)
{
    run("chown", {"-R", "root:root", base});
    for (const QString& name : QDir(base).entryList(kEverything)) {
        const QString path = base + "/" + name;
        if (name != "pristine" && !kept.contains(name)) {
            ASSERT_TRUE(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
        }
    }
    ASSERT_TRUE(QDir().mkpath(newRoot));
    ASSERT_TRUE(run("cp", {"-a", base + "/pristine", oldRoot}));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(recordFile()).absolutePath()));
    setSettingsFolder(oldRoot + "/settings");
}

QString TestRootFixture::storeFile()
{
    return base + "/config/Talmero/Brivel Server.conf";
}

QString TestRootFixture::recordFile()
{
    return base + "/data/Talmero/Brivel/DataRootMove.record";
}

QString TestRootFixture::settingsFolder()
{
    return QSettings(storeFile(), QSettings::IniFormat).value("SettingsFolder").toString();
}

void TestRootFixture::setSettingsFolder(const QString& folder)
{
    QSettings(storeFile(), QSettings::IniFormat).setValue("SettingsFolder", folder);
}

QString TestRootFixture::cleanedUp()
{
    return "What the move had put into '" + newRoot + "' was removed; the application data root '" + oldRoot +
           "' was not changed.";
}

}  // namespace tooltest
