// Tests the settings file handler's whole reads and atomic writes, the shared handler slot and
// the framework start.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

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

    for (const QString& unreadable : {path("missing"), folder.path(), QString()}) {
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
