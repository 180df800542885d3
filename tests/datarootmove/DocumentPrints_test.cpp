// Tests the documents' prints as a kill leaves their file: a file cut anywhere reads as its whole
// lines only, each under its own path with its own print, never as a print under a shorter path
// (which could stand in for another document's own print).
#include <gtest/gtest.h>

#include <QFile>

#include <string>

#include "datarootmove/DocumentPrints.h"
#include "tests/support/TempFolder.h"

namespace {

TEST(DocumentPrints, AFileCutAnywhereReadsAsItsWholeLinesOnly)
{
    test_support::TempFolder folder{"prints"};
    const QString path = QString::fromStdString(folder / "move.record.documents");
    // "flows/abcdef" cut after four of its base64 characters' groups reads as "flows/abc".
    DocumentPrints prints;
    DocumentPrint print;
    print.size = 12;
    print.modified = 1700000000123456789;
    print.mode = 0100644;
    print.owner = 1000;
    print.group = 1001;
    print.digest = QByteArray(32, '\x11');
    print.attributes = QByteArray(32, '\x22');
    prints["flows/abc"] = print;
    print.size = 13;
    print.digest = QByteArray(32, '\x33');
    prints["flows/abcdef"] = print;
    ASSERT_TRUE(writeDocumentPrints(path, prints));
    EXPECT_EQ(readDocumentPrints(path), prints);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    for (int length = 0; length < whole.size(); ++length) {
        ASSERT_TRUE(QFile::remove(path));
        test_support::WriteFile(folder / "move.record.documents", whole.left(length).toStdString());
        for (const auto& [relative, read] : readDocumentPrints(path)) {
            const auto written = prints.find(relative);
            ASSERT_NE(written, prints.end()) << "cut at " << length << ": a print under '" << relative << "'";
            EXPECT_EQ(read, written->second) << "cut at " << length << ": the print under '" << relative << "'";
        }
    }
}

}  // namespace
