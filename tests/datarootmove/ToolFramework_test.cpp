// Tests the tool's temporary folder: a folder found in the shared temporary place is used only
// when it is provably ours.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include "base/files/GFileSystem.h"
#include "base/core/GModules.h"
#include "base/files/GPathName.h"
#include "base/text/GString.h"
#include "base/text/GUTF8Encoding.h"
#include "datarootmove/ToolFramework.h"

namespace {

QString textOf(const GPathName& path)
{
    const GBuffer bytes = path.GetNativePath().ToBuffer(GUTF8Encoding::GetInstance());
    return QString::fromUtf8(bytes.GetBytes(), bytes.GetLength());
}

GPathName pathOf(const QString& text)
{
    return GPathName(GString(text.toUtf8().constData(), GUTF8Encoding::GetInstance(), true));
}

class TemporaryFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(shared.isValid());
        ASSERT_TRUE(GModulesInitialize());
        GFileSystem::SetSpecialFolder(-2, pathOf(shared.path()));
    }
    void TearDown() override { GModulesTerminate(); }

    QString planned() const { return shared.path() + "/BrivelDataRootMove"; }

    QTemporaryDir shared;
};

TEST_F(TemporaryFolder, UsesOnlyAFolderThatIsProvablyOurs)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> prepare;  // what someone left at the planned path
        bool usesPlanned;
    };
    const QString elsewhere = shared.path() + "/elsewhere";
    const Case cases[] = {
        {"nothing there", [](const QString&) {}, true},
        {"own private folder", [](const QString& p) { ASSERT_EQ(::mkdir(QFile::encodeName(p), 0755), 0); }, true},
        {"world-writable folder",
         [](const QString& p) {
             ASSERT_EQ(::mkdir(QFile::encodeName(p), 0700), 0);
             ASSERT_EQ(::chmod(QFile::encodeName(p), 0777), 0);
         },
         false},
        {"link to a folder",
         [&elsewhere](const QString& p) {
             ASSERT_TRUE(QDir().mkpath(elsewhere));
             ASSERT_TRUE(QFile::link(elsewhere, p));
         },
         false},
        {"a file", [](const QString& p) { ASSERT_TRUE(QFile(p).open(QIODevice::WriteOnly)); }, false},
        {"another user's folder",
         [](const QString& p) {
             ASSERT_EQ(::mkdir(QFile::encodeName(p), 0700), 0);
             ASSERT_EQ(::chown(QFile::encodeName(p), ::geteuid() + 1, ::getegid()), 0);
         },
         false},
    };
    for (const Case& c : cases) {
        QDir(planned()).removeRecursively();
        QFile::remove(planned());
        c.prepare(planned());

        const QString made = textOf(makeTemporaryFolder("BrivelDataRootMove"));

        EXPECT_EQ(made == planned(), c.usesPlanned) << c.name << ": " << made.toStdString();
        EXPECT_EQ(textOf(GFileSystem::GetSpecialFolder(-2)), made) << c.name;
        struct stat info {};
        ASSERT_EQ(::lstat(QFile::encodeName(made), &info), 0) << c.name;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << c.name;
        EXPECT_EQ(info.st_uid, ::geteuid()) << c.name;
        EXPECT_EQ(info.st_mode & 022, 0u) << c.name;
        EXPECT_TRUE(QFileInfo(made).absolutePath() == shared.path()) << c.name;
        if (!c.usesPlanned)
            QDir(made).removeRecursively();
        GFileSystem::SetSpecialFolder(-2, pathOf(shared.path()));
    }
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

}  // namespace
