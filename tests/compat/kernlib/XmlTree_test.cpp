// Tests the documents that are not kept as their own text: what the tree writes is checked value
// by value before it replaces the file, what the tree cannot hold fails the document, and an
// unchanged document is written back byte for byte.
#include <gtest/gtest.h>

#include <QTextCodec>

#include <memory>

#include "DocumentFiles.h"
#include "XmlValueReader.h"
#include "compat/kernlib/IJT.h"

namespace {

QByteArray shiftJis(const char* utf8)
{
    return QTextCodec::codecForName("Shift_JIS")->fromUnicode(QString::fromUtf8(utf8));
}

using TreeDocuments = DocumentFiles;

// A multi-byte encoding is kept as a tree; what it writes reads back with exactly the moved values.
TEST_F(TreeDocuments, MovedValuesReadBackExactly)
{
    const QByteArray before = shiftJis(
        "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<JobTicket a=\"/old/root/x\" b=\"\xe6\x97\xa5\xe6\x9c\xac\">\n"
        " <p><![CDATA[/old/root/y]]></p>\n <q>/old/root/\xe6\x97\xa5</q>\n <r> </r>\n</JobTicket>\n");
    for (const char* root : {"/new/root", "/data/a]]>b", "/data/x&y<z\n", "/data/\xe6\x97\xa5\xe6\x9c\xac"}) {
        const QString newRoot = QString::fromUtf8(root);
        SCOPED_TRACE(root);
        const QString path = write("t.xml", before);
        const std::unique_ptr<ZvCore::IJT> ticket(ZvCore::IJT::open(path, true, false, true));
        ASSERT_NE(ticket, nullptr);
        EXPECT_EQ(ticket->updatePath(kOldRoot, newRoot), 3);
        ASSERT_TRUE(ticket->saveToFile(path, true));
        EXPECT_EQ(XmlValueReader::describe(XmlValueReader::read(read(path))),
                  XmlValueReader::describe(XmlValueReader::moved(XmlValueReader::read(before), kOldRoot, newRoot)));
    }
}

// Where the tree would write something else than the intended values, or cannot hold the whole
// document, the document does not save and the file stays as it was.
TEST_F(TreeDocuments, WhatTheTreeCannotWriteFaithfullyFailsTheDocument)
{
    struct Case {
        const char* name;
        QByteArray contents;
        const char* newRoot;
        int moved;
    };
    const Case cases[] = {
        // Qt's writer puts a line end after a processing instruction, inside the path.
        {"instruction in a path",
         shiftJis("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><JobTicket><p><?x?>/old/root/x</p></JobTicket>"),
         "/new/root", 1},
        // Shift_JIS holds no character beyond U+FFFF, and Qt's writer gives their halves as references.
        {"root the encoding cannot hold",
         shiftJis("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><JobTicket a=\"/old/root/x\"/>"),
         "/data/\xf0\x9f\x98\x8f", 1},
        // The tree has no place for the document type's entities.
        {"entity holding markup", "<!DOCTYPE JobTicket [<!ENTITY e \"<b>/old/root</b>\">]><JobTicket>&e;</JobTicket>",
         "/new/root", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write("t.xml", c.contents);
        const std::unique_ptr<ZvCore::IJT> ticket(ZvCore::IJT::open(path, true, false, true));
        ASSERT_NE(ticket, nullptr);
        EXPECT_EQ(ticket->updatePath(kOldRoot, QString::fromUtf8(c.newRoot)), c.moved);
        EXPECT_FALSE(ticket->saveToFile(path, true));
        EXPECT_EQ(read(path), c.contents);
    }
}

// A tree that has not changed writes back the bytes it was read from, whatever Qt's writer would
// have made of them.
TEST_F(TreeDocuments, UnchangedDocumentIsWrittenBackByteForByte)
{
    const QByteArray cases[] = {
        shiftJis(
            "<?xml version='1.0' encoding='Shift_JIS'?>\r\n<JobTicket  a = '/elsewhere'>\r\n <p><?x?>\xe6\x97\xa5</p>"
            "\r\n</JobTicket>\r\n"),
        "<!DOCTYPE JobTicket [<!ENTITY e \"<b>/old/root</b>\">]><JobTicket>&e;</JobTicket>",
    };
    for (const QByteArray& contents : cases) {
        const QString path = write("t.xml", contents);
        const std::unique_ptr<ZvCore::IJT> ticket(ZvCore::IJT::open(path, true, false, true));
        ASSERT_NE(ticket, nullptr);
        EXPECT_EQ(ticket->updatePath("/other/root", "/new/root"), 0);
        ASSERT_TRUE(ticket->saveToFile(path, true));
        EXPECT_EQ(read(path), contents);
    }
}

}  // namespace
