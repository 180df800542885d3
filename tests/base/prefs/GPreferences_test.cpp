#include "base/prefs/GPreferences.h"

#include "base/messages/GException.h"
#include "PrefsTestSupport.h"

namespace prefs_test {
namespace {

// A module that records its save in a shared log, can fail it, and reports its deletion.
class LoggingModule : public MemoryModule {
public:
    LoggingModule(std::string name, std::string& log, bool failSave = false)
        : name_(std::move(name)), log_(log), failSave_(failSave)
    {
    }
    ~LoggingModule() override { log_ += "~" + name_ + " "; }
    void SaveIfDirty() override
    {
        log_ += "save " + name_ + " ";
        if (failSave_)
            throw GSimpleException(kErrCannotWriteFile);
    }

private:
    std::string name_;
    std::string& log_;
    bool failSave_;
};

class GPreferencesTest : public PrefsTest {
protected:
    void SetUp() override
    {
        PrefsTest::SetUp();
        GPreferences::Initialize();
    }
    void TearDown() override
    {
        GPreferencesExit();
        PrefsTest::TearDown();
    }
    static std::string Get(const char* section, const char* key) { return U8(GPreferences::GetValue(section, key)); }
};

TEST_F(GPreferencesTest, AnEmptyRegistryHasNothing)
{
    EXPECT_EQ(&GPreferences::GetValue("S", "K"), &GEmptyString);
    EXPECT_EQ(&GPreferences::GetValue("PrefSharing", "S"), &GEmptyString);
    EXPECT_FALSE(GPreferences::HasValue("S", "K"));
}

TEST_F(GPreferencesTest, SharedSectionsAreAnsweredByTheSharingModuleOnly)
{
    std::string log;
    auto* first = new LoggingModule("first", log);
    auto* second = new LoggingModule("second", log);
    auto* sharing = new LoggingModule("sharing", log);
    first->SetValue("Plain", "K", Text("first"));
    second->SetValue("Plain", "K", Text("second"));
    second->SetValue("OnlySecond", "K", Text("second"));
    first->SetValue("PrefSharing", "Shared", Text("true"));
    second->SetValue("PrefSharing", "Shared", Text("false"));   // the first module's mark decides
    second->SetValue("PrefSharing", "NotQuite", Text("True"));  // exact words only
    for (auto* module : {first, second})
        module->SetValue("Shared", "K", Text("local"));
    second->SetValue("NotQuite", "K", Text("local"));
    sharing->SetValue("Shared", "K", Text("shared"));
    sharing->SetValue("NotQuite", "K", Text("shared"));
    sharing->SetValue("OnlySharing", "K", Text("shared"));
    GPreferences::AddModule(1, first, true);
    GPreferences::AddModule(GPreferences::kSharingModuleID, sharing, true);
    GPreferences::AddModule(2, second, true);

    const struct {
        const char* section;
        const char* key;
        const char* value;
        bool has;
    } cases[] = {
        {"Plain", "K", "first", true},
        {"OnlySecond", "K", "second", true},
        {"Shared", "K", "shared", true},
        {"Shared", "Missing", "", false},
        {"NotQuite", "K", "local", true},
        {"OnlySharing", "K", "", true},  // not marked shared: the sharing module is not asked
        {"PrefSharing", "Shared", "true", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(Get(c.section, c.key), c.value);
        EXPECT_EQ(GPreferences::HasValue(c.section, c.key), c.has);
    }
    GPreferences::Terminate();  // the modules log into this test's string
}

TEST_F(GPreferencesTest, ASharedSectionWithoutSharingModuleIsEmpty)
{
    MemoryModule module;
    module.SetValue("PrefSharing", "S", Text("true"));
    module.SetValue("S", "K", Text("local"));
    GPreferences::AddModule(1, &module, false);
    EXPECT_EQ(Get("S", "K"), "");
    GPreferences::Terminate();
}

TEST_F(GPreferencesTest, TerminateTriesEverySaveThenReportsTheFirstFailure)
{
    std::string log;
    LoggingModule kept("kept", log, true);
    auto* twice = new LoggingModule("twice", log);
    GPreferences::AddModule(1, new LoggingModule("a", log), true);
    GPreferences::AddModule(2, &kept, false);
    GPreferences::AddModule(3, new LoggingModule("b", log, true), true);
    GPreferences::AddModule(4, twice, false);
    GPreferences::AddModule(5, twice, true);  // one entry: saved once, deleted once
    GPreferences::AddModule(6, nullptr, true);
    try {
        GPreferences::Terminate();
        FAIL() << "no exception";
    } catch (const GException& e) {
        EXPECT_EQ(e.GetCode(), kErrCannotWriteFile);
    }
    EXPECT_EQ(log, "save a save kept save b save twice ~a ~b ~twice ");
    EXPECT_FALSE(GPreferences::HasValue("S", "K"));

    // The library's stop step swallows the failure.
    GPreferences::Initialize();
    GPreferences::AddModule(1, &kept, false);
    EXPECT_NO_THROW(GPreferencesExit());
}

TEST_F(GPreferencesTest, TheRegistryHoldsOneReferenceToTheUnicodeEncoding)
{
    GPreferencesExit();
    const int32_t before = Unicode()->GetRefCount();
    EXPECT_TRUE(GPreferencesInit());
    EXPECT_EQ(Unicode()->GetRefCount(), before + 1);
    GPreferences::Initialize();  // again: the earlier reference is given back
    EXPECT_EQ(Unicode()->GetRefCount(), before + 1);
    GPreferences::Terminate();
    EXPECT_EQ(Unicode()->GetRefCount(), before);
}

}  // namespace
}  // namespace prefs_test
