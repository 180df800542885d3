// Tests that the settings file's data-root preference is refused where a value inside it, read
// whole across markup, still reads as the old root once the new root is written, and moves where
// none does.
#include <gtest/gtest.h>

#include "datarootmove/SettingsFileUpdate.h"
#include "tests/compat/kernlib/DocumentFiles.h"

namespace {

using DataRootPreference = DocumentFiles;

TEST_F(DataRootPreference, AChildThatStillReadsAsTheOldRootIsRefusedAndAnOrdinaryOneMoves)
{
    using Place = ZvCore::OldRootPlace;
    const QByteArray external = "<!DOCTYPE Settings SYSTEM 'absent.dtd'>\n";
    struct Case {
        const char* name;
        QByteArray child;  // beside the preference's value
        Place place;       // None: the file moves
        QByteArray doctype = QByteArray();
    };
    const Case cases[] = {
        {"a file URL split by a comment, a character encoded", "<Note>fi<!-- c -->le:///old/r%6Fot/x</Note>",
         Place::Value},
        {"a long spelling", "<Note>" + QByteArray(200, '/') + "old/root/x</Note>", Place::Spelling},
        {"a reference right after file://", "<Note a='file://&e;/old/root/x'/>", Place::Value, external},
        {"an encoded NUL after the root", "<Note>file:///old/root/x%00/../../y</Note>", Place::Value},
        {"a slash encoded right after file:", "<Note>file:%2Fold/root/x</Note>", Place::Value},
        {"a sibling folder and a comment", "<Note>/old/root2/x</Note><!-- /old/root -->", Place::None},
        {"a percent sign that encodes nothing", "<Note>file:///old/root/%x/../../y</Note>", Place::None},
    };
    const QString path = folder.filePath("settingsNew.xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The new value takes the place of the old one, before the preference's other children.
        const auto file = [&](const QByteArray& value) {
            return "<?xml version='1.0' encoding='UTF-8'?>\n" + c.doctype +
                   "<Settings><Group name='ApplicationData'><UserPreference "
                   "QSettingsKey='ApplicationData/ApplicationDataRoot'>" +
                   value + c.child + "</UserPreference></Group></Settings>\n";
        };
        write("settingsNew.xml", file("/old/root"));
        ZvCore::SaveFailure why;
        const SettingsUpdateResult result = updateSettingsFile(path, "/old/root", "/new/root", &why);
        EXPECT_EQ(result, c.place == Place::None ? SettingsUpdateResult::Ok : SettingsUpdateResult::CannotSave);
        if (c.place != Place::None) {
            EXPECT_EQ(why.kind, ZvCore::SaveFailure::Kind::NamesOldRoot);
            EXPECT_EQ(why.place, c.place);
        }
        EXPECT_EQ(QString::fromUtf8(read(path)),
                  QString::fromUtf8(file(c.place == Place::None ? "/new/root" : "/old/root")));
    }
}

}  // namespace
