#include "base/prefs/GPrefFileModule.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>

#include "base/messages/GException.h"
#include "tests/support/ChildProcess.h"
#include "PrefsTestSupport.h"

namespace prefs_test {
namespace {

// The port settings as the product writes them in UTF-8.
const std::string kPortsFile =
    "#BEGINPREFS\r\r\"BrivelServicesPortsRange\"\r#BEGINDICT\r\"FirstPortInRange\" \"55091\"\r#ENDDICT\r\r#ENDPREFS\r";

std::string UTF16LE(const std::string& ascii)
{
    std::string units;
    for (char c : ascii)
        units += std::string{c, '\0'};
    return units;
}

using test_support::RunInChild;

class GPrefFileModuleTest : public PrefsTest {
protected:
    static GPathName PathName(const std::string& path) { return GPathName(path.c_str()); }

    // What the data-root move tool reads: the port from a module made on the file in UTF-8.
    static std::string ReadPort(const std::string& path)
    {
        GPrefFileModule module(PathName(path), UTF8());
        return U8(module.GetValue("BrivelServicesPortsRange", "FirstPortInRange"));
    }

    std::string DumpOf(const std::string& bytes, GEncoding* encoding)
    {
        WriteFile(Path("in.prefs"), bytes);
        GPrefFileModule module(PathName(Path("in.prefs")), encoding);
        EXPECT_FALSE(module.IsDirty());
        return Dump(module);
    }
};

TEST_F(GPrefFileModuleTest, WritesThePortSettingsFileByteForByte)
{
    const std::string path = Path("Talmero/Brivel/PortsSettings.prefs");
    GPrefFileModule module(PathName(path), UTF8());
    EXPECT_EQ(Dump(module), "");
    EXPECT_FALSE(module.IsDirty());
    module.Save();
    EXPECT_FALSE(Exists(path));  // a clean module writes nothing

    module.SetValue("BrivelServicesPortsRange", "FirstPortInRange", Text("55091"));
    module.SetValue("NoKeys", "K", Text("x"));
    module.RemoveKey("NoKeys", "K");  // a section without keys is not written
    module.Save();
    EXPECT_FALSE(module.IsDirty());
    EXPECT_EQ(ReadFile(path), kPortsFile);
    EXPECT_EQ(ReadPort(path), "55091");
    EXPECT_EQ(std::filesystem::directory_iterator(Path("Talmero/Brivel"))->path().filename(), "PortsSettings.prefs");
}

TEST_F(GPrefFileModuleTest, AUnicodeFileStartsWithTheHostOrderMark)
{
    const std::string path = Path("wide.prefs");
    {
        GPrefFileModule module(PathName(path), Unicode());
        module.SetValue("BrivelServicesPortsRange", "FirstPortInRange", Text("55091"));
        module.Save();
    }
    EXPECT_EQ(ReadFile(path), "\xFF\xFE" + UTF16LE(kPortsFile));
    GPrefFileModule module(PathName(path), Unicode());
    EXPECT_EQ(Dump(module), "BrivelServicesPortsRange/FirstPortInRange=55091");
    // Read with the wrong encoding the file does not begin with the marker: nothing is read.
    EXPECT_EQ(ReadPort(path), "");
}

TEST_F(GPrefFileModuleTest, EscapedValuesComeBackWithThePlatformLineEnd)
{
    const std::string path = Path("escapes.prefs");
    {
        GPrefFileModule module(PathName(path), UTF8());
        module.SetValue("S", "K", Text("a\"b\\c\td\r\ne'f"));
        module.SetValue("S", "Word",
                        Text("Gr\xC3\xBC\xC3\x9F"
                             "e \xE2\x82\xAC"));
        module.Save();
    }
    const std::string file = ReadFile(path);
    EXPECT_NE(file.find("\"K\" \"a\\\"b\\\\c\\td\\ne'f\"\r"), std::string::npos) << file;
    GPrefFileModule module(PathName(path), UTF8());
    EXPECT_EQ(U8(module.GetValue("S", "K")), "a\"b\\c\td\re'f");
    EXPECT_EQ(U8(module.GetValue("S", "Word")), "Gr\xC3\xBC\xC3\x9F"
                                                "e \xE2\x82\xAC");
}

TEST_F(GPrefFileModuleTest, TheReaderTakesWhatIsWellFormedAndStopsAtTheFirstFault)
{
    struct Case {
        const char* name;
        std::string file;
        const char* dump;
    };
    const Case cases[] = {
        {"LF ends, blank lines, indented entries",
         "#BEGINPREFS\n\n\n\"A\"\n#BEGINDICT\n\n  \"k\" \"1\"\n\t\"j\"\t\"2\"\n#ENDDICT\n\n\n\"B\"\n#BEGINDICT\n\"k\" "
         "\"3\"\n#ENDDICT\n\n#ENDPREFS\n",
         "A/j=2|A/k=1|B/k=3"},
        {"CR LF ends", "#BEGINPREFS\r\n\r\n\"A\"\r\n#BEGINDICT\r\n\"k\" \"1\"\r\n#ENDDICT\r\n\r\n#ENDPREFS\r\n",
         "A/k=1"},
        {"UTF-8 mark", "\xEF\xBB\xBF" + kPortsFile, "BrivelServicesPortsRange/FirstPortInRange=55091"},
        {"empty line between entries drops the section and ends the reading",
         "#BEGINPREFS\r\"A\"\r#BEGINDICT\r\"k\" \"1\"\r#ENDDICT\r\"B\"\r#BEGINDICT\r\"k\" \"1\"\r\r\"j\" "
         "\"2\"\r#ENDDICT\r"
         "\"C\"\r#BEGINDICT\r\"k\" \"1\"\r#ENDDICT\r#ENDPREFS\r",
         "A/k=1"},
        {"empty line before the end marker", "#BEGINPREFS\r\"A\"\r#BEGINDICT\r\"k\" \"1\"\r\r#ENDDICT\r#ENDPREFS\r",
         "A/k=1"},
        {"text after the value and after the end marker",
         "#BEGINPREFS\r\"A\"\r#BEGINDICT\r\"k\" \"1\" trailing \"x\"\r  #ENDDICT "
         "more\r\"B\"\r#BEGINDICT\r#ENDDICT\r#ENDPREFS\r",
         "A/k=1|B/"},
        {"any token beginning with # ends a block", "#BEGINPREFS\r\"A\"\r#BEGINDICT\r\"k\" \"1\"\r#ENDPREFS\r",
         "A/k=1"},
        {"the later section and the later key win",
         "#BEGINPREFS\r\"A\"\r#BEGINDICT\r\"old\" \"1\"\r#ENDDICT\r\"A\"\r#BEGINDICT\r\"k\" \"1\"\r\"k\" "
         "\"2\"\r#ENDDICT\r#ENDPREFS\r",
         "A/k=2"},
        {"escapes", "#BEGINPREFS\r\"A\"\r#BEGINDICT\r\"k\" \"\\'a\\x\\\\\"\r#ENDDICT\r#ENDPREFS\r", "A/k='a\\x\\"},
        {"line ends inside quotes", "#BEGINPREFS\r\"A\"\r#BEGINDICT\r\"k\" \"1\n2\"\r#ENDDICT\r#ENDPREFS\r",
         "A/k=1\n2"},
        {"key characters outside ASCII become @",
         "#BEGINPREFS\r\"A\xC3\xA9\"\r#BEGINDICT\r\"k\xE2\x82\xAC\" \"\xE2\x82\xAC\"\r#ENDDICT\r#ENDPREFS\r",
         "A@/k@=\xE2\x82\xAC"},
        {"missing block marker",
         "#BEGINPREFS\r\"A\"\r#BEGINDICT\r\"k\" \"1\"\r#ENDDICT\r\"B\"\r\"k\" \"1\"\r#ENDDICT\r", "A/k=1"},
        {"value on the next line", "#BEGINPREFS\r\"A\"\r#BEGINDICT\r\"k\"\r\"1\"\r#ENDDICT\r#ENDPREFS\r", ""},
        {"unclosed section name", "#BEGINPREFS\r\"A\"\r#BEGINDICT\r\"k\" \"1\"\r#ENDDICT\r\"B\r", "A/k=1"},
        {"unclosed value at the end", "#BEGINPREFS\r\"A\"\r#BEGINDICT\r\"k\" \"1", ""},
        {"other first token", "BEGINPREFS\r\"A\"\r#BEGINDICT\r\"k\" \"1\"\r#ENDDICT\r", ""},
        {"empty file", "", ""},
        {"binary", std::string("\x00\xFF\"\x01\x80\"\r\"", 8), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DumpOf(c.file, UTF8()), c.dump);
    }
}

TEST_F(GPrefFileModuleTest, ThePortIsReadWhateverStateTheFileIsIn)
{
    struct Case {
        const char* name;
        const char* file;  // null: no file
        const char* port;
    };
    const Case cases[] = {
        {"with the key", kPortsFile.c_str(), "55091"},
        {"other port",
         "#BEGINPREFS\n\"BrivelServicesPortsRange\"\n#BEGINDICT\n\"FirstPortInRange\" \"60000\"\n#ENDDICT\n#ENDPREFS\n",
         "60000"},
        {"without the key",
         "#BEGINPREFS\r\"BrivelServicesPortsRange\"\r#BEGINDICT\r\"Other\" \"1\"\r#ENDDICT\r#ENDPREFS\r", ""},
        {"without the section", "#BEGINPREFS\r\"Other\"\r#BEGINDICT\r\"FirstPortInRange\" \"1\"\r#ENDDICT\r#ENDPREFS\r",
         ""},
        {"cut off", "#BEGINPREFS\r\r\"BrivelServicesPortsRange\"\r#BEGINDICT\r\"FirstPortInRange\" \"550", ""},
        {"damaged block",
         "#BEGINPREFS\r\"BrivelServicesPortsRange\"\r#BEGINDICT\r\"FirstPortInRange\" 55091\r#ENDDICT\r", ""},
        {"missing", nullptr, ""},
    };
    const std::string path = Path("Talmero/Brivel/PortsSettings.prefs");
    std::filesystem::create_directories(Path("Talmero/Brivel"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        if (c.file != nullptr)
            WriteFile(path, c.file);
        EXPECT_EQ(ReadPort(path), c.port);
    }
    std::filesystem::create_directory(path);  // a folder where the file should be
    EXPECT_EQ(ReadPort(path), "");
    EXPECT_EQ(ReadPort(Path("Missing/Brivel/PortsSettings.prefs")), "");
}

TEST_F(GPrefFileModuleTest, AFileThatCannotBeReadLeavesTheMadeModuleEmptyButFailsALoad)
{
    GPrefFileModule module(GPathName("relative/PortsSettings.prefs"), UTF8());
    EXPECT_EQ(Dump(module), "");
    EXPECT_FALSE(module.IsDirty());
    module.SetValue("S", "K", Text("1"));
    try {
        module.Load();
        FAIL() << "no exception";
    } catch (const GException& e) {
        EXPECT_EQ(e.GetCode(), kErrInvalidPath);
    }
    EXPECT_EQ(Dump(module), "");  // emptied before the failure
}

TEST_F(GPrefFileModuleTest, AFailedSaveThrowsKeepsTheModuleDirtyAndWritesNothing)
{
    WriteFile(Path("file"), "not a folder");
    GPrefFileModule belowFile(PathName(Path("file/PortsSettings.prefs")), UTF8());
    GPrefFileModule noEncoding(PathName(Path("plain.prefs")), nullptr);
    for (GPrefFileModule* module : {&belowFile, &noEncoding}) {
        module->SetValue("S", "K", Text("1"));
        EXPECT_THROW(module->Save(), GException);
        EXPECT_TRUE(module->IsDirty());
    }
    EXPECT_EQ(ReadFile(Path("file")), "not a folder");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"file"});
}

TEST_F(GPrefFileModuleTest, ASaveThatFailsHalfwayLeavesTheOldFileWhole)
{
    const std::string path = Path("PortsSettings.prefs");
    WriteFile(path, kPortsFile);
    const int status = RunInChild([&] {
        GPrefFileModule module(PathName(path), UTF8());
        module.SetValue("S", "Big", Text(std::string(256 * 1024, 'x')));
        // The file system refuses to let any file grow past 4 KB, as a full disk would.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            module.Save();
        } catch (const GException&) {
            return module.IsDirty() ? 0 : 2;
        }
        return 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(path), kPortsFile);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"PortsSettings.prefs"});  // no partial sibling left
}

TEST_F(GPrefFileModuleTest, TheReplacedFileKeepsItsModeAttributesAndLink)
{
    const std::string real = Path("real.prefs");
    WriteFile(real, kPortsFile);
    chmod(real.c_str(), 0640);
    const char kAttribute[] = "user.org.netatalk.Metadata";
    const bool attributes = setxattr(real.c_str(), kAttribute, "info", 4, 0) == 0;
    std::filesystem::create_symlink(real, Path("link.prefs"));

    GPrefFileModule module(PathName(Path("link.prefs")), UTF8());
    EXPECT_EQ(Dump(module), "BrivelServicesPortsRange/FirstPortInRange=55091");
    module.SetValue("BrivelServicesPortsRange", "FirstPortInRange", Text("60000"));
    module.Save();

    EXPECT_TRUE(std::filesystem::is_symlink(Path("link.prefs")));
    EXPECT_EQ(ReadPort(real), "60000");
    struct stat info;
    ASSERT_EQ(stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    if (attributes) {
        char value[8] = {};
        EXPECT_EQ(getxattr(real.c_str(), kAttribute, value, sizeof value), 4);
        EXPECT_STREQ(value, "info");
    }
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"link.prefs", "real.prefs"}));
}

TEST_F(GPrefFileModuleTest, SetPathWritesTheWholeModuleToTheNewPlace)
{
    WriteFile(Path("old.prefs"), kPortsFile);
    GPrefFileModule module(PathName(Path("old.prefs")), UTF8());
    module.SetPath(PathName(Path("moved/new.prefs")));
    EXPECT_FALSE(module.IsDirty());
    EXPECT_EQ(ReadFile(Path("moved/new.prefs")), kPortsFile);
    EXPECT_EQ(ReadFile(Path("old.prefs")), kPortsFile);
}

}  // namespace
}  // namespace prefs_test
