// Implements the debug settings: the program's own settings file in the debug folder, read only when
// it is a regular file of this user, and applied only once all of it has been read.

#include "GDebugSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <string>

#include "GDictListReader.h"
#include "GDictionary.h"
#include "base/messages/GException.h"
#include "base/files/GFileSystem.h"
#include "base/streams/GInStream.h"
#include "base/files/GPathName.h"
#include "base/text/GPlatformEncoding.h"
#include "base/core/GReplaceOwned.h"
#include "base/streams/PUNIXFileItems.h"
#include "base/messages/PUNIXSystemException.h"
#include "compat/posix/PosixIO.h"

namespace {

using Options = GDebugSettings::Options;

GDebugSettings* instance = nullptr;

constexpr int32_t kSpecialFolderProgramFile = -6;

// The "Defaults" keys, each with its boolean or its text field.
struct DefaultsKey {
    const char* key;
    bool Options::*flag;
    GBuffer Options::*text;
};

const DefaultsKey kDefaultsKeys[] = {
    {"Log", &Options::log, nullptr},
    {"LogAssert", &Options::logAssert, nullptr},
    {"LogDetail", &Options::logDetail, nullptr},
    {"AssertOnLog", &Options::assertOnLog, nullptr},
    {"AssertOnAssert", &Options::assertOnAssert, nullptr},
    {"AssertOnDetail", &Options::assertOnDetail, nullptr},
    {"Indent", nullptr, &Options::indent},
    {"Prefix", nullptr, &Options::prefix},
    {"LogLocation", &Options::logLocation, nullptr},
    {"LogTime", &Options::logTime, nullptr},
    {"AlwaysUseNewFile", &Options::alwaysUseNewFile, nullptr},
};

// A module section starts from the settings its name's ending chooses.
struct ModuleKind {
    const char* ending;
    bool Options::*log;
    bool Options::*raise;
};

const ModuleKind kModuleKinds[] = {
    {"AS", &Options::logAssert, &Options::assertOnAssert},
    {"DE", &Options::logDetail, &Options::assertOnDetail},
};
const ModuleKind kPlainModule = {"", &Options::log, &Options::assertOnLog};

struct BooleanWord {
    const char* word;
    bool value;
};

const BooleanWord kBooleanWords[] = {{"TRUE", true}, {"1", true}, {"FALSE", false}, {"0", false}};

const ModuleKind& ModuleKindOf(const GBuffer& name)
{
    for (const ModuleKind& kind : kModuleKinds) {
        const int32_t length = int32_t(std::strlen(kind.ending));
        if (name.GetLength() >= length &&
            std::memcmp(name.GetBytes() + name.GetLength() - length, kind.ending, size_t(length)) == 0)
            return kind;
    }
    return kPlainModule;
}

// The value of a key (named in the system encoding) when it is there and not empty.
const GString* FindValue(const GDictionary& section, const char* key)
{
    int32_t slot = -1;
    if (section.Find(GString(key, GPlatformEncoding::GetSystemEncoding(), true), slot) < 0)
        return nullptr;
    const GString& value = section.GetValueAt(slot);
    return value.IsEmpty() ? nullptr : &value;
}

// Closes the descriptor it holds.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ != -1)
            close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// Reads the very file that was checked, through its descriptor.
class DescriptorInStream : public GInStream {
public:
    explicit DescriptorInStream(int fd) : fd_(fd) {}

    GInStream* Clone() override { return nullptr; }

    int32_t Read(GBuffer& out, int32_t n) override
    {
        out.SetLength(0);
        if (n <= 0)
            return -1;
        out.SetLength(n);
        const ssize_t got = PosixIO::RetryInterrupted([&] { return read(fd_, out.GetData(), size_t(n)); });
        if (got == -1)
            throw PUNIXSystemException(errno);
        out.SetLength(int32_t(got));
        return got == 0 ? -1 : int32_t(got);
    }

    void Reset() override
    {
        if (lseek(fd_, 0, SEEK_SET) == -1)
            throw PUNIXSystemException(errno);
    }

private:
    int fd_;
};

// The settings file lies in the shared /tmp: only a regular file of our own counts. The open never
// follows a link and never waits for a FIFO's writer.
int OpenOwnRegularFile(const GPathName& path)
{
    const std::string bytes = PUNIXPathBytes(path);
    const int fd =
        PosixIO::RetryInterrupted([&] { return open(bytes.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
    if (fd == -1)
        return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads the whole file before anything is applied, so that a file that cannot be read, or a read
// that fails half-way, leaves every setting as it was.
bool ReadSettingsFile(const GPathName& path, GHashTable<GBuffer, GDictionary>& sections)
{
    try {
        Descriptor file(OpenOwnRegularFile(path));
        if (file.Get() == -1)
            return false;
        DescriptorInStream in(file.Get());
        GDictBufferReader<GString, GString> reader(&sections, GString("#BEGINPREFS"), GString("#ENDPREFS"));
        reader.Read(in, nullptr);
        return true;
    } catch (const GException&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

// "<program file's name without extension>.tpr" in the debug folder; false when there is no name.
bool SettingsFilePath(GPathName& path)
{
    const GString name = GFileSystem::GetSpecialFolder(kSpecialFolderProgramFile).GetNameWithoutExtension();
    if (name.IsEmpty())
        return false;
    GFileSystem::GetDebugFolder(path);
    path.Append(GPathName(name + GString(".tpr")));
    return true;
}

}  // namespace

GDebugSettings::GDebugSettings()
{
    GPathName path;
    if (SettingsFilePath(path))
        Load(path);
}

GDebugSettings* GDebugSettings::GetInstance()
{
    return instance;
}

void GDebugSettings::SetInstance(GDebugSettings* settings)
{
    GReplaceOwned(instance, settings);
}

void GDebugSettings::Load(const GPathName& path)
{
    GHashTable<GBuffer, GDictionary> sections;
    if (ReadSettingsFile(path, sections))
        ApplySections(sections);
}

void GDebugSettings::ApplySections(GHashTable<GBuffer, GDictionary>& sections)
{
    const GBuffer defaultsName("Defaults");
    if (const GDictionary* defaults = sections.Find(defaultsName)) {
        for (const DefaultsKey& entry : kDefaultsKeys) {
            if (entry.flag != nullptr)
                ReadFlag(*defaults, entry.key, options_.*entry.flag);
            else
                ReadText(*defaults, entry.key, options_.*entry.text);
        }
        sections.Remove(defaultsName);
    }
    for (const auto& section : sections) {
        const ModuleKind& kind = ModuleKindOf(section.key);
        bool log = options_.*kind.log;
        bool raise = options_.*kind.raise;
        ReadFlag(section.value, "Log", log);
        ReadFlag(section.value, "Assert", raise);
        moduleFlags_.Set(section.key, (log ? 1 : 0) + (raise ? 2 : 0));
    }
}

void GDebugSettings::ReadFlag(const GDictionary& section, const char* key, bool& field)
{
    const GString* value = FindValue(section, key);
    if (value == nullptr)
        return;
    GString word(*value);
    word.ToUpper();
    for (const BooleanWord& spelling : kBooleanWords) {
        if (word == GString(spelling.word)) {
            field = spelling.value;
            return;
        }
    }
}

void GDebugSettings::ReadText(const GDictionary& section, const char* key, GBuffer& field)
{
    if (const GString* value = FindValue(section, key))
        value->ConvertTo(field, GPlatformEncoding::GetSystemEncoding());
}
