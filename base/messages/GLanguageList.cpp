// Implements the language list. The whole file is built in memory first and then saved in one
// step, so a failed save leaves the old file as it was.

#include "GLanguageList.h"

#include "base/prefs/GDictionary.h"
#include "base/files/GFileSystem.h"
#include "base/streams/GOutStream.h"
#include "base/core/GReplaceOwned.h"
#include "base/streams/GText2BinStream.h"
#include "base/text/GUnicodeEncoding.h"
#include "base/prefs/PUNIXSafeSave.h"

namespace {

GLanguageList* instance = nullptr;

// Collects the file's bytes, so that the file is replaced at once and never left half-written.
class ContentsOutStream : public GOutStream {
public:
    int32_t Write(const GBuffer& data) override
    {
        contents.Append(data);
        return data.GetLength();
    }
    GBuffer contents;
};

void WriteEntry(const GLanguageEntry& entry, GText2BinStream& out)
{
    GDictionary block;
    block.Set(GString("PathName"), entry.path.GetHFSPath());
    block.Set(GString("LanguageID"), entry.languageId);
    block.Set(GString("LanguageNameRomanScript"), entry.nameRomanScript);
    block.Set(GString("LanguageNameJapaneseScript"), entry.nameJapaneseScript);
    block.Write(out);
}

}  // namespace

GLanguageList::GLanguageList() = default;

GLanguageList::~GLanguageList()
{
    // Runs at library shut-down, where no exception may leave; the safe save keeps the old file.
    try {
        Save();
    } catch (...) {
    }
}

GLanguageList* GLanguageList::GetInstance()
{
    return instance;
}

void GLanguageList::SetInstance(GLanguageList* list)
{
    GReplaceOwned(instance, list);
}

void GLanguageList::SetFile(const GPathName& file)
{
    file_ = file;
}

void GLanguageList::Append(const GLanguageEntry& entry)
{
    entries_.Append(entry);
}

void GLanguageList::Save()
{
    if (file_.IsEmpty() || (GFileSystem::IsFile(file_) && GFileSystem::IsFileInUse(file_)))
        return;
    ContentsOutStream out;
    {
        GText2BinStream text(out, GUnicodeEncoding::GetInstance());
        for (const GLanguageEntry& entry : entries_)
            WriteEntry(entry, text);
    }
    PUNIXSaveFileSafely(file_, out.contents);
}
