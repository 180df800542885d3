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
        {"a run split by a child element", "<t><p>/old/<b/>root/x</p></t>", -1, OldRootReading::Found},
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
        {"the same within an empty external identifier", "<!DOCTYPE t SYSTEM ''><t a='/old&x;/root'/>", -1,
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
        // Each value is read whole, also inside the element that counts.
        {"a split file URL inside the element that counts", "<t a='x'><p><q>fi<!-- c -->le:///old/r%6Fot</q></p></t>",
         1, OldRootReading::Found},
        {"a long spelling inside it", "<t><p><q>" + QByteArray(200, '/') + "old/root</q></p></t>", 1,
         OldRootReading::Found},
        {"the same split across elements", "<t><p>" + QByteArray(200, '/') + "old/<b/>root</p></t>", 1,
         OldRootReading::Found},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(findOldRootReading(c.document, "/old/root/", c.element), c.found) << c.name;
        // The quick look passes over no document the whole reading would find.
        if (c.found == OldRootReading::Found) {
            EXPECT_TRUE(ZvCore::mayReadAsRoot(QString::fromUtf8(c.document), "/old/root/")) << c.name;
        }
    }
    EXPECT_FALSE(ZvCore::mayReadAsRoot(QStringLiteral("<t a='/new/x'><!-- /old/root -->/new</t>"), "/old/root"));
    // Elements nested so deep that reading each one's whole text would take a time of its own are not
    // judged, and count as reading as the root.
    EXPECT_EQ(findOldRootReading(QByteArray("<a>/x").repeated(3000) + QByteArray("</a>").repeated(3000), "/old/root"),
              OldRootReading::Found);
    // Where "&x;" may be a reference or literal, both readings count.
    EXPECT_EQ(findOldRootReading(external + "<t a='/old/r&amp;x;/y'/>", "/old/r&x;"), OldRootReading::Found);
}

// Where each form a reader takes as the root is found, and the forms that stay ordinary; the quick
// look passes over none that is found, though a file URL may encode any of the root's characters.
TEST(OldRootReading, TellsWhereEachFormReadsAsTheRoot)
{
    using Place = ZvCore::OldRootPlace;
    const QByteArray external = "<!DOCTYPE t SYSTEM 'absent.dtd'>";
    struct Case {
        const char* name;
        QByteArray document;
        Place place;
    };
    const Case cases[] = {
        {"a file URL in text", "<t><p>file:///old/root/x</p></t>", Place::Value},
        {"a file URL, every character encoded", "<t a='file://localhost/%6F%6C%64%2F%72%6F%6F%74%2F'/>", Place::Value},
        {"a file URL ending at a query", "<t a='file:/old/root?q'/>", Place::Value},
        {"a path on its own line", "<t><p>\n   /old/root/x\n </p></t>", Place::Value},
        {"an attribute padded with spaces", "<t a='\t/old/root  '/>", Place::Value},
        {"a parent's double slash", "<t><p>/old//root/x</p></t>", Place::Spelling},
        {"a leading double slash", "<t a='//old/root'/>", Place::Spelling},
        {"a dot component", "<t><p>/old/./root</p></t>", Place::Spelling},
        {"a dot-dot component", "<t><p>/old/x/../root/y</p></t>", Place::Spelling},
        {"a file URL spelled so", "<t><p>file:///old//root</p></t>", Place::Spelling},
        {"a path split across elements", "<t><p>/old<b>/root</b>/x</p></t>", Place::SplitAcrossElements},
        {"the same deeper down", "<t><p> <q/>/old/<q><r>root</r></q></p></t>", Place::SplitAcrossElements},
        {"a stylesheet instruction", "<?xml-stylesheet type='text/xsl' href='/old/root/s.xsl'?><t/>",
         Place::StylesheetInstruction},
        {"a stylesheet instruction with a reference", "<t><?xml-stylesheet href='&#47;old/root/s'?></t>",
         Place::StylesheetInstruction},
        {"an escaped character reference in an entity's text",
         "<!DOCTYPE t SYSTEM 'a.dtd' [<!ENTITY e '&#38;#47;'>]><t a='&e;old/root/x'/>", Place::EntityText},
        {"the same in text", "<!DOCTYPE t [<!ENTITY e '&#38;#47;'>]><t>&e;old/root/x</t>", Place::Value},
        {"an entity declared after an external parameter entity",
         "<!DOCTYPE t [<!ENTITY % x SYSTEM 'x.dtd'> %x; <!ENTITY e 'v'>]><t/>", Place::UnjudgedDeclarations},
        {"an attribute list after an undeclared one",
         external.left(external.size() - 1) + " [%u; <!ATTLIST t a CDATA 'v'>]><t/>", Place::UnjudgedDeclarations},
        {"the same after a system identifier holding a bracket",
         "<!DOCTYPE t SYSTEM 'a]' [<!ENTITY % x SYSTEM 'x.dtd'> %x; <!ENTITY e 'v'>]><t/>",
         Place::UnjudgedDeclarations},
        {"a system identifier inside a parameter entity",
         "<!DOCTYPE t [<!ENTITY % p '&#60;!ENTITY f SYSTEM \"file:///old/root/f\">'> %p;]><t/>", Place::Value},
        {"a file URL split by a comment, a character encoded", "<t><p>fi<!-- c -->le:///old/r%6Fot/x</p></t>",
         Place::Value},
        {"the same split by an instruction", "<t><p>file<?pi?>:///%6Fld/root</p></t>", Place::Value},
        {"the same split by an element", "<t><p>f<b/>ile:///old/r%6Fot/x</p></t>", Place::SplitAcrossElements},
        {"a long spelling", "<t><p>" + QByteArray(200, '/') + "old/root/x</p></t>", Place::Spelling},
        {"a long spelling in a file URL", "<t a='file://" + QByteArray(300, '/') + "old/./root'/>", Place::Spelling},
        {"a reference between two slashes", external + "<t a='/&e;/old/root/x'/>", Place::Spelling},
        {"a reference right after the root, then more", external + "<t><p>/old/root&x;more</p></t>", Place::Value},
        {"the same in text", external + "<t><p>/&e;/old/root/x</p></t>", Place::Spelling},
        {"a relative reference under a base", "<t xml:base='file:///old/'><p href='root/x'/></t>", Place::Value},
        {"a base joined to its parent's", "<t xml:base='/old/'><q xml:base='sub/'><p>../root</p></q></t>",
         Place::Value},
        {"back into the root", "<t><p>/old/root/../root/x</p></t>", Place::Value},
        // A reference may stand for nothing wherever it stands in a file URL, as in a path.
        {"a reference right after file:// in text", external + "<t><p>file://&e;/old/root/x</p></t>", Place::Value},
        {"the same in an attribute", external + "<t a='file://&e;/old/root/x'/>", Place::Value},
        {"the same after a parameter entity", "<!DOCTYPE t [<!ENTITY % p ''> %p;]><t a='file://&e;/old/root/x'/>",
         Place::Value},
        {"the same in xml:base", external + "<t xml:base='file://&e;/old/root/'/>", Place::Value},
        {"a reference right after file:", external + "<t a='file:&e;/old/root'/>", Place::Value},
        {"a reference inside an encoded slash", external + "<t a='file:///old%&e;2Froot/x'/>", Place::Value},
        // A reference after a last ".." may lengthen it into a name below the root ("..x").
        {"a reference after a last dot-dot", external + "<t><p>/old/root/..&e;</p></t>", Place::Value},
        {"the same in a file URL, then spaces", external + "<t><p>file:///old/root/..&e; </p></t>", Place::Value},
        {"the same in an attribute", external + "<t a='file:///old/root/..&e; '/>", Place::Value},
        // An encoded NUL ends a path for some readers and not for others: each reading counts.
        {"an encoded NUL after the root", "<t a='file:///old/root/x%00/../../y'/>", Place::Value},
        {"an encoded NUL before a way back into it", "<t a='file:///old/x%00/../root'/>", Place::Spelling},
        {"a slash encoded right after file:", "<t><p>file:%2Fold/root/x</p></t>", Place::Value},
        // Ordinary documents.
        {"a sibling folder", "<t a='/old/root2/x'><p>file:///old/root2</p><q> /old/rootX </q></t>", Place::None},
        {"another host", "<t><p>file://server/old/root/x</p><q>http://old/root</q></t>", Place::None},
        {"a path among words", "<t><p>see /old/root/x</p><q>/old/root x</q></t>", Place::None},
        {"comments and other instructions", "<t><!-- /old/root/c --><?print /old/root?></t>", Place::None},
        {"undeclared references", external + "<t a='&x;/y'><p>&x;/old&y;</p></t>", Place::None},
        {"a reference after a way out", external + "<t a='/old/x/..&e;'><p>/old/root/../..&e;</p></t>", Place::None},
        {"an internal parameter entity", "<!DOCTYPE t [<!ENTITY % p '<!ENTITY e \"v\">'> %p; <!ENTITY f 'w'>]><t/>",
         Place::None},
        {"an entity naming the root, used otherwise", "<!DOCTYPE t [<!ENTITY r '/old/root'>]><t><p>&r;X</p></t>",
         Place::None},
        {"out of the root", "<t a='/old/root/../x'><p>file:///old/root/%2E%2E/y</p><q>/old/root/a/../../x</q></t>",
         Place::None},
        {"a percent sign that encodes nothing", "<t a='file:///old/root/%x/../../y'><p>file:%2Fold/x</p></t>",
         Place::None},
        {"bases elsewhere", "<t xml:base='file:///other/'><p href='old/root'/><q xml:base='http://h/old/'>root</q></t>",
         Place::None},
    };
    for (const Case& c : cases) {
        Place place = Place::None;
        EXPECT_EQ(findOldRootReading(c.document, "/old/root", -1, &place),
                  c.place == Place::None ? OldRootReading::None : OldRootReading::Found)
            << c.name;
        EXPECT_EQ(place, c.place) << c.name;
        if (c.place != Place::None) {
            EXPECT_TRUE(ZvCore::mayReadAsRoot(QString::fromUtf8(c.document), "/old/root")) << c.name;
        }
    }
    // A split path with no reference, no document type and no URL is seen by the quick look too.
    EXPECT_TRUE(ZvCore::mayReadAsRoot(QStringLiteral("<t><p>/o<b>ld//r</b>oot</p></t>"), "/old/root"));
    EXPECT_FALSE(ZvCore::mayReadAsRoot(QStringLiteral("<t a='/old/x'><p>/old</p> <q>/root</q></t>"), "/old/root"));
}

}  // namespace
