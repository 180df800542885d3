#include "base/messages/GLanguageList.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/streams/GBin2TextStream.h"
#include "base/streams/GBufferedInStreamDecorator.h"
#include "base/prefs/GDictionary.h"
#include "base/messages/GException.h"
#include "base/streams/GFileInStream.h"
#include "StringFilesTestSupport.h"

using namespace string_tables_test;

namespace {

const char* const kKeys[] = {"PathName", "LanguageID", "LanguageNameRomanScript", "LanguageNameJapaneseScript"};

GString FromUtf8(const char* text)
{
    return GString(GBuffer(text), GUTF8Encoding::GetInstance(), true);
}

GLanguageEntry Entry(const GPathName& path, const char* id, const char* roman, const char* japanese)
{
    return GLanguageEntry{path, FromUtf8(id), FromUtf8(roman), FromUtf8(japanese)};
}

class GLanguageListTest : public StringFilesTest {
protected:
    std::string FileBytes(const std::string& name) const
    {
        std::ifstream in(folder_ + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Each block of the file as "key=value|..." in the order of kKeys, plus the count of its keys.
    std::vector<std::string> ReadBlocks(const std::string& name) const
    {
        GFileInStream file(Path(name));
        GBufferedInStreamDecorator buffered(&file, 1024);
        GBin2TextStream text(&buffered, nullptr);
        std::vector<std::string> blocks;
        GDictionary block;
        while (block.Read(text)) {
            std::string line = std::to_string(block.GetTable().Count());
            for (const char* key : kKeys) {
                int32_t slot = -1;
                line += std::string("|") + key + "=" +
                        (block.Find(GString(key), slot) < 0 ? "?" : Utf8(block.GetValueAt(slot)));
            }
            blocks.push_back(line);
        }
        return blocks;
    }
};

TEST_F(GLanguageListTest, ReplacingTheInstanceSavesOneBlockPerLanguage)
{
    GLanguageList::SetInstance(new GLanguageList);  // no file: nothing is written
    auto* list = new GLanguageList;
    list->SetFile(Path("languages.txt"));
    const GPathName german = Path("Deutsch");
    const GPathName japanese = Path("Japanese");
    list->Append(
        Entry(german, "deDE", "Deutsch \"quoted\"\tand\\", "\xE3\x83\x89\xE3\x82\xA4\xE3\x83\x84\xE8\xAA\x9E"));
    list->Append(Entry(japanese, "jaJP", "Nihongo\r\nline", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"));
    GLanguageList::SetInstance(list);
    EXPECT_EQ(GLanguageList::GetInstance(), list);
    EXPECT_EQ(FileBytes("languages.txt"), "");  // the earlier list had no file
    GLanguageList::SetInstance(nullptr);
    EXPECT_EQ(GLanguageList::GetInstance(), nullptr);

    const std::string bytes = FileBytes("languages.txt");
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(bytes.find(std::string("\n\0", 2)), std::string::npos);  // CR alone ends lines
    const std::vector<std::string> blocks = ReadBlocks("languages.txt");
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], "4|PathName=" + Utf8(german.GetHFSPath()) +
                             "|LanguageID=deDE|LanguageNameRomanScript=Deutsch \"quoted\"\tand\\"
                             "|LanguageNameJapaneseScript=\xE3\x83\x89\xE3\x82\xA4\xE3\x83\x84\xE8\xAA\x9E");
    EXPECT_EQ(blocks[1], "4|PathName=" + Utf8(japanese.GetHFSPath()) +
                             "|LanguageID=jaJP|LanguageNameRomanScript=Nihongo\rline"
                             "|LanguageNameJapaneseScript=\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
}

TEST_F(GLanguageListTest, SaveReplacesTheWholeFile)
{
    Write("languages.txt", std::string(4096, 'x'));
    {
        GLanguageList list;
        list.SetFile(Path("languages.txt"));
        list.Append(Entry(Path("English"), "enUS", "English", "English"));
        list.Save();
        EXPECT_EQ(ReadBlocks("languages.txt").size(), 1u);
    }
    GLanguageList empty;
    empty.SetFile(Path("languages.txt"));
    empty.Save();
    EXPECT_EQ(FileBytes("languages.txt"), "\xFF\xFE");
}

TEST_F(GLanguageListTest, AFailingSaveWhileReplacedDoesNotEndTheProcess)
{
    // A folder stands where the file should go: the save fails, and the folder stays.
    std::filesystem::create_directory(folder_ + "/languages.txt");
    GLanguageList list;
    list.SetFile(Path("languages.txt"));
    EXPECT_THROW(list.Save(), GException);

    auto* failing = new GLanguageList;
    failing->SetFile(Path("languages.txt"));
    failing->Append(Entry(Path("English"), "enUS", "English", "English"));
    GLanguageList::SetInstance(failing);
    GLanguageList::SetInstance(nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(folder_ + "/languages.txt"));
}

}  // namespace
