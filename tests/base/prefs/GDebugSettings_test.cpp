#include "base/prefs/GDebugSettings.h"

#include <sys/stat.h>
#include <unistd.h>

#include "base/files/GFileSystem.h"
#include "tests/support/ChildProcess.h"
#include "PrefsTestSupport.h"

namespace prefs_test {
namespace {

// The settings that differ from the defaults, then the module flags, sorted: "log=0 indent=-- | M=2".
std::string Changes(const GDebugSettings& settings)
{
    const GDebugSettings::Options defaults;
    const GDebugSettings::Options& now = settings.GetOptions();
    struct Flag {
        const char* name;
        bool GDebugSettings::Options::*field;
    };
    const Flag flags[] = {
        {"log", &GDebugSettings::Options::log},
        {"logAssert", &GDebugSettings::Options::logAssert},
        {"logDetail", &GDebugSettings::Options::logDetail},
        {"assertOnLog", &GDebugSettings::Options::assertOnLog},
        {"assertOnAssert", &GDebugSettings::Options::assertOnAssert},
        {"assertOnDetail", &GDebugSettings::Options::assertOnDetail},
        {"alwaysUseNewFile", &GDebugSettings::Options::alwaysUseNewFile},
        {"logLocation", &GDebugSettings::Options::logLocation},
        {"logTime", &GDebugSettings::Options::logTime},
    };
    std::string changes;
    for (const Flag& flag : flags) {
        if (now.*flag.field != defaults.*flag.field)
            changes += std::string(flag.name) + "=" + (now.*flag.field ? "1 " : "0 ");
    }
    if (now.indent != defaults.indent)
        changes += "indent=" + Str(now.indent) + " ";
    if (now.prefix != defaults.prefix)
        changes += "prefix=" + Str(now.prefix) + " ";
    std::vector<std::string> modules;
    for (const auto& slot : settings.GetModuleFlags())
        modules.push_back(Str(slot.key) + "=" + std::to_string(slot.value));
    std::sort(modules.begin(), modules.end());
    changes += "|";
    for (const std::string& module : modules)
        changes += " " + module;
    return changes;
}

// FF FE and the ASCII text as UTF-16 little-endian.
std::string Utf16(const std::string& ascii)
{
    std::string bytes = "\xFF\xFE";
    for (char c : ascii)
        bytes += std::string{c, '\0'};
    return bytes;
}

std::string Section(const std::string& name, const std::string& pairs)
{
    return "\"" + name + "\"\r#BEGINDICT\r" + pairs + "#ENDDICT\r";
}

std::string Prefs(const std::string& sections)
{
    return "#BEGINPREFS\r" + sections + "#ENDPREFS\r";
}

class GDebugSettingsTest : public PrefsTest {
protected:
    std::string LoadChanges(const std::string& name)
    {
        GDebugSettings settings;
        const std::string before = Changes(settings);
        settings.Load(GPathName(Path(name).c_str()));
        const std::string after = Changes(settings);
        // What a file on the program's own path did is not what this test is about.
        return before == "|" ? after : "program's own file: " + before;
    }
    std::string Read(const std::string& bytes)
    {
        WriteFile(Path("settings.tpr"), bytes);
        return LoadChanges("settings.tpr");
    }
};

struct Case {
    const char* what;
    std::string file;
    const char* changes;
};

TEST_F(GDebugSettingsTest, ReadsDefaultsAndModuleSections)
{
    const Case cases[] = {
        {"defaults only", Prefs(""), "|"},
        {"false in any case, a text, an empty text",
         Prefs(Section("Defaults", "\"Log\" \"FaLsE\"\r\"Indent\" \"--\"\r\"Prefix\" \"\"\r")), "log=0 indent=-- |"},
        {"yes is no boolean, 0 is, keys match case",
         Prefs(Section("Defaults", "\"LogTime\" \"yes\"\r\"LogLocation\" \"0\"\r\"logdetail\" \"1\"\r"
                                   "\"AlwaysUseNewFile\" \"TRUE\"\r\"AssertOnDetail\" \"1\"\r")),
         "assertOnDetail=1 alwaysUseNewFile=1 logLocation=0 |"},
        {"empty module sections start from their kind's defaults",
         Prefs(Section("CheckAS", "") + Section("CheckDE", "") + Section("Other", "") + Section("S", "")),
         "| CheckAS=3 CheckDE=0 Other=1 S=1"},
        {"module keys", Prefs(Section("Mod", "\"Log\" \"0\"\r\"Assert\" \"1\"\r\"Other\" \"0\"\r")), "| Mod=2"},
        {"Defaults is read first and changes the modules' start",
         Prefs(Section("M", "") + Section("Defaults", "\"Log\" \"0\"\r\"AssertOnLog\" \"1\"\r")),
         "log=0 assertOnLog=1 | M=2"},
        {"text in the system encoding", Prefs(Section("Defaults", "\"Prefix\" \"\\t\xA5\"\r")), "prefix=\t\xA5 |"},
        {"UTF-16 with a byte-order mark", Utf16(Prefs(Section("X", "\"Log\" \"0\"\r"))), "| X=0"},
        {"damaged: read as far as it is well formed",
         Prefs(Section("A", "\"Log\" \"0\"\r") + "\"B\"\r#BEGINDICT\r\"Log\" oops\r" +
               Section("Defaults", "\"Log\" \"0\"\r")),
         "| A=0"},
        {"another first word", "#BEGINDICT\r" + Section("Defaults", "\"Log\" \"0\"\r"), "|"},
        {"not text at all", std::string("\0\xFF\x01\"\\", 5), "|"},
        {"empty file", "", "|"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.file), c.changes) << c.what;
}

TEST_F(GDebugSettingsTest, OnlyARegularFileOfTheRunningUserIsRead)
{
    const std::string own = Prefs(Section("Defaults", "\"Log\" \"0\"\r"));
    WriteFile(Path("own.tpr"), own);
    EXPECT_EQ(LoadChanges("own.tpr"), "log=0 |");

    ASSERT_EQ(symlink(Path("own.tpr").c_str(), Path("link.tpr").c_str()), 0);
    EXPECT_EQ(LoadChanges("link.tpr"), "|");
    ASSERT_EQ(mkfifo(Path("fifo.tpr").c_str(), 0600), 0);
    EXPECT_EQ(LoadChanges("fifo.tpr"), "|");  // returns at once: nobody writes to the FIFO
    ASSERT_EQ(mkdir(Path("folder.tpr").c_str(), 0700), 0);
    EXPECT_EQ(LoadChanges("folder.tpr"), "|");
    EXPECT_EQ(LoadChanges("missing.tpr"), "|");
}

TEST_F(GDebugSettingsTest, AFileOfAnotherUserIsNotRead)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs to drop privileges to another user";
    // Readable by everyone, but owned by root: the child, running as nobody, must leave it.
    WriteFile(Path("root.tpr"), Prefs(Section("Defaults", "\"Log\" \"0\"\r")));
    ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
    ASSERT_EQ(chmod(Path("root.tpr").c_str(), 0644), 0);
    const int status = test_support::RunAsNobody([&] {
        if (access(Path("root.tpr").c_str(), R_OK) != 0)
            return 3;  // the file must be readable, so that only its owner keeps it out
        GDebugSettings settings;
        settings.Load(GPathName(Path("root.tpr").c_str()));
        return settings.GetOptions().log ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(GDebugSettingsTest, TheProgramsFileLiesInTheDebugFolder)
{
    GPathName folder;
    GFileSystem::GetDebugFolder(folder);
    const std::string folderPath = U8(folder.GetText());
    ASSERT_EQ(folderPath, "/tmp/TalmeroDebug");
    const bool madeFolder = mkdir(folderPath.c_str(), 0700) == 0;
    const std::string program = U8(GFileSystem::GetSpecialFolder(-6).GetNameWithoutExtension());
    const std::string file = folderPath + "/" + program + ".tpr";
    ASSERT_FALSE(Exists(file)) << "a stray settings file of this test program";
    WriteFile(file, Prefs(Section("Defaults", "\"LogTime\" \"false\"\r") + Section("ModAS", "")));
    GDebugSettings::SetInstance(new GDebugSettings);
    unlink(file.c_str());
    if (madeFolder)
        rmdir(folderPath.c_str());
    ASSERT_NE(GDebugSettings::GetInstance(), nullptr);
    EXPECT_EQ(Changes(*GDebugSettings::GetInstance()), "logTime=0 | ModAS=3");
    GDebugSettings::SetInstance(nullptr);
    EXPECT_EQ(GDebugSettings::GetInstance(), nullptr);
}

}  // namespace
}  // namespace prefs_test
