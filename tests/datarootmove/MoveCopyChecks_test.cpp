// Tests the checks before a move that the copy asks for, through the checks the tool makes: a new
// root that every user may write, and a folder of the old root whose name is no UTF-8 text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "datarootmove/MoveChecks.h"
#include "datarootmove/MoveCopyChecks.h"

namespace {

TEST(MoveCopyChecks, ANewRootEveryUserMayWriteWithoutTheStickyBitIsRefused)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString base = QDir(home.path()).canonicalPath();
    const QString oldRoot = base + "/old";
    ASSERT_TRUE(QDir().mkpath(oldRoot));
    struct Case {
        mode_t mode;
        bool refused;
    };
    for (const Case& c : {Case{0777, true}, Case{01777, false}, Case{0775, false}, Case{0755, false}}) {
        const QString folder = base + "/new-" + QString::number(c.mode, 8);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.mode), 0);
        const QString refusal = MoveChecks::newRootRefusal(folder, oldRoot);
        const QString expected =
            c.refused
                ? "Folder '" + folder + "' can be changed by every user of this computer. Please, choose another folder"
                : QString();
        EXPECT_EQ(refusal.toStdString(), expected.toStdString()) << std::oct << c.mode;
    }
}

// The move names each folder it copies as text, so a folder whose name is no UTF-8 text is refused
// before anything is copied, named with its bytes; hidden folders and loose files, which the move
// does not take, are no reason.
TEST(MoveCopyChecks, AnOldRootFolderWhoseNameIsNoUtf8IsRefusedBeforeTheCopy)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString root = QDir(home.path()).canonicalPath() + "/root";
    struct Case {
        const char* name;
        QByteArray item;
        bool isFolder;
        QString shown;  // empty: the move may go on
    };
    const Case cases[] = {
        {"a folder", "jobs-\xff\xfe", true, "jobs-\\xff\\xfe"},
        {"a folder with UTF-8 around", "caf\xc3\xa9-\xe9", true, "caf\xc3\xa9-\\xe9"},
        {"a hidden folder", ".cache-\xff", true, ""},
        {"a loose file", "loose-\xff", false, ""},
        {"UTF-8", "caf\xc3\xa9", true, ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(QDir(root).removeRecursively()) << c.name;
        ASSERT_TRUE(QDir().mkpath(root + "/settings")) << c.name;
        const QByteArray item = QFile::encodeName(root) + '/' + c.item;
        if (c.isFolder) {
            ASSERT_EQ(::mkdir(item.constData(), 0755), 0) << c.name;
        } else {
            ASSERT_EQ(::close(::open(item.constData(), O_CREAT | O_WRONLY, 0644)), 0) << c.name;
        }
        const QString expected = c.shown.isEmpty() ? QString()
                                                   : "The application data root '" + root +
                                                         "' cannot be moved: the name of its folder '" + c.shown +
                                                         "' is not UTF-8 text. Please, rename that folder";
        EXPECT_EQ(MoveCopyChecks::oldRootNamesRefusal(root).toStdString(), expected.toStdString()) << c.name;
        // The check of the old root makes it, before it reads the settings file.
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(MoveChecks::oldRootRefusal(root).toStdString(), expected.toStdString()) << c.name;
        }
        // Qt cannot name it to remove it.
        ::rmdir(item.constData());
        ::unlink(item.constData());
    }
}

}  // namespace
