#include "base/prefs/GPrefModule.h"

#include "PrefsTestSupport.h"

namespace prefs_test {
namespace {

class GPrefModuleTest : public PrefsTest {
protected:
    void Set(const std::string& section, const std::string& key, const std::string& value)
    {
        module_.SetValue(section.c_str(), key.c_str(), Text(value));
    }

    MemoryModule module_;
};

TEST_F(GPrefModuleTest, MissingKeysGiveTheSharedEmptyTextAndEmptyValuesStillCount)
{
    Set("S", "Key", "1");
    Set("S", "Empty", "");
    EXPECT_EQ(&module_.GetValue("S", "Missing"), &GEmptyString);
    EXPECT_EQ(&module_.GetValue("Missing", "Key"), &GEmptyString);
    EXPECT_FALSE(module_.HasValue("S", "Missing"));
    EXPECT_TRUE(module_.HasValue("S", "Empty"));
    EXPECT_TRUE(module_.GetValue("S", "Empty").IsEmpty());
    // Letter case tells keys and sections apart.
    EXPECT_FALSE(module_.HasValue("S", "key"));
    EXPECT_FALSE(module_.HasValue("s", "Key"));
    Set("S", "key", "2");
    EXPECT_EQ(Dump(module_), "S/Empty=|S/Key=1|S/key=2");
}

TEST_F(GPrefModuleTest, ChangesAreUndoneUnlessSomeCloseOfTheNestKeepsThem)
{
    struct Case {
        const char* name;
        std::vector<bool> closes;  // EndChange arguments, innermost first
        bool kept;
    };
    const Case cases[] = {
        {"one undone", {false}, false},
        {"one kept", {true}, true},
        {"inner kept, outer undone", {true, false}, true},
        {"inner undone, outer kept", {false, true}, true},
        {"all undone", {false, false, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryModule module;
        module.SetValue("S", "Old", Text("1"));
        module.SetValue("Gone", "K", Text("x"));
        module.SetDirty(false);
        for (size_t i = 0; i < c.closes.size(); ++i)
            module.BeginChange();
        module.SetValue("S", "Old", Text("2"));
        module.SetValue("New", "K", Text("3"));
        module.RemoveSection("Gone");
        for (bool keep : c.closes)
            module.EndChange(keep);
        EXPECT_EQ(Dump(module), c.kept ? "New/K=3|S/Old=2" : "Gone/K=x|S/Old=1");
        EXPECT_EQ(module.IsDirty(), c.kept);
    }
}

TEST_F(GPrefModuleTest, ASettingWithSnapshotSurvivesTheUndo)
{
    module_.BeginChange();
    module_.SetValueWithSnapshot("S", "Kept", Text("v"));
    Set("S", "Undone", "w");
    module_.EndChange(false);
    EXPECT_EQ(Dump(module_), "S/Kept=v");
    EXPECT_TRUE(module_.IsDirty());
}

TEST_F(GPrefModuleTest, UnbalancedClosesChangeNothingAndLeaveTheNextNestWorking)
{
    Set("S", "K", "1");
    module_.SetDirty(false);
    module_.EndChange(true);  // nothing open: neither a wrapped counter nor a remembered "keep"
    module_.EndChange(false);
    EXPECT_EQ(Dump(module_), "S/K=1");

    module_.BeginChange();
    Set("S", "K", "2");
    module_.EndChange(false);
    EXPECT_EQ(Dump(module_), "S/K=1");
    EXPECT_FALSE(module_.IsDirty());
}

TEST_F(GPrefModuleTest, EmptySectionsStayListedInSlotOrderAndListingsAppend)
{
    Set("A", "K", "1");
    Set("B", "K", "2");
    module_.RemoveKey("A", "K");
    module_.RemoveKey("A", "Missing");
    EXPECT_EQ(Dump(module_), "A/|B/K=2");

    GTable<GBuffer> sections;
    module_.GetSections(sections);
    module_.GetSections(sections);
    ASSERT_EQ(sections.Count(), 4);
    EXPECT_EQ(Str(sections[0]), Str(sections[2]));
    EXPECT_EQ(Str(sections[1]), Str(sections[3]));

    GPrefSection copy;
    copy.Set("stale", Text("x"));
    module_.GetSection("B", copy);
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(U8(*copy.Find("K")), "2");
}

TEST_F(GPrefModuleTest, RemovingWhatIsNotThereStillMakesTheModuleDirty)
{
    module_.RemoveSection("Missing");
    EXPECT_TRUE(module_.IsDirty());
    module_.SetDirty(false);
    module_.RemoveKey("Missing", "K");
    EXPECT_TRUE(module_.IsDirty());
}

TEST_F(GPrefModuleTest, MergeTakesOverValuesButNotEmptySections)
{
    MemoryModule other;
    other.SetValue("Empty", "K", Text("x"));
    other.RemoveKey("Empty", "K");
    Set("S", "Mine", "1");
    Set("S", "Both", "mine");
    module_.SetDirty(false);

    module_.MergeFrom(other);
    EXPECT_EQ(Dump(module_), "S/Both=mine|S/Mine=1");
    EXPECT_FALSE(module_.IsDirty());

    other.SetValue("S", "Both", Text("theirs"));
    other.SetValue("T", "K", Text("2"));
    module_.MergeFrom(other);
    EXPECT_EQ(Dump(module_), "S/Both=theirs|S/Mine=1|T/K=2");
    EXPECT_TRUE(module_.IsDirty());
}

TEST_F(GPrefModuleTest, TheModuleHoldsOneReferenceToItsEncoding)
{
    const int32_t before = UTF8()->GetRefCount();
    {
        MemoryModule module(UTF8());
        EXPECT_EQ(UTF8()->GetRefCount(), before + 1);
        module.SetEncoding(Unicode());
        EXPECT_EQ(UTF8()->GetRefCount(), before);
        module.SetEncoding(UTF8());
        EXPECT_EQ(UTF8()->GetRefCount(), before + 1);
    }
    EXPECT_EQ(UTF8()->GetRefCount(), before);
}

}  // namespace
}  // namespace prefs_test
