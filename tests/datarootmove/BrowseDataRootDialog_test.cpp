// Tests the data-root dialog on the offscreen platform with a scripted driver that answers the
// message boxes the dialog raises.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QLabel>
#include <QTimer>
#include <QTranslator>

#include <stdexcept>

#include "ToolTestSupport.h"
#include "datarootmove/BrowseDataRootDialog.h"

#ifdef __SANITIZE_ADDRESS__
// Qt's offscreen platform plugin never frees its screen objects. Each of them is allocated by the
// plugin itself, so the fast unwinder's first frame names it; what they hold is passed over with
// them.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n";
}
#endif

namespace {

// Drives one dialog: types into the new-root field, clicks Move and closes each message box the
// click raises, keeping its text.
class DialogDriver {
public:
    explicit DialogDriver(BrowseDataRootDialog& dialog) : dialog_(dialog)
    {
        for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
            if (!edit->isReadOnly())
                newRootEdit_ = edit;
        }
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == "Move")
                moveButton_ = button;
        }
    }
    bool ready() const { return newRootEdit_ != nullptr && moveButton_ != nullptr; }
    QPushButton& move() const { return *moveButton_; }
    QLineEdit& field() const { return *newRootEdit_; }
    void type(const QString& text) const { newRootEdit_->setText(text); }

    // The texts of the refusals shown, in order; empty when the dialog accepted.
    QStringList clickMove()
    {
        QStringList shown;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&shown] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown << box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        closer.start(5);
        moveButton_->click();
        return shown;
    }

private:
    BrowseDataRootDialog& dialog_;
    QLineEdit* newRootEdit_ = nullptr;
    QPushButton* moveButton_ = nullptr;
};

class DataRootDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        tooltest::application();
        ASSERT_TRUE(base.isValid());
        root = QDir(base.path()).canonicalPath();
        for (const char* folder :
             {"old/root/tickets", "old/rootX", "empty", "files-only", "hidden-only/.cache", "busy/sub"})
            ASSERT_TRUE(QDir().mkpath(root + "/" + folder));
        QFile file(root + "/files-only/readme.txt");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(QFile::link(root + "/old/root", root + "/link-to-old"));
        ASSERT_TRUE(QDir().mkpath(root + "/old/root/inside"));
        oldRoot = root + "/old/root";
    }

    QTemporaryDir base;
    QString root;
    QString oldRoot;
};

TEST_F(DataRootDialog, MoveIsEnabledOnlyWithText)
{
    BrowseDataRootDialog dialog(oldRoot, nullptr, [](const QString&) { return QStringList(); });
    DialogDriver driver(dialog);
    ASSERT_TRUE(driver.ready());
    EXPECT_FALSE(driver.move().isEnabled());
    driver.type("/");
    EXPECT_TRUE(driver.move().isEnabled());
    driver.type("");
    EXPECT_FALSE(driver.move().isEnabled());
}

TEST_F(DataRootDialog, RefusesUnusableFoldersAndAcceptsEmptySeparateOnes)
{
    struct Case {
        QString typed;
        QString refusal;  // empty: accepted
    };
    const QString notAbsolute = "Folder '%1' is not an absolute path. Please, choose another folder";
    const QString missing = "Folder '%1' does not exist";
    const QString sameOrInside =
        "Folder '%1' is the current application data root or lies inside it. Please, choose another folder";
    const QString contains = "Folder '%1' contains the current application data root. Please, choose another folder";
    const QString subfolders = "Folder '%1' contains subfolders. Please, choose another folder";
    const Case cases[] = {
        {"empty", notAbsolute},
        {"./" + root + "/empty", notAbsolute},
        {root + "/missing", missing},
        {root + "/files-only/readme.txt", missing},
        {oldRoot, sameOrInside},
        {oldRoot + "/", sameOrInside},
        {root + "/old/./root", sameOrInside},
        {root + "/link-to-old", sameOrInside},
        {oldRoot + "/inside", sameOrInside},
        {root + "/old", contains},
        {"/", contains},
        {root + "/busy", subfolders},
        {root + "/old/rootX", ""},
        {root + "/empty", ""},
        {root + "/files-only", ""},
        {root + "/hidden-only", ""},
    };
    for (const Case& c : cases) {
        QStringList asked;
        BrowseDataRootDialog dialog(oldRoot, nullptr, [&asked](const QString& name) {
            asked << name;
            return QStringList();
        });
        DialogDriver driver(dialog);
        ASSERT_TRUE(driver.ready());
        driver.type(c.typed);
        const QStringList shown = driver.clickMove();
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(shown.isEmpty()) << c.typed.toStdString() << ": " << shown.join("|").toStdString();
            EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.typed.toStdString();
            EXPECT_EQ(asked, QStringList{"Brivel"});
            EXPECT_EQ(dialog.newDataRoot(), c.typed);
        } else {
            EXPECT_EQ(shown, QStringList{c.refusal.arg(c.typed)}) << c.typed.toStdString();
            EXPECT_EQ(dialog.result(), QDialog::Rejected) << c.typed.toStdString();
            EXPECT_TRUE(asked.isEmpty()) << c.typed.toStdString();
        }
    }
}

TEST_F(DataRootDialog, RunningProductProcessesOrACheckErrorKeepTheDialogOpen)
{
    struct Case {
        const char* name;
        BrowseDataRootDialog::ProcessCheck check;
        QString refusal;
    };
    const Case cases[] = {
        {"one running", [](const QString&) { return QStringList{"BrivelWatchdog (77)"}; },
         "Cannot move the application data root because the following Brivel processes are running:\n"
         "BrivelWatchdog (77)\n\nPlease, quit Brivel or terminate these processes manually."},
        {"running",
         [](const QString&) {
             return QStringList{"BrivelDataService - node (512)", "BrivelWatchdog (77)"};
         },
         "Cannot move the application data root because the following Brivel processes are running:\n"
         "BrivelDataService - node (512)\nBrivelWatchdog (77)\n\nPlease, quit Brivel or terminate these processes "
         "manually."},
        {"runtime error",
         [](const QString&) -> QStringList { throw std::runtime_error("Can't get list all system PIDs"); },
         "Brivel processes checking error: 'Can't get list all system PIDs'"},
        {"other exception", [](const QString&) -> QStringList { throw 42; },
         "Brivel processes checking error: Unknown error"},
    };
    for (const Case& c : cases) {
        BrowseDataRootDialog dialog(oldRoot, nullptr, c.check);
        DialogDriver driver(dialog);
        ASSERT_TRUE(driver.ready());
        driver.type(root + "/empty");
        EXPECT_EQ(driver.clickMove(), QStringList{c.refusal}) << c.name;
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << c.name;
    }
}

TEST_F(DataRootDialog, ReturnInTheFolderFieldPressesMove)
{
    BrowseDataRootDialog dialog(oldRoot, nullptr, [](const QString&) { return QStringList(); });
    DialogDriver driver(dialog);
    ASSERT_TRUE(driver.ready());
    dialog.show();
    driver.type(root + "/empty");
    // Any other window the key opens (the folder chooser) is closed and named.
    QStringList opened;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&opened, &dialog] {
        QWidget* window = QApplication::activeModalWidget();
        if (window != nullptr && window != &dialog) {
            opened << window->windowTitle();
            window->close();
        }
    });
    closer.start(5);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&driver.field(), &press);
    EXPECT_TRUE(opened.isEmpty()) << opened.join(", ").toStdString();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(DataRootDialog, CancelRejects)
{
    BrowseDataRootDialog dialog(oldRoot, nullptr, [](const QString&) { return QStringList(); });
    dialog.show();
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == "Cancel")
            button->click();
    }
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(DataRootDialog, BundledGermanTranslationsCoverTheDialogAndQt)
{
    const QString strings = QStringLiteral(BRIVEL_BUNDLE_TRANSLATIONS "/deDE/Strings/");
    QTranslator common;
    ASSERT_TRUE(common.load(strings + "Common_deDE.qm"));
    EXPECT_EQ(common.translate("LangSupport", "language",
                               "The translation string should be the name of the language in the target language, for "
                               "example 'Deutsch' if we are translating to German"),
              "Deutsch");
    QTranslator qt;
    EXPECT_TRUE(qt.load(strings + "qt_de.qm"));

    // Every text the dialog shows comes out translated.
    const auto shownTexts = [this] {
        BrowseDataRootDialog dialog(oldRoot);
        QStringList texts{dialog.windowTitle()};
        for (QLabel* label : dialog.findChildren<QLabel*>())
            texts << label->text();
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            texts << button->text();
        return texts;
    };
    const QStringList english = shownTexts();
    QTranslator tool;
    ASSERT_TRUE(tool.load(strings + "DataRootMove_deDE.qm"));
    QApplication::installTranslator(&tool);
    const QStringList german = shownTexts();
    QApplication::removeTranslator(&tool);
    ASSERT_EQ(german.size(), english.size());
    for (int i = 0; i < english.size(); ++i)
        EXPECT_NE(german[i], english[i]);
}

}  // namespace
