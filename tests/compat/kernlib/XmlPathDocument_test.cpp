// Tests moving stored paths inside XML documents, job tickets and flows.
#include <gtest/gtest.h>

#include <QDomDocument>

#include "DocumentFiles.h"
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
        {" /old/root/a", "/old/root", "/new", nullptr},
        {"/OLD/root/a", "/old/root", "/new", nullptr},
        {"/old/root/a", "/", "/new", nullptr},
        {"/old/root/a", "", "/new", nullptr},
        {"/old/root/a", "/old/root", "", nullptr},
        {"/öld/rööt/ä", "/öld/rööt", "/nëw", "/nëw/ä"},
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
    EXPECT_EQ(ticket->updatePath("/old/root", "/new/root"), 1);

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
    };
    for (const Case& c : cases) {
        const QString path = write("f.xml", c.contents);
        std::unique_ptr<ZvCore::Flow> flow(ZvCore::Flow::open(path));
        ASSERT_NE(flow, nullptr) << c.contents.constData();
        EXPECT_EQ(flow->UpdateVersion(), c.changes) << c.contents.constData();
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
