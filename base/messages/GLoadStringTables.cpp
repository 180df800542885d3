// Implements the loading of string-table files by name. Files are read in name order, so which
// file wins for an equal id does not depend on the order the folder is listed in.

#include "GLoadStringTables.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/text/GASCIIEncoding.h"
#include "base/text/GEncoding.h"
#include "base/files/GFileSystem.h"
#include "base/files/GFileSystemIterator.h"
#include "base/files/GPathName.h"
#include "GStringFileReader.h"
#include "GStringTables.h"
#include "base/text/GTextUtilities.h"
#include "base/text/GUTF8Encoding.h"

namespace {

// The folder whose files are read language by language; made by the first deferred
// GLoadStringTables and kept to program exit.
struct DeferredFolder {
    GPathName folder;
    GString prefix;
    int32_t low = 0;
    int32_t high = 0;
    int32_t digits = 0;
};

DeferredFolder* gDeferred = nullptr;

// The text in ASCII; false when a character has no ASCII form.
bool ToAscii(const GString& text, GBuffer& ascii)
{
    return text.ConvertTo(ascii, GASCIIEncoding::GetInstance()) == kConversionOK;
}

GString UpperCased(const GString& text)
{
    GString upper(text);
    upper.ToUpper();
    return upper;
}

// A "kt*.lng" file marks a folder of shared tables.
bool IsSharedTableFile(const GPathName& file)
{
    if (!GEqualsIgnoreCase(file.GetExtension(), GString("lng")))
        return false;
    GString name = file.GetName();
    return GEqualsIgnoreCase(name.Substring(0, 2), GString("kt"));
}

bool HoldsSharedTables(const GPathName& folder)
{
    for (GFileSystemIterator it(folder, GFileSystem::kKindFile, 0); it != GFileSystemIterator::End; ++it) {
        if (IsSharedTableFile(*it))
            return true;
    }
    return false;
}

// Name order, so that the file that wins for an equal id does not depend on the listing's order.
std::vector<GPathName> FilesInNameOrder(const GPathName& folder, const GString& prefix, int32_t low, int32_t high,
                                        int32_t digits, const GString& language)
{
    std::vector<std::pair<std::string, GPathName>> named;
    for (GFileSystemIterator it(folder, GFileSystem::kKindFile, 0); it != GFileSystemIterator::End; ++it) {
        if (!GIsStringTableFileName(*it, prefix, low, high, digits, language))
            continue;
        const GBuffer name = it->GetName().ToBuffer(GUTF8Encoding::GetInstance());
        named.emplace_back(std::string(name.GetBytes(), size_t(name.GetLength())), *it);
    }
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<GPathName> files;
    files.reserve(named.size());
    for (auto& entry : named)
        files.push_back(std::move(entry.second));
    return files;
}

}  // namespace

void GStringTablesLoadInit()
{
    GSetDeferredStringTableLoader(GLoadDeferredStringTables);
}

// The loader stays installed and the folder remembered: lookups after the loading period behave
// as before it.
void GStringTablesLoadExit()
{
}

void GLoadStringTables(const GPathName& folder, const GString& prefix, int32_t low, int32_t high, int32_t digits)
{
    if (HoldsSharedTables(folder)) {
        GLoadStringTableFiles(folder, prefix, low, high, digits, GString());
        GLoadStringTableFiles(folder, GString("KT"), low, high, digits, GString());
        return;
    }
    if (gDeferred == nullptr)
        gDeferred = new DeferredFolder;
    gDeferred->folder = folder;
    gDeferred->prefix = prefix;
    gDeferred->low = low;
    gDeferred->high = high;
    gDeferred->digits = digits;
}

int32_t GLoadStringTableFiles(const GPathName& folder, const GString& prefix, int32_t low, int32_t high, int32_t digits,
                              const GString& language)
{
    if (folder.IsEmpty() || !GFileSystem::IsFolder(folder))
        return 0;
    int32_t count = 0;
    for (const GPathName& file : FilesInNameOrder(folder, prefix, low, high, digits, language)) {
        GStringFileReader reader(file);
        reader.Read();
        ++count;
    }
    return count;
}

bool GIsStringTableFileName(const GPathName& file, const GString& prefix, int32_t low, int32_t high, int32_t digits,
                            const GString& language)
{
    if (!(UpperCased(file.GetExtension()) == GString("LNG")))
        return false;
    GBuffer name;
    GBuffer code;
    if (!ToAscii(UpperCased(file.GetNameWithoutExtension()), name) || !ToAscii(UpperCased(language), code))
        return false;
    const GBuffer start = prefix.ToBuffer(GASCIIEncoding::GetInstance());
    const int32_t width = std::max(digits, 0);
    if (int64_t(name.GetLength()) < int64_t(start.GetLength()) + width + code.GetLength())
        return false;
    if (!start.IsEmpty() && std::memcmp(name.GetBytes(), start.GetBytes(), size_t(start.GetLength())) != 0)
        return false;
    if (!code.IsEmpty() && name.Find(code) < 0)
        return false;
    // atol's reading of the digits, held within 64 bits instead of overflowing.
    const int64_t number = name.Substring(start.GetLength(), width).ToInt64();
    return number >= low && number <= high;
}

void GLoadDeferredStringTables(const GString& language)
{
    if (gDeferred == nullptr)
        return;
    GLoadStringTableFiles(gDeferred->folder, gDeferred->prefix, gDeferred->low, gDeferred->high, gDeferred->digits,
                          language);
}
