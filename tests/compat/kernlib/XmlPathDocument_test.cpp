// Tests moving stored paths inside XML documents, job tickets and flows.
#include <gtest/gtest.h>

#include <QDomDocument>

#include "DocumentFiles.h"
#include "StrictReaders.h"
#include "compat/kernlib/Flow.h"
#include "compat/kernlib/IJT.h"
#include "compat/kernlib/XmlPathDocument.h"

namespace {

struct RewriteCase {
    const char* value;
    const char* oldRoot;
    const char* newRoot;
    const char* expected;  // null: unchanged
};

TEST(RewriteRootedPath, MovesOnlyWholeComponentsBelowTheOldRoot)
{
    const RewriteCase cases[] = {
        {"/old/root", "/old/root", "/new", "/new"},
        {"/old/root/tickets/a.xml", "/old/root", "/new", "/new/tickets/a.xml"},
        {"/old/root/", "/old/root", "/new", "/new/"},
        {"/old/root/x", "/old/root/", "/new/", "/new/x"},
        {"/old/rootX", "/old/root", "/new", nullptr},
        {"/old/rootX/a", "/old/root", "/new", nullptr},
        {"/old", "/old/root", "/new", nullptr},
        {"x/old/root/a", "/old/root", "/new", nullptr},
        {" /old/root/a", "/old/root", "/new", " /new/a"},
        {"/OLD/root/a", "/old/root", "/new", nullptr},
        {"/old/root/a", "/", "/new", nullptr},
        {"/old/root/a", "", "/new", nullptr},
        {"/old/root/a", "/old/root", "", nullptr},
        {"/öld/rööt/ä", "/öld/rööt", "/nëw", "/nëw/ä"},
        // A ".." that leads out of the root: the path names something else, which does not move.
        {"/old/root/../x", "/old/root", "/new", nullptr},
        {"/old/root/a/../../x ", "/old/root", "/new", nullptr},
        {"file:///old/root/%2e%2E?q", "/old/root", "/new", nullptr},
        {"/old/root/a/../b", "/old/root", "/new", "/new/a/../b"},
        {"file:///old/root/a/..#x", "/old/root", "/new", "file:///new/a/..#x"},
        // Only "%" with two hex digits encodes: "%x" is a component of its own, which ".." takes.
        {"file:///old/root/%x/../../y", "/old/root", "/new", nullptr},
        {"file:///old/root/a%/../../y", "/old/root", "/new", nullptr},
        {"file:///old/root/%41/../b", "/old/root", "/new", "file:///new/%41/../b"},
        {"file:///old/root/a%zz", "/old/root", "/new", "file:///new/a%zz"},
        // An encoded NUL ends the path for some readers only: such a value names no one path.
        {"file:///old/root/x%00/../../y", "/old/root", "/new", nullptr},
        {"file:///old/root/x%00", "/old/root", "/new", nullptr},
        // An encoded "/" right after the scheme begins the path.
        {"file:%2Fold/root/x", "/old/root", "/new", "file:/new/x"},
        {"file:%2fold/root", "/old/root", "/new", "file:/new"},
    };
    for (const RewriteCase& c : cases) {
        QString value = QString::fromUtf8(c.value);
        const bool changed =
            ZvCore::rewriteRootedPath(value, QString::fromUtf8(c.oldRoot), QString::fromUtf8(c.newRoot));
        EXPECT_EQ(changed, c.expected != nullptr) << c.value << " from " << c.oldRoot;
        EXPECT_EQ(value, QString::fromUtf8(c.expected ? c.expected : c.value)) << c.value << " from " << c.oldRoot;
    }
}

TEST(RewriteRootedPaths, RewritesAttributesAndRunsOfCharacterDataAtEveryDepth)
{
    QDomDocument document;
    ASSERT_TRUE(document.setContent(
        QByteArray("<JobTicket folder='/old/root/jobs' other='/old/rootX'>"
                   "<a><b><c path='/old/root'>/old/root/deep/file</c></b></a>"
                   "<d><![CDATA[/old/root/cdata]]></d><e>/old/rootX/kept</e><!--/old/root/comment-->"
                   "<f>/old/root<![CDATA[/y]]>/old/root</f><g><![CDATA[/old/root/s]]></g><h>/old/root/t</h>"
                   "</JobTicket>")));

    EXPECT_EQ(ZvCore::rewriteRootedPaths(document, "/old/root", "/new/root"), 7);
    EXPECT_EQ(ZvCore::rewriteRootedPaths(document.documentElement().firstChildElement("g"), "/new/root", "/a]]>b"), 1);
    EXPECT_EQ(ZvCore::rewriteRootedPaths(document.documentElement().firstChildElement("h"), "/new/root", "/a\rb"), 1);

    const QDomElement root = document.documentElement();
    EXPECT_EQ(root.attribute("folder"), "/new/root/jobs");
    EXPECT_EQ(root.attribute("other"), "/old/rootX");
    const QDomElement c = root.firstChildElement("a").firstChildElement("b").firstChildElement("c");
    EXPECT_EQ(c.attribute("path"), "/new/root");
    EXPECT_EQ(c.text(), "/new/root/deep/file");
    EXPECT_EQ(root.firstChildElement("d").text(), "/new/root/cdata");
    EXPECT_EQ(root.firstChildElement("e").text(), "/old/rootX/kept");
    // Adjacent text and CDATA read as one value, and move as one.
    EXPECT_EQ(root.firstChildElement("f").text(), "/new/root/y/old/root");
    // A CDATA section is split so that it never closes early; a carriage return, which a CDATA
    // section would read as a line feed, makes the run text.
    EXPECT_EQ(root.firstChildElement("g").firstChild().toText().data(), "/a]]");
    EXPECT_EQ(root.firstChildElement("g").text(), "/a]]>b/s");
    EXPECT_TRUE(root.firstChildElement("h").firstChild().isText());
    EXPECT_FALSE(root.firstChildElement("h").firstChild().isCDATASection());
    const QString saved = document.toString(-1);
    EXPECT_TRUE(saved.contains("<g><![CDATA[/a]]]]><![CDATA[>b/s]]></g>")) << saved.toStdString();
    // Comments are not stored paths.
    EXPECT_TRUE(saved.contains("/old/root/comment"));
}

TEST_F(DocumentFiles, TicketOpensOnlyWhatIsATicket)
{
    struct Case {
        const char* name;
        QByteArray contents;  // empty: no file
        bool checkRoot;
        bool createIfMissing;
        bool opens;
    };
    const Case cases[] = {
        {"ticket.xml", "<JobTicket/>", true, false, true},
        {"flow.xml", "<Flow version='3'/>", true, false, false},
        {"flow-unchecked.xml", "<Flow version='3'/>", false, false, true},
        {"broken.xml", "<JobTicket><a></JobTicket>", true, false, false},
        {"binary.dat", QByteArray("\x00\x01\xff\xfe", 4), true, false, false},
        {"empty.xml", "", true, false, false},
        {"missing.xml", QByteArray(), true, false, false},
        {"missing-created.xml", QByteArray(), true, true, true},
    };
    for (const Case& c : cases) {
        const QString path = folder.filePath(c.name);
        if (!c.contents.isNull())
            write(c.name, c.contents);
        std::unique_ptr<ZvCore::IJT> ticket(ZvCore::IJT::open(path, c.checkRoot, c.createIfMissing, true));
        EXPECT_EQ(ticket != nullptr, c.opens) << c.name;
    }
    std::unique_ptr<ZvCore::IJT> folderTicket(ZvCore::IJT::open(folder.path(), true, false, true));
    EXPECT_EQ(folderTicket, nullptr);
}

TEST_F(DocumentFiles, TicketRoundTripMovesPathsAndHonoursOverwrite)
{
    const QString path =
        write("t.xml", "<JobTicket><file path='/old/root/jobs/1.pdf'/><name>/old/rootless</name></JobTicket>");
    std::unique_ptr<ZvCore::IJT> ticket(ZvCore::IJT::open(path, true, false, true));
    ASSERT_NE(ticket, nullptr);
    const auto filePath = [&ticket] {
        return ticket->document().documentElement().firstChildElement("file").attribute("path");
    };
    EXPECT_EQ(filePath(), "/old/root/jobs/1.pdf");
    EXPECT_EQ(ticket->updatePath("/old/root", "/new/root"), 1);
    // The document as a tree shows the move.
    EXPECT_EQ(filePath(), "/new/root/jobs/1.pdf");

    const QString copy = write("copy.xml", "keep me");
    EXPECT_FALSE(ticket->saveToFile(copy, false));
    EXPECT_EQ(read(copy), "keep me");
    ASSERT_TRUE(ticket->saveToFile(path, true));

    std::unique_ptr<ZvCore::IJT> again(ZvCore::IJT::open(path, true, false, true));
    ASSERT_NE(again, nullptr);
    const QDomElement root = again->document().documentElement();
    EXPECT_EQ(root.firstChildElement("file").attribute("path"), "/new/root/jobs/1.pdf");
    EXPECT_EQ(root.firstChildElement("name").text(), "/old/rootless");
}

TEST_F(DocumentFiles, FlowVersionIsRaisedButNeverLowered)
{
    const int current = ZvCore::Flow::cCurrentVersion;
    struct Case {
        QByteArray contents;
        bool changes;
        int after;
    };
    const Case cases[] = {
        {"<Flow/>", true, current},
        {"<Flow version='3'/>", true, current},
        {"<Flow version='junk'/>", true, current},
        {"<Flow version='" + QByteArray::number(current) + "'/>", false, current},
        {"<Flow version='" + QByteArray::number(current + 5) + "'/>", false, current + 5},
        // An encoding not kept as text: the flow is kept as a tree.
        {"<?xml version='1.0' encoding='Shift_JIS'?><Flow version='3'/>", true, current},
    };
    for (const Case& c : cases) {
        const QString path = write("f.xml", c.contents);
        std::unique_ptr<ZvCore::Flow> flow(ZvCore::Flow::open(path));
        ASSERT_NE(flow, nullptr) << c.contents.constData();
        const auto version = [&flow] { return flow->document().documentElement().attribute("version"); };
        const QString before = version();
        EXPECT_EQ(flow->UpdateVersion(), c.changes) << c.contents.constData();
        EXPECT_EQ(version(), c.changes ? QString::number(current) : before) << c.contents.constData();
        ASSERT_TRUE(flow->save(path));
        std::unique_ptr<ZvCore::Flow> saved(ZvCore::Flow::open(path));
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->version(), c.after) << c.contents.constData();
    }
    std::unique_ptr<ZvCore::Flow> ticket(ZvCore::Flow::open(write("t.xml", "<JobTicket/>")));
    EXPECT_EQ(ticket, nullptr);
}

TEST_F(DocumentFiles, FlowVersionIsWrittenInPlaceBesideMovedPaths)
{
    const QByteArray current = QByteArray::number(ZvCore::Flow::cCurrentVersion);
    struct Case {
        QByteArray before;
        QByteArray after;
    };
    const Case cases[] = {
        {"<Flow version='3' a='/old/root'>\n <e p='/old/root/x'/></Flow>\n",
         "<Flow version='" + current + "' a='/new'>\n <e p='/new/x'/></Flow>\n"},
        {"<Flow a='/old/root' >/old/root</Flow>", "<Flow a='/new' version=\"" + current + "\" >/new</Flow>"},
        {"<Flow/>", "<Flow version=\"" + current + "\"/>"},
        {"<Flow version=\"99\"><e p='/old/root'/></Flow>", "<Flow version=\"99\"><e p='/new'/></Flow>"},
    };
    for (const Case& c : cases) {
        const QString path = write("f.xml", c.before);
        std::unique_ptr<ZvCore::Flow> flow(ZvCore::Flow::open(path));
        ASSERT_NE(flow, nullptr) << c.before.constData();
        flow->updatePath("/old/root", "/new");
        flow->UpdateVersion();
        // A second move after the version change still finds every value.
        flow->updatePath("/new", "/newer");
        flow->updatePath("/newer", "/new");
        ASSERT_TRUE(flow->save(path));
        EXPECT_EQ(read(path), c.after) << c.before.constData();
    }
}

}  // namespace

namespace {

QByteArray inUtf16(const QByteArray& utf8)
{
    const QString text = QString::fromUtf8(utf8);
    return QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

}  // namespace

// Each form in which a value names the old root is moved to the new root in its own form (a file
// URL stays one, percent-encoded; white space around a path stays), or the document is refused
// with where the move cannot rewrite or judge it; what was moved is read back by strict readers,
// which find no value reading as the old root. Ordinary documents keep moving. Tickets and flows, in
// UTF-8 and UTF-16.
TEST_F(DocumentFiles, EachFormOfTheOldRootIsMovedOrRefusedAndStrictReadersAgree)
{
    using Place = ZvCore::OldRootPlace;
    const QByteArray external = "<!DOCTYPE JobTicket SYSTEM \"absent.dtd\">";
    struct Case {
        const char* name;
        QByteArray before;
        QByteArray after;  // null: refused
        Place place;
        const char* newRoot;
    };
    const Case cases[] = {
        {"file URL in text", "<JobTicket><P>file:///old/root/a%20b.pdf</P></JobTicket>",
         "<JobTicket><P>file:///new/root/a%20b.pdf</P></JobTicket>", Place::None, "/new/root"},
        {"file URL with localhost in an attribute", "<JobTicket p='FILE://LocalHost/old/root'/>",
         "<JobTicket p='FILE://LocalHost/new/root'/>", Place::None, "/new/root"},
        {"xml:base and an XInclude href",
         "<JobTicket xml:base='file:/old/root/'><xi:include xmlns:xi='http://www.w3.org/2001/XInclude' "
         "href='file:///old/root?part'/></JobTicket>",
         "<JobTicket xml:base='file:/new/root/'><xi:include xmlns:xi='http://www.w3.org/2001/XInclude' "
         "href='file:///new/root?part'/></JobTicket>",
         Place::None, "/new/root"},
        {"file URL with the root encoded", "<JobTicket><P>file:///%6Fld%2Froot/x</P></JobTicket>",
         "<JobTicket><P>file:///new/root/x</P></JobTicket>", Place::None, "/new/root"},
        {"file URL taking a new root that needs encoding",
         "<JobTicket><P>file:///old/root/x</P><Q>/old/root</Q></JobTicket>",
         "<JobTicket><P>file:///n%20%26%27%C3%BC/x</P><Q>/n &amp;'\xC3\xBC</Q></JobTicket>", Place::None,
         "/n &'\xC3\xBC"},
        {"a path on its own line", "<JobTicket>\n  <P>\n    /old/root/x\n  </P>\n</JobTicket>",
         "<JobTicket>\n  <P>\n    /new/root/x\n  </P>\n</JobTicket>", Place::None, "/new/root"},
        {"an attribute padded with spaces", "<JobTicket a=' /old/root '/>", "<JobTicket a=' /new/root '/>", Place::None,
         "/new/root"},
        {"a reference left in a padded path", external + "<JobTicket><P> /old/root/&ext;</P></JobTicket>",
         external + "<JobTicket><P> /new/root/&ext;</P></JobTicket>", Place::None, "/new/root"},
        {"a path split across elements", "<JobTicket><P>/old/<b/>root/x</P></JobTicket>", QByteArray(),
         Place::SplitAcrossElements, "/new/root"},
        {"a parent's double slash", "<JobTicket><P>/old//root/x</P></JobTicket>", QByteArray(), Place::Spelling,
         "/new/root"},
        {"a dot component in a file URL", "<JobTicket a='file:///old/./root'/>", QByteArray(), Place::Spelling,
         "/new/root"},
        {"a stylesheet instruction", "<?xml-stylesheet href=\"file:///old/root/s.xsl\" type=\"text/xsl\"?><JobTicket/>",
         QByteArray(), Place::StylesheetInstruction, "/new/root"},
        {"an escaped character reference in an entity's text",
         "<!DOCTYPE JobTicket SYSTEM \"absent.dtd\" [<!ENTITY e \"&#38;#47;\">]><JobTicket a='&e;old/root/x'/>",
         QByteArray(), Place::EntityText, "/new/root"},
        {"declarations after an external parameter entity",
         "<!DOCTYPE JobTicket [<!ENTITY % ext SYSTEM \"ext.dtd\"> %ext; <!ENTITY e \"/old/root\">]>"
         "<JobTicket><P>&e;/x</P></JobTicket>",
         QByteArray(), Place::UnjudgedDeclarations, "/new/root"},
        {"an entity's system identifier after one",
         "<!DOCTYPE JobTicket [<!ENTITY % ext SYSTEM \"ext.dtd\"> %ext; <!ENTITY f SYSTEM \"/old/root/f.xml\">]>"
         "<JobTicket/>",
         QByteArray(), Place::UnjudgedDeclarations, "/new/root"},
        {"a file URL split by a comment, a character encoded",
         "<JobTicket><P>fi<!-- c -->le:///old/r%6Fot/x</P></JobTicket>", QByteArray(), Place::Value, "/new/root"},
        {"the same split by an element", "<JobTicket><P>fil<b/>e:///old/r%6Fot/x</P></JobTicket>", QByteArray(),
         Place::SplitAcrossElements, "/new/root"},
        {"a long spelling", "<JobTicket><P>" + QByteArray(200, '/') + "old/root/x</P></JobTicket>", QByteArray(),
         Place::Spelling, "/new/root"},
        {"a reference between two slashes", external + "<JobTicket a='/&e;/old/root/x'/>", QByteArray(),
         Place::Spelling, "/new/root"},
        {"a relative reference under a base naming the parent",
         "<JobTicket xml:base='file:///old/'><P href='root/x'/></JobTicket>", QByteArray(), Place::Value, "/new/root"},
        {"a dot-dot out of the root stays, one below it moves",
         "<JobTicket a='/old/root/../x'><P>file:///old/root/%2E%2E/y</P><Q>/old/root/a/../b</Q></JobTicket>",
         "<JobTicket a='/old/root/../x'><P>file:///old/root/%2E%2E/y</P><Q>/new/root/a/../b</Q></JobTicket>",
         Place::None, "/new/root"},
        {"a reference right after file://", external + "<JobTicket a='file://&e;/old/root/x'/>", QByteArray(),
         Place::Value, "/new/root"},
        {"an encoded NUL after the root", "<JobTicket><P>file:///old/root/x%00/../../y</P></JobTicket>", QByteArray(),
         Place::Value, "/new/root"},
        {"a percent sign that encodes nothing stays, an encoded slash after the scheme moves",
         "<JobTicket a='file:///old/root/%x/../../y'><P>file:%2Fold/root/x</P></JobTicket>",
         "<JobTicket a='file:///old/root/%x/../../y'><P>file:/new/root/x</P></JobTicket>", Place::None, "/new/root"},
        // Ordinary tickets.
        {"a base elsewhere", "<JobTicket xml:base='file:///other/'><P href='old/root/x'>/old/root/y</P></JobTicket>",
         "<JobTicket xml:base='file:///other/'><P href='old/root/x'>/new/root/y</P></JobTicket>", Place::None,
         "/new/root"},
        {"a sibling folder and another host",
         "<JobTicket><P>/old/root2/x</P><Q>file:///old/root2</Q><R>file://server/old/root/x</R></JobTicket>",
         "<JobTicket><P>/old/root2/x</P><Q>file:///old/root2</Q><R>file://server/old/root/x</R></JobTicket>",
         Place::None, "/new/root"},
        {"a comment and an instruction naming the root",
         "<?print /old/root/p?><JobTicket><!-- /old/root/c --><P>/old/root/y</P></JobTicket>",
         "<?print /old/root/p?><JobTicket><!-- /old/root/c --><P>/new/root/y</P></JobTicket>", Place::None,
         "/new/root"},
    };
    // Each row as a ticket and as a flow; the strict readers read every moved document at the end.
    QStringList moved;
    for (const Case& c : cases) {
        for (const bool flow : {false, true}) {
            for (const bool utf16 : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (flow ? ", flow" : ", ticket") + (utf16 ? ", UTF-16" : ", UTF-8"));
                const auto asDocument = [&](QByteArray text) {
                    text = flow ? text.replace("JobTicket", "Flow") : text;
                    return utf16 ? inUtf16(text) : text;
                };
                const QByteArray before = asDocument(c.before);
                const QString path = write(QStringLiteral("%1.xml").arg(moved.size() + 1000 * (&c - cases)), before);
                std::unique_ptr<ZvCore::XmlPathDocument> document;
                if (flow)
                    document.reset(ZvCore::Flow::open(path));
                else
                    document.reset(ZvCore::IJT::open(path, true, false, true));
                ASSERT_NE(document, nullptr);
                document->updatePath(kOldRoot, QString::fromUtf8(c.newRoot));
                const bool moves = !c.after.isNull();
                EXPECT_EQ(flow ? static_cast<ZvCore::Flow&>(*document).save(path)
                               : static_cast<ZvCore::IJT&>(*document).saveToFile(path, true),
                          moves);
                if (!moves) {
                    EXPECT_EQ(document->lastSaveFailure().kind, ZvCore::SaveFailure::Kind::NamesOldRoot);
                    EXPECT_EQ(document->lastSaveFailure().place, c.place);
                    EXPECT_EQ(read(path), before);
                    continue;
                }
                EXPECT_EQ(read(path), asDocument(c.after));
                moved << path;
            }
        }
    }
    EXPECT_EQ(oldRootReadings(oldRootReadersScript(KERNLIB_TEST_SOURCE_TREE), kOldRoot, moved), QStringList());
}
