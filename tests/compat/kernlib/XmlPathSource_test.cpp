// Tests that a path move keeps every value of a document as it was except the moved paths, and
// every byte outside them, in each encoding a document is kept in as text, whatever the new root
// holds; and that a root no document can hold fails the document and leaves it as it was.
#include <gtest/gtest.h>

#include <QTextCodec>

#include <memory>

#include "DocumentFiles.h"
#include "XmlValueReader.h"
#include "compat/kernlib/Flow.h"
#include "compat/kernlib/IJT.h"
#include "compat/kernlib/XmlPathDocument.h"

namespace {

const QString kOpen = QStringLiteral("{{");
const QString kClose = QStringLiteral("}}");

// A ticket as text, the markup of each value that moves between "{{" and "}}".
struct Template {
    const char* name;
    const char* text;  // UTF-8
    bool singleByte;   // whether it fits the single-byte encodings below
};

const Template kTemplates[] = {
    {"attributes",
     "<JobTicket id=\"t1\" folder=\"{{/old/root/tickets/job1}}\" other='/old/rootX/y'>\n"
     "  <Job backing='{{/old/root/Backing/a&amp;b&apos;s.pdf}}' raw=\"line\nnext\tcol\" kept=\"/old/rootless\"/>\n"
     "  <Wide value=\"{{/old/root/a\tb\nc}}\" "
     "ref=\"{{/old/root/&#x4E2D;&#128527;&#10;&#9;&#13;&lt;&quot;\xc3\xa4}}\"/>\n"
     "</JobTicket>\n",
     true},
    {"text and CDATA",
     "<JobTicket>\n"
     " <Path>{{/old/root/Logs/log1.txt}}</Path>\n"
     " <Escaped>{{/old/root/&lt;x&gt;&amp;&#128527;&#13;\ny}}</Escaped>\n"
     " <Cdata>{{<![CDATA[/old/root/cdata/<x>&y]]>}}</Cdata>\n"
     " <Mixed>{{/old/root/a<![CDATA[/b]]>/c}}</Mixed>\n"
     " <Split>{{<![CDATA[/old/root/s]]]]><![CDATA[>t]]>}}</Split>\n"
     " <Other><![CDATA[/old/rootX]]> /old/root</Other>\n"
     " <Kept>&#128527;/old/root</Kept>\n"
     "</JobTicket>\n",
     true},
    {"comments and processing instructions",
     "<?xml-stylesheet href=\"style.xsl\"?><?print /old/root/style.xsl?>\n"
     "<!-- /old/root before the document element -->\n"
     "<JobTicket>\n"
     " <!-- /old/root/comment -->\n"
     " <Path><?x?>{{/old/root/x}}</Path>\n"
     " <Path2><!--c-->{{/old/root/y}}<!--d--><?pi /old/root?></Path2>\n"
     " <Empty></Empty><Blank> </Blank>\n"
     "</JobTicket>\n"
     "<!-- after -->\n",
     true},
    {"document type",
     "<!DOCTYPE JobTicket [\n"
     "<!ENTITY root \"/old/root\">\n"
     "<!ATTLIST Job kind CDATA \"default\">\n"
     "]>\n"
     "<JobTicket a=\"{{&root;/x}}\">\n"
     " <Job path=\"{{/old/root/&#128527;}}\"/>\n"
     " <Text>{{&#x2F;old/root/&#x1D49C;}}</Text>\n"
     " <E>{{&root;/y}}</E>\n"
     " <K>&root;X</K>\n"
     "</JobTicket>\n",
     true},
    {"prefix never declared",
     "<JobTicket x:note=\"1\" a=\"{{/old/root/a}}\">\n <x:b y:c='{{/old/root}}'>{{/old/root/b}}</x:b>\n</JobTicket>\n",
     true},
    {"prefixed document element",
     "<n:JobTicket xmlns:n=\"urn:x\" a=\"{{/old/root/a}}\"><n:b>{{/old/root}}</n:b></n:JobTicket>", true},
    {"names beyond Latin-1",
     "<JobTicket xmlns:n=\"urn:x\" n:a=\"{{/old/root/\xc3\xa4}}\">\n"
     " <\xe4\xb8\xad p=\"{{/old/root/\xf0\x9d\x92\x9c}}\">{{/old/root/\xe4\xb8\xad\xe6\x96\x87}}</\xe4\xb8\xad>\n"
     " <n:b>{{<![CDATA[/old/root]]>}}</n:b>\n"
     "</JobTicket>\n",
     false},
};

struct Encoding {
    const char* name;
    const char* codec;
    const char* declared;  // null: no declaration
    QByteArray mark;
    bool singleByte;
};

const Encoding kEncodings[] = {
    {"UTF-8", "UTF-8", nullptr, "", false},
    {"UTF-8 declared", "UTF-8", "UTF-8", "", false},
    {"UTF-8 with mark", "UTF-8", nullptr, "\xEF\xBB\xBF", false},
    {"UTF-16LE with mark", "UTF-16LE", nullptr, "\xFF\xFE", false},
    {"UTF-16BE with mark", "UTF-16BE", "UTF-16", "\xFE\xFF", false},
    {"UTF-16LE", "UTF-16LE", "UTF-16", "", false},
    {"UTF-16BE", "UTF-16BE", "UTF-16BE", "", false},
    {"ISO-8859-1", "ISO-8859-1", "ISO-8859-1", "", true},
    {"windows-1252", "windows-1252", "windows-1252", "", true},
};

const char* const kNewRoots[] = {
    "/new/root",
    "/data/a]]>b",
    "/data/x&y<z>;",
    "/data/line\nbreak",
    "/data/tab\tand\rreturn",
    "/data/\"quoted\" 'too'",
    "/data/\xc3\xbcn\xc3\xaf",
    "/data/\xe4\xb8\xad\xe6\x96\x87",
    "/data/\xf0\x9f\x98\x8f\xf0\x9d\x92\x9c",
};

QString visible(const QString& text)
{
    return QString::fromStdString(XmlValueReader::describe({text})).trimmed();
}

QByteArray encoded(const Encoding& encoding, const QString& text)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QByteArray bytes =
        QTextCodec::codecForName(encoding.codec)->fromUnicode(text.constData(), text.size(), &state);
    EXPECT_EQ(state.invalidChars, 0) << encoding.name;
    return encoding.mark + bytes;
}

// The text of a document in the encoding; false when its bytes are not exactly that text so.
bool decoded(const Encoding& encoding, const QByteArray& bytes, QString& text)
{
    if (!bytes.startsWith(encoding.mark))
        return false;
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QByteArray body = bytes.mid(encoding.mark.size());
    text = QTextCodec::codecForName(encoding.codec)->toUnicode(body.constData(), body.size(), &state);
    return state.invalidChars == 0 && encoded(encoding, text) == bytes;
}

// The document of the template: its declaration, its text with the marks taken out, its line ends.
QString documentText(const Template& document, const Encoding& encoding, const QString& lineEnd, QStringList* pieces)
{
    QString text = QString::fromUtf8(document.text);
    text.replace(QLatin1String("\n"), lineEnd);
    if (encoding.declared != nullptr)
        text.prepend(QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(encoding.declared) + lineEnd);
    // What lies outside the moved values: the pieces between the marks.
    pieces->clear();
    int from = 0;
    for (int open = text.indexOf(kOpen); open >= 0; open = text.indexOf(kOpen, from)) {
        *pieces << text.mid(from, open - from);
        from = text.indexOf(kClose, open) + kClose.size();
    }
    *pieces << text.mid(from);
    return text.remove(kOpen).remove(kClose);
}

// Whether `text` holds the pieces in their order with something between each two.
bool keepsPieces(const QString& text, const QStringList& pieces)
{
    if (pieces.size() == 1)
        return text == pieces.front();
    if (!text.startsWith(pieces.front()))
        return false;
    int at = pieces.front().size();
    for (int i = 1; i + 1 < pieces.size(); ++i) {
        const int found = text.indexOf(pieces.at(i), at + 1);
        if (found < 0)
            return false;
        at = found + pieces.at(i).size();
    }
    return text.endsWith(pieces.back()) && text.size() - pieces.back().size() > at;
}

class PathMove : public DocumentFiles {
protected:
    void SetUp() override
    {
        DocumentFiles::SetUp();
        // Thousands of small writes: the disk is not waited for.
        ZvCore::BaseFileHandler::instance()->setSyncEachWrite(false);
    }

    // Opens the ticket, moves it and saves it; the number of values moved, or -2 when it did not open.
    // `failure` receives why the save failed.
    static int move(const QString& path, const QString& from, const QString& to, bool* saved,
                    ZvCore::SaveFailure::Kind* failure = nullptr)
    {
        const std::unique_ptr<ZvCore::IJT> ticket(ZvCore::IJT::open(path, true, false, true));
        if (!ticket)
            return -2;
        const int moved = ticket->updatePath(from, to);
        *saved = ticket->saveToFile(path, true);
        if (failure != nullptr)
            *failure = ticket->lastSaveFailure().kind;
        return moved;
    }
};

TEST_F(PathMove, EveryValueButTheMovedPathsAndEveryByteOutsideThemStays)
{
    for (const Template& document : kTemplates) {
        for (const Encoding& encoding : kEncodings) {
            if (encoding.singleByte && !document.singleByte)
                continue;
            for (const QString& lineEnd : {QStringLiteral("\n"), QStringLiteral("\r\n")}) {
                QStringList pieces;
                const QByteArray before = encoded(encoding, documentText(document, encoding, lineEnd, &pieces));
                const QStringList values = XmlValueReader::read(before);
                ASSERT_FALSE(values.back().startsWith("error")) << document.name << ", " << encoding.name;
                for (const char* root : kNewRoots) {
                    const QString newRoot = QString::fromUtf8(root);
                    SCOPED_TRACE(std::string(document.name) + ", " + encoding.name + ", " +
                                 (lineEnd.size() == 2 ? "CR LF" : "LF") + ", new root " +
                                 visible(newRoot).toStdString());
                    const QString path = write("t.xml", before);
                    bool saved = false;
                    ASSERT_EQ(move(path, kOldRoot, newRoot, &saved), pieces.size() - 1);
                    ASSERT_TRUE(saved);
                    const QByteArray after = read(path);
                    EXPECT_EQ(XmlValueReader::describe(XmlValueReader::read(after)),
                              XmlValueReader::describe(XmlValueReader::moved(values, kOldRoot, newRoot)));
                    QString afterText;
                    ASSERT_TRUE(decoded(encoding, after, afterText));
                    EXPECT_TRUE(keepsPieces(afterText, pieces)) << visible(afterText).toStdString();

                    // The next move finds every moved value again, and moving back gives back every value.
                    ASSERT_EQ(move(path, newRoot, kOldRoot, &saved), pieces.size() - 1);
                    ASSERT_TRUE(saved);
                    EXPECT_EQ(XmlValueReader::describe(XmlValueReader::read(read(path))),
                              XmlValueReader::describe(values));
                }
            }
        }
    }
}

TEST_F(PathMove, FlowVersionJoinsTheMovedPathsInEveryEncoding)
{
    const QString newRoot = QString::fromUtf8("/data/a]]>\xe4\xb8\xad");
    for (const Encoding& encoding : kEncodings) {
        SCOPED_TRACE(encoding.name);
        const Template flow{"flow", "<Flow name=\"f\" >\n <E p=\"{{/old/root/x}}\">{{/old/root}}</E>\n</Flow>\n", true};
        QStringList pieces;
        const QByteArray before = encoded(encoding, documentText(flow, encoding, "\n", &pieces));
        const QString path = write("t.xml", before);
        const std::unique_ptr<ZvCore::Flow> opened(ZvCore::Flow::open(path));
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->updatePath(kOldRoot, newRoot), 2);
        EXPECT_TRUE(opened->UpdateVersion());
        ASSERT_TRUE(opened->save(path));
        QStringList expected = XmlValueReader::moved(XmlValueReader::read(before), kOldRoot, newRoot);
        expected.insert(2, QStringLiteral("A version=%1").arg(ZvCore::Flow::cCurrentVersion));
        EXPECT_EQ(XmlValueReader::describe(XmlValueReader::read(read(path))), XmlValueReader::describe(expected));
    }
}

// A character XML cannot hold at all (not even as a reference) in the new root: the documents
// that name the old root fail to save and stay as they were; the others are not touched by it.
TEST_F(PathMove, ARootNoDocumentCanHoldFailsTheDocumentAndLeavesItAsItWas)
{
    const QString unwritable[] = {QStringLiteral("/data/\x01"), QStringLiteral("/data/") + QChar(0xFFFE),
                                  QStringLiteral("/data/") + QChar(0xD800) + QStringLiteral("x")};
    for (const Template& document : kTemplates) {
        for (const Encoding& encoding : kEncodings) {
            if (encoding.singleByte && !document.singleByte)
                continue;
            QStringList pieces;
            const QByteArray before = encoded(encoding, documentText(document, encoding, "\n", &pieces));
            for (const QString& root : unwritable) {
                SCOPED_TRACE(std::string(document.name) + ", " + encoding.name + ", " + visible(root).toStdString());
                const QString path = write("t.xml", before);
                bool saved = true;
                ZvCore::SaveFailure::Kind failure = ZvCore::SaveFailure::Kind::None;
                EXPECT_EQ(move(path, kOldRoot, root, &saved, &failure), -1);
                EXPECT_FALSE(saved);
                EXPECT_EQ(failure, ZvCore::SaveFailure::Kind::NotXmlCharacter);
                EXPECT_EQ(read(path), before);
                bool untouched = false;
                EXPECT_EQ(move(path, "/elsewhere", root, &untouched), 0);
                EXPECT_TRUE(untouched);
                EXPECT_EQ(read(path), before);
            }
        }
    }
}

}  // namespace

namespace {

// Only the old root's bytes are replaced where its markup stands on its own: a reference after it
// (one the reader cannot resolve, named only in an external document type or with a name XML
// forbids, or an internal one), a line end or a section stays byte for byte, in an attribute as in
// element text, and a value that does not move is never touched. A reference right after the root
// cannot be told apart from it: the document fails, says why and stays as it was.
TEST_F(PathMove, WhatFollowsTheOldRootIsKeptByteForByte)
{
    struct Case {
        const char* name;
        QByteArray body;     // after the document type; "{{R}}" stands for the root
        const char* root;    // the new root
        const char* markup;  // the new root as written; null: as it is
        ZvCore::SaveFailure::Kind failure;
    };
    using Kind = ZvCore::SaveFailure::Kind;
    const Case cases[] = {
        {"attribute", "<JobTicket path=\"{{R}}/&ext;/x\"/>", "/new/root", nullptr, Kind::None},
        {"attribute, single quotes", "<JobTicket path='{{R}}/a/&ext;'/>", "/new/root", nullptr, Kind::None},
        {"attribute, new root escaped", "<JobTicket path=\"{{R}}/&ext;/x\"/>", "/new&\"root", "/new&amp;&quot;root",
         Kind::None},
        {"attribute, name with a control character", "<JobTicket path=\"{{R}}/&e\x01x;/x\"/>", "/new/root", nullptr,
         Kind::None},
        {"attribute, internal entity", "<JobTicket path=\"{{R}}/&int;\"/>", "/new/root", nullptr, Kind::None},
        {"text", "<JobTicket><Path>{{R}}/Logs/&ext;</Path></JobTicket>", "/new/root", nullptr, Kind::None},
        {"text, new root escaped", "<JobTicket><p>{{R}}/&ext;/x</p></JobTicket>", "/a&<b>]]>", "/a&amp;&lt;b&gt;]]&gt;",
         Kind::None},
        {"text, name with a control character", "<JobTicket><p>{{R}}/&e\x01x;</p></JobTicket>", "/new/root", nullptr,
         Kind::None},
        {"text, internal entity", "<JobTicket><p>{{R}}/&int;/y</p></JobTicket>", "/new/root", nullptr, Kind::None},
        {"text, external entity of the internal subset", "<JobTicket><p>{{R}}/&sys;/y</p></JobTicket>", "/new/root",
         nullptr, Kind::None},
        {"text, line end and section", "<JobTicket><p>{{R}}/a\r\nb<![CDATA[/c]]>&#13;</p></JobTicket>", "/new/root",
         nullptr, Kind::None},
        {"unrelated text beside a moved value",
         "<JobTicket><Other>see &ext; here</Other><Path>{{R}}/x</Path><Two>&ext;&ext;</Two></JobTicket>", "/new/root",
         nullptr, Kind::None},
        {"reference right after the root", "<JobTicket path=\"{{R}}&#47;&ext;\"/>", "/new/root", nullptr,
         Kind::DocumentType},
        {"reference right after the root, in text", "<JobTicket><p>{{R}}&#47;&ext;</p></JobTicket>", "/new/root",
         nullptr, Kind::DocumentType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray doctype = "<!DOCTYPE JobTicket SYSTEM \"ticket.dtd\" [\n<!ENTITY int \"x\">\n"
                                   "<!ENTITY sys SYSTEM \"sys.txt\">\n]>\n";
        QByteArray before = doctype + c.body;
        QByteArray expected = before;
        before.replace("{{R}}", kOldRoot.toUtf8());
        expected.replace("{{R}}", c.markup != nullptr ? QByteArray(c.markup) : QByteArray(c.root));
        const bool saves = c.failure == Kind::None;
        const QString path = write("t.xml", before);
        const std::unique_ptr<ZvCore::IJT> ticket(ZvCore::IJT::open(path, true, false, true));
        ASSERT_NE(ticket, nullptr);
        EXPECT_EQ(ticket->updatePath(kOldRoot, QString::fromUtf8(c.root)), saves ? 1 : -1);
        EXPECT_EQ(ticket->saveToFile(path, true), saves);
        EXPECT_EQ(ticket->lastSaveFailure().kind, c.failure);
        EXPECT_EQ(read(path), saves ? expected : before);
        if (!saves)
            continue;
        // Moving back finds the value again and gives back the document as it was.
        bool saved = false;
        EXPECT_EQ(move(path, QString::fromUtf8(c.root), kOldRoot, &saved), 1);
        EXPECT_TRUE(saved);
        EXPECT_EQ(read(path), before);
    }
}

}  // namespace
