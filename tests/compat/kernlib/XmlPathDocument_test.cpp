// Tests moving stored paths inside XML documents, job tickets and flows.
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include "compat/kernlib/BaseFileHandler.h"
#include "compat/kernlib/Flow.h"
#include "compat/kernlib/IJT.h"
#include "compat/kernlib/InstancesFactory.h"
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

TEST(RewriteRootedPaths, RewritesAttributesTextsAndCdataAtEveryDepth)
{
    QDomDocument document;
    ASSERT_TRUE(document.setContent(
        QByteArray("<JobTicket folder='/old/root/jobs' other='/old/rootX'>"
                   "<a><b><c path='/old/root'>/old/root/deep/file</c></b></a>"
                   "<d><![CDATA[/old/root/cdata]]></d><e>/old/rootX/kept</e><!--/old/root/comment-->"
                   "</JobTicket>")));

    EXPECT_EQ(ZvCore::rewriteRootedPaths(document, "/old/root", "/new/root"), 4);

    const QDomElement root = document.documentElement();
    EXPECT_EQ(root.attribute("folder"), "/new/root/jobs");
    EXPECT_EQ(root.attribute("other"), "/old/rootX");
    const QDomElement c = root.firstChildElement("a").firstChildElement("b").firstChildElement("c");
    EXPECT_EQ(c.attribute("path"), "/new/root");
    EXPECT_EQ(c.text(), "/new/root/deep/file");
    EXPECT_EQ(root.firstChildElement("d").text(), "/new/root/cdata");
    EXPECT_EQ(root.firstChildElement("e").text(), "/old/rootX/kept");
    // Comments are not stored paths.
    EXPECT_TRUE(document.toString().contains("/old/root/comment"));
}

class DocumentFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ZvCore::SimpleInstancesFactory::initialize();
    }
    void TearDown() override { ZvCore::BaseFileHandler::setInstance(nullptr); }

    QString write(const QString& name, const QByteArray& contents)
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return file.fileName();
    }
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    QTemporaryDir folder;
};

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

// A document rewritten through the ticket or flow classes must hold, value for value, what the
// tree route gives; a UTF-8 document must also keep every byte outside the moved values.
TEST_F(DocumentFiles, PathMoveChangesOnlyTheMovedValuesAndAgreesWithTheTree)
{
    struct Case {
        const char* name;
        QByteArray before;
        QByteArray after;  // empty: another form the tree route decides; only the values are compared
    };
    const Case cases[] = {
        {"layout and quoting",
         "<?xml version='1.0' encoding='utf-8'?>\n<JobTicket  a = '/old/root/x'\tb=\"/old/rootX\" >\n"
         "  <!-- /old/root/c --><?pi /old/root?>\n  <p>/old/root</p><q/></JobTicket>\n",
         "<?xml version='1.0' encoding='utf-8'?>\n<JobTicket  a = '/new/x'\tb=\"/old/rootX\" >\n"
         "  <!-- /old/root/c --><?pi /old/root?>\n  <p>/new</p><q/></JobTicket>\n"},
        {"references",
         "<JobTicket a='/old/root/&apos;&amp;&#x41;' b=\"/old/root/l&#10;m\">/old/root/&lt;&#66;&#xd;\nc"
         "<i>/old/&#114;oot/d</i></JobTicket>",
         "<JobTicket a='/new/&apos;&amp;A' b=\"/new/l&#10;m\">/new/&lt;B&#13;\nc<i>/new/d</i></JobTicket>"},
        {"cdata and text runs",
         "<JobTicket><c><![CDATA[/old/root/<x>]]></c><d>/old/root<![CDATA[/y]]>/old/root</d>"
         "<e>\xc3\xa4/old/root</e><f>/old/root/\xc3\xa4\xf0\x9f\x98\x80</f></JobTicket>",
         "<JobTicket><c><![CDATA[/new/<x>]]></c><d>/new<![CDATA[/y]]>/new</d>"
         "<e>\xc3\xa4/old/root</e><f>/new/\xc3\xa4\xf0\x9f\x98\x80</f></JobTicket>"},
        {"attribute on every element",
         "<JobTicket><a p='/old/root'/><a p='/old/root/2'><b p='/old/root/3'/></a></JobTicket>",
         "<JobTicket><a p='/new'/><a p='/new/2'><b p='/new/3'/></a></JobTicket>"},
        {"other encoding",
         "<?xml version='1.0' encoding='ISO-8859-1'?><JobTicket a='/old/root/\xe4'>/old/root</JobTicket>", ""},
        {"byte-order mark", "\xef\xbb\xbf<JobTicket a='/old/root/a'>/old/root</JobTicket>", ""},
        {"namespaces", "<JobTicket xmlns:n='urn:x' n:a='/old/root/a'><n:b n:c='/old/root'>/old/root</n:b></JobTicket>",
         "<JobTicket xmlns:n='urn:x' n:a='/new/a'><n:b n:c='/new'>/new</n:b></JobTicket>"},
        {"prefixed document element", "<n:JobTicket xmlns:n='urn:x' a='/old/root/a'/>", ""},
        {"document type",
         "<!DOCTYPE JobTicket [<!ENTITY r '/old/root'>]><JobTicket a='/old/root/a'><b>&r;/x</b></JobTicket>", ""},
    };
    for (const Case& c : cases) {
        const QString path = write("t.xml", c.before);
        std::unique_ptr<ZvCore::IJT> ticket(ZvCore::IJT::open(path, true, false, true));
        ASSERT_NE(ticket, nullptr) << c.name;
        QDomDocument expected;
        ASSERT_TRUE(expected.setContent(c.before, true)) << c.name;
        const int moved = ZvCore::rewriteRootedPaths(expected, "/old/root", "/new");
        EXPECT_EQ(ticket->updatePath("/old/root/", "/new"), moved) << c.name;
        ASSERT_TRUE(ticket->saveToFile(path, true)) << c.name;
        const QByteArray after = read(path);
        if (!c.after.isEmpty()) {
            EXPECT_EQ(after, c.after) << c.name;
        }
        QDomDocument saved;
        ASSERT_TRUE(saved.setContent(after, true)) << c.name << ": " << after.constData();
        EXPECT_EQ(saved.toString(-1).toStdString(), expected.toString(-1).toStdString()) << c.name;
        EXPECT_EQ(ticket->document().toString(-1).toStdString(), expected.toString(-1).toStdString()) << c.name;
    }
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
