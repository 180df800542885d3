// What the tool's tests share: files as text, a folder's whole tree, polling, the user that runs
// the move, and the data root they move, made once per test run and copied per test.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class QCoreApplication;
class QTemporaryDir;

namespace tooltest {

// The test program's Qt application, on the offscreen platform; made on first use.
QCoreApplication& application();

QByteArray readAll(const QString& path);  // empty when it cannot be read
// Writes the file, making its folders first; a failure fails the test.
void writeText(const QString& path, const QByteArray& text);
// Runs a program and says whether it ended with status 0.
bool run(const QString& program, const QStringList& arguments);
// Asks `condition` every 20 ms until it holds; false when it still does not after `milliseconds`.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000);

// Every entry below the folder, hidden ones included, with its bytes or link text, by relative
// path; folders as "/".
QMap<QString, QByteArray> tree(const QString& folder);
// The bytes with each one inverted: as many, none the same.
QByteArray inverted(QByteArray bytes);
// Writes the file's bytes inverted over themselves: its size stays, only its date tells.
bool rewriteInPlace(const QString& path);
// Gives the folder and everything in it to the user.
bool giveTo(const QString& folder, uid_t user);

// The user the move runs as when the tests run as root: one of its own for each test program, so
// that the tool's process checks never see a process of another test run on this machine (its
// tools, data services or programs named like the product's), nor one of root's.
uid_t toolUser();

// The tests' build of the tool (its bundle with the data service beside it) and the preloadable
// sync recorder, laid out where every user can reach them: the tool runs as a user of its own,
// and the build tree may lie below a folder that only its owner may enter. Made once per test
// program, of hard links where the file system allows; empty when it cannot be made.
QString reachableTool();
QString reachableSyncRecorder();

// Copies the data root made for this test run (tools/make-dataroot.py with three jobs, cut down by
// make-test-dataroot.sh) to `root`, its documents naming `root`. False when it cannot be made.
bool copyTestDataRoot(const QString& root);
// The documents of the test data root: 3 jobs of 5 tickets, and 10 flows.
constexpr int kTestRootDocuments = 3 * 5 + 10;

// Every file of `before` (the old root's tree) that the move copies arrived in `after`, and every
// ticket and flow names the new root only; the settings file's preference names it too.
void expectCompleteNewRoot(const QMap<QString, QByteArray>& before, const QMap<QString, QByteArray>& after,
                           const QString& oldRoot, const QString& newRoot);

// The folder of the old root that its removal set aside under a hidden name; empty (and a failure)
// unless there is exactly one.
QString setAsideIn(const QString& oldRoot);
// What the move says when the old root keeps nothing but that folder.
QString setAsideLeftText(const QString& oldRoot, const QString& setAside);

// A private home (on a memory file system where there is one with room) holding the test data
// root's pristine copy, made once per test program with its documents naming the old root
// `oldRoot` (base/roots/old%2: a folder name may hold what a message would take for a
// placeholder); the new root is base/roots/new.
class TestRootFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    // Everything in the home removed but the pristine copy and `kept`, given back to root; the old
    // root copied again, the new root empty, the settings store naming the old root's settings.
    static void freshHome(const QStringList& kept = QStringList());

    static QString storeFile();
    static QString recordFile();
    static QString settingsFolder();
    static void setSettingsFolder(const QString& folder);
    // What a move that failed says it cleaned up.
    static QString cleanedUp();

    static QTemporaryDir* home;
    static QString base;
    static QString oldRoot;
    static QString newRoot;
};

}  // namespace tooltest
