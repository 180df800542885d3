// Tests the settings file handler's whole reads and atomic writes, the shared handler slot and
// the framework start.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

#include "compat/kernlib/BaseFileHandler.h"
#include "compat/kernlib/InstancesFactory.h"
#include "compat/kernlib/KernlibFramework.h"
#include "compat/kernlib/KernlibText.h"
#include "compat/kernlib/StaticFileManager.h"

namespace {

class FileHandler : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString path(const QString& name) const { return folder.filePath(name); }
    static void put(const QString& path, const QByteArray& contents)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    static QByteArray get(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    QStringList entries() const
    {
        return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir folder;
    ZvCore::BaseFileHandler handler;
};

TEST_F(FileHandler, ReadsWholeFilesAndReportsWhatItCannotRead)
{
    const QByteArray contents = QByteArray("a\0b\r\nc", 6).repeated(100000);
    put(path("data"), contents);
    bool ok = false;
    EXPECT_EQ(handler.readFile(path("data"), &ok), contents);
    EXPECT_TRUE(ok);

    put(path("empty"), QByteArray());
    EXPECT_TRUE(handler.readFile(path("empty"), &ok).isEmpty());
    EXPECT_TRUE(ok);

    // A pipe without a writer would keep a reader waiting for good.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
    for (const QString& unreadable : {path("missing"), folder.path(), path("pipe"), QString()}) {
        ok = true;
        EXPECT_TRUE(handler.readFile(unreadable, &ok).isEmpty());
        EXPECT_FALSE(ok) << unreadable.toStdString();
    }
}

TEST_F(FileHandler, WriteReplacesAtomicallyAndKeepsTheMode)
{
    put(path("settingsNew.xml"), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(path("settingsNew.xml")).constData(), 0640), 0);

    ASSERT_TRUE(handler.writeFile(path("settingsNew.xml"), "new contents"));
    EXPECT_EQ(get(path("settingsNew.xml")), "new contents");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path("settingsNew.xml")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(), QStringList{"settingsNew.xml"});  // no temporary left behind

    ASSERT_TRUE(handler.writeFile(path("fresh.xml"), "x"));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_EQ(::stat(QFile::encodeName(path("fresh.xml")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0666u & ~mask);
}

// Another user watching the folder must never find the temporary readable while it fills: its
// mode is the owner's alone until it is complete.
TEST_F(FileHandler, TemporaryIsOwnerOnlyUntilComplete)
{
    put(path("ticket.xml"), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(path("ticket.xml")).constData(), 0644), 0);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(folder.path()).constData(), IN_CREATE), 0);
    const QByteArray contents(64 << 20, 'x');
    std::atomic<bool> writing{true};
    // Filled by the watcher, read here once it has ended; `seenOne` tells the writer meanwhile.
    std::vector<mode_t> seenWhileFilling;
    std::atomic<bool> seenOne{false};
    std::thread watcher([&] {
        alignas(inotify_event) char events[4096];
        pollfd ready{watch, POLLIN, 0};
        while (writing) {
            if (::poll(&ready, 1, 10) <= 0)
                continue;
            const ssize_t length = ::read(watch, events, sizeof events);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                struct stat info {};
                // Only a look while the file is still filling tells its mode before completion.
                if (event->len > 0 && ::stat(QFile::encodeName(path(event->name)).constData(), &info) == 0 &&
                    info.st_size < contents.size()) {
                    seenWhileFilling.push_back(info.st_mode & 07777);
                    seenOne = true;
                }
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    });
    for (int i = 0; i < 20 && !seenOne; ++i)
        ASSERT_TRUE(handler.writeFile(path("ticket.xml"), contents));
    writing = false;
    watcher.join();
    ::close(watch);
    ASSERT_FALSE(seenWhileFilling.empty()) << "no temporary was seen while it filled";
    for (const mode_t mode : seenWhileFilling)
        EXPECT_EQ(mode, 0600u);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path("ticket.xml")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST_F(FileHandler, FailedWritesReportFalseAndLeaveNothingBehind)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir("sub"));
    EXPECT_FALSE(handler.writeFile(path("no-such-folder/settingsNew.xml"), "x"));
    EXPECT_FALSE(handler.writeFile(path("sub"), "x"));
    EXPECT_FALSE(handler.writeFile(QString(), "x"));
    EXPECT_EQ(entries(), QStringList{"sub"});
}

TEST_F(FileHandler, XmlWriteGivesBackTheSameDocument)
{
    QDomDocument document;
    ASSERT_TRUE(document.setContent(
        QString::fromUtf8("<Settings><Group name='g'><UserPreference>/a/ü</UserPreference></Group></Settings>")));
    for (const bool compact : {false, true}) {
        ASSERT_TRUE(handler.writeXml(document, path("s.xml"), compact));
        QDomDocument again;
        ASSERT_TRUE(again.setContent(get(path("s.xml"))));
        EXPECT_EQ(again.toString(-1), document.toString(-1));
        EXPECT_EQ(get(path("s.xml")).contains('\n'), !compact);
    }
}

TEST(FileHandlerSlot, FactoryMakesOneSharedHandlerAndReplacingDeletesTheOld)
{
    ZvCore::BaseFileHandler::setInstance(nullptr);
    ZvCore::SimpleInstancesFactory::initialize();
    ASSERT_NE(ZvCore::BaseInstancesFactory::mInstance, nullptr);
    ZvCore::BaseFileHandler* first = ZvCore::BaseFileHandler::instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ZvCore::BaseFileHandler::instance(), first);
    ZvCore::BaseFileHandler::setInstance(first);  // the same handler is kept, not deleted
    EXPECT_EQ(ZvCore::BaseFileHandler::sInstance, first);
    auto* second = new ZvCore::BaseFileHandler();
    ZvCore::BaseFileHandler::setInstance(second);  // first is deleted here (sanitizer builds see a leak otherwise)
    EXPECT_EQ(ZvCore::BaseFileHandler::instance(), second);
    ZvCore::BaseFileHandler::setInstance(nullptr);
}

TEST(KernlibFramework, StartsOnlyWithAnApplicationAndANameAndFinishReleasesTheHandler)
{
    EXPECT_FALSE(KernlibStaticDataInitializer::initializeBasicFramework("BrivelDataRootMove"));
    int argc = 1;
    char name[] = "kernlib-test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    EXPECT_FALSE(KernlibStaticDataInitializer::initializeBasicFramework(QString()));
    ASSERT_TRUE(KernlibStaticDataInitializer::initializeBasicFramework("BrivelDataRootMove"));
    EXPECT_EQ(KernlibStaticDataInitializer::programName(), "BrivelDataRootMove");
    ZvCore::SimpleInstancesFactory::initialize();
    ASSERT_NE(ZvCore::BaseFileHandler::instance(), nullptr);
    KernlibStaticDataInitializer::finalizeBasicFramework();
    EXPECT_EQ(ZvCore::BaseFileHandler::sInstance, nullptr);
    EXPECT_FALSE(KernlibStaticDataInitializer::isStarted());
}

TEST(KernlibPaths, CleanPathAndLogText)
{
    const std::pair<const char*, const char*> paths[] = {
        {"", ""},   {"/a/b/", "/a/b"},     {"/a//b/./c/../d", "/a/b/d"}, {"rel/./x/", "rel/x"},
        {"/", "/"}, {"/a/ b /", "/a/ b "},
    };
    for (const auto& [in, out] : paths)
        EXPECT_EQ(ZvCore::StaticFileManager::cleanPath(in), QString(out)) << in;
    EXPECT_EQ(ZvCore::conv("a\nforged line\r\tz"), "a forged line  z");
}

}  // namespace
