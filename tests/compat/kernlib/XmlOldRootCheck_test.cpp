// Tests the check for values that could still read as the old root once a document was rewritten.
#include <gtest/gtest.h>

#include "compat/kernlib/XmlOldRootCheck.h"

namespace {

using ZvCore::findOldRootReading;
using ZvCore::OldRootReading;

TEST(OldRootReading, CountsEveryWayAReaderMayStillReadTheRoot)
{
    const QByteArray external = "<!DOCTYPE t SYSTEM 'absent.dtd'>";
    struct Case {
        const char* name;
        QByteArray document;
        int element;
        OldRootReading found;
    };
    const Case cases[] = {
        {"moved", "<t a='/new/x'>/new</t>", -1, OldRootReading::None},
        {"only whole components", "<t a='/old/rootX'>/old/root2/x</t>", -1, OldRootReading::None},
        {"a run split by a comment", "<t><p>/old/<!-- c -->root/x</p></t>", -1, OldRootReading::Found},
        {"a run split by a child element", "<t><p>/old/<b/>root/x</p></t>", -1, OldRootReading::None},
        {"a character reference", "<t a='&#47;old/root'/>", -1, OldRootReading::Found},
        {"references alone", external + "<t a='&x;&y;'>&x;&x;</t>", -1, OldRootReading::None},
        {"a reference between parts of the root", external + "<t a='/old&x;/root'/>", -1, OldRootReading::Found},
        {"a reference right after the root, then more", external + "<t><p>/old/root&x;more</p></t>", -1,
         OldRootReading::Found},
        {"a namespace declaration", "<t xmlns:p='/old/root/ns' xmlns='/old/root'/>", -1, OldRootReading::None},
        {"outside the element that counts", "<t a='/old/root'><p>/new</p></t>", 1, OldRootReading::None},
        {"inside the element that counts", "<t><p>/new<q>/old/root/x</q></p></t>", 1, OldRootReading::Found},
        {"a default of the element that counts", "<!DOCTYPE t [<!ATTLIST p d CDATA '/old/root'>]><t><p/></t>", 1,
         OldRootReading::Found},
        {"not well-formed", "<t>/new", -1, OldRootReading::Unreadable},
        // Without a part kept elsewhere the reader refuses an unknown reference, so "&x;" is literal.
        {"a literal reference after the root", "<t a='/old/root&amp;x;/Logs'/>", -1, OldRootReading::None},
        {"a literal reference, internal subset", "<!DOCTYPE t [<!ENTITY e 'v'>]><t a='/old/root&amp;x;/Logs'/>", -1,
         OldRootReading::None},
        {"the same within an external document type", external + "<t a='/old/root&amp;x;/Logs'/>", -1,
         OldRootReading::Found},
        {"the same after a parameter entity", "<!DOCTYPE t [<!ENTITY % p ''> %p;]><t a='/old/root&amp;x;/Logs'/>", -1,
         OldRootReading::Found},
        // What the document type loads from a file in the root is lost with it.
        {"a document type there", "<!DOCTYPE t SYSTEM '/old/root/t.dtd'><t/>", -1, OldRootReading::Found},
        {"an entity there", "<!DOCTYPE t [<!ENTITY e SYSTEM 'file:///old/root/e.xml'>]><t><p/></t>", 1,
         OldRootReading::Found},
        {"a parameter entity there", "<!DOCTYPE t [<!ENTITY % e PUBLIC 'p' 'file:/old/root/e'>]><t/>", -1,
         OldRootReading::Found},
        {"a notation there", "<!DOCTYPE t [<!NOTATION n SYSTEM 'file://LOCALHOST/old%2Froot'>]><t/>", -1,
         OldRootReading::Found},
        {"files elsewhere", "<!DOCTYPE t SYSTEM 'file://host/old/root/t' [<!ENTITY e SYSTEM '/old/root2'>]><t/>", -1,
         OldRootReading::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(findOldRootReading(c.document, "/old/root/", c.element), c.found) << c.name;
        // The quick look passes over no document the whole reading would find.
        if (c.found == OldRootReading::Found) {
            EXPECT_TRUE(ZvCore::mayReadAsRoot(QString::fromUtf8(c.document), "/old/root/")) << c.name;
        }
    }
    EXPECT_FALSE(ZvCore::mayReadAsRoot(QStringLiteral("<t a='/new/x'><!-- /old/root -->/new</t>"), "/old/root"));
    // Where "&x;" may be a reference or literal, both readings count.
    EXPECT_EQ(findOldRootReading(external + "<t a='/old/r&amp;x;/y'/>", "/old/r&x;"), OldRootReading::Found);
}

}  // namespace
