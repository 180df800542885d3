#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>

#include "base/messages/GException.h"
#include "GFileSystem.h"
#include "GFileType.h"
#include "GPathName.h"
#include "GPathText.h"
#include "PMacExclusiveCreate.h"
#include "PMacFileSystem.h"

// Unique names: a run of "X" in a template's name becomes decimal digits, tried one number after
// the other until an item of that name can be created exclusively.

namespace {

const std::u16string kInsertedRun = u"XXXXX";
// Numbers of more than 18 digits would not fit in 64 bits; a longer run gets leading zeros.
constexpr size_t kMaxNumberDigits = 18;

// The number to try first, one counter for files and one for folders; -1 until first used.
int64_t fileCounter = -1;
int64_t folderCounter = -1;

struct DigitRun {
    std::u16string name;  // the name with its run of "X"
    size_t start;
    size_t length;
};

// The run starts after the first "_X", else at the first "X"; without any "X", "XXXXX" goes at
// `insertAt`.
DigitRun FindDigitRun(std::u16string name, size_t insertAt)
{
    size_t start = name.find(u"_X");
    if (start != std::u16string::npos)
        ++start;
    else
        start = name.find(u'X');
    if (start == std::u16string::npos) {
        start = insertAt;
        name.insert(start, kInsertedRun);
    }
    size_t length = 0;
    while (start + length < name.size() && name[start + length] == u'X')
        ++length;
    return DigitRun{name, start, length};
}

uint64_t RangeOf(size_t digits)
{
    uint64_t range = 1;
    for (size_t i = 0; i < std::min(digits, kMaxNumberDigits); ++i)
        range *= 10;
    return range;
}

std::u16string NameWithNumber(const DigitRun& run, uint64_t number)
{
    std::string digits = std::to_string(number);
    digits.insert(0, run.length - std::min(run.length, digits.size()), '0');
    std::u16string name = run.name;
    name.replace(run.start, run.length, std::u16string(digits.begin(), digits.end()));
    return name;
}

uint64_t FirstNumber(int64_t& counter, uint64_t range)
{
    if (counter == -1) {
        unsigned seed = unsigned(clock());
        counter = int64_t(uint64_t(rand_r(&seed)) % range);
    }
    return uint64_t(counter) < range ? uint64_t(counter) : 0;
}

std::u16string UnitsOf(const GString& text)
{
    std::u16string units;
    if (!GPathUnitsOf(text, units))
        throw GSimpleException(kErrBadName);
    return units;
}

// Creates the first free candidate; `attempt` answers false when the name is taken and throws
// for any other failure, which ends the search.
template <class Attempt>
void CreateUnique(const GPathName& templatePath, GPathName& created, bool isFile, int64_t& counter, Attempt attempt)
{
    GFileSystem::CheckPath(templatePath);
    const GPathName parent = templatePath.GetParent();
    if (!PMacFileSystem::IsFolder(parent))
        PMacFileSystem::CreateFolder(parent);

    const std::u16string name = UnitsOf(templatePath.GetName());
    const size_t insertAt = isFile ? UnitsOf(templatePath.GetNameWithoutExtension()).size() : name.size();
    const DigitRun run = FindDigitRun(name, std::min(insertAt, name.size()));
    const uint64_t range = RangeOf(run.length);
    uint64_t number = FirstNumber(counter, range);
    try {
        for (uint64_t tries = 0; tries < range; ++tries) {
            created = parent;
            created.AppendText(GPathTextOf(NameWithNumber(run, number)));
            number = (number + 1) % range;
            if (attempt(created)) {
                counter = int64_t(number);
                return;
            }
        }
    } catch (...) {
        created.Clear();
        throw;
    }
    created.Clear();
    throw GSimpleException(kErrNoUniqueName);
}

}  // namespace

namespace GFileSystem {

void CreateUniqueFile(const GPathName& templatePath, GPathName& created, GFileType* type, bool setExtension)
{
    CreateUnique(templatePath, created, true, fileCounter, [type, setExtension](GPathName& candidate) {
        if (type != nullptr && setExtension)
            candidate.SetExtension(type->GetExtension());
        if (!PMacCreateNewFile(candidate))
            return false;
        if (type == nullptr)
            return true;
        try {
            PMacFileSystem::CreateFileWithType(candidate, type, false);  // the new file's Finder codes
        } catch (...) {
            PMacFileSystem::DeleteFileObject(candidate);  // we just made it, so removing it is safe
            throw;
        }
        return true;
    });
}

void CreateUniqueFolder(const GPathName& templatePath, GPathName& created)
{
    CreateUnique(templatePath, created, false, folderCounter,
                 [](GPathName& candidate) { return PMacCreateNewFolder(candidate); });
}

}  // namespace GFileSystem
