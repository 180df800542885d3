// Implements the preference-file module. A save builds the whole file in memory and replaces the
// file in one step, so a failed save leaves the old file as it was.

#include "GPrefFileModule.h"

#include "base/text/GASCIIEncoding.h"
#include "GDictBlock.h"
#include "GDictListReader.h"
#include "base/messages/GException.h"
#include "base/streams/GOutStream.h"
#include "base/streams/GText2BinStream.h"
#include "PUNIXSafeSave.h"

namespace {

// Collects the file's bytes, so that the file is replaced at once.
class ContentsOutStream : public GOutStream {
public:
    int32_t Write(const GBuffer& data) override
    {
        contents_.Append(data);
        return data.GetLength();
    }
    const GBuffer& GetContents() const { return contents_; }

private:
    GBuffer contents_;
};

const GString& BeginMarker()
{
    static const GString marker("#BEGINPREFS");
    return marker;
}

const GString& EndMarker()
{
    static const GString marker("#ENDPREFS");
    return marker;
}

void WritePrefs(const GPrefSectionMap& sections, GText2BinStream& out)
{
    out.Write(BeginMarker());
    out.WriteLineEnd();
    for (const auto& section : sections) {
        if (section.value.Count() == 0)
            continue;
        out.WriteLineEnd();
        out.WriteQuoted(GString(section.key, GASCIIEncoding::GetInstance(), true));
        out.WriteLineEnd();
        GWriteDictBlock(section.value, out);
    }
    out.WriteLineEnd();
    out.Write(EndMarker());
    out.WriteLineEnd();
}

}  // namespace

GPrefFileModule::GPrefFileModule(const GPathName& path, GEncoding* encoding) : GPrefModule(encoding), path_(path)
{
    try {
        Load();
    } catch (const GException&) {
        // An unreadable file gives an empty module: its owner falls back to its defaults.
    }
}

GPrefFileModule::~GPrefFileModule() = default;

void GPrefFileModule::LoadFile()
{
    SetDirty(false);
    GetSectionMap().Clear();
    GDictBufferReader<GBuffer, GString> reader(&GetSectionMap(), BeginMarker(), EndMarker());
    reader.ReadFile(path_, GetEncoding());
}

void GPrefFileModule::SaveIfDirty()
{
    if (!IsDirty())
        return;
    if (GetEncoding() == nullptr)
        throw GSimpleException(kErrInvalidDataToEncode);
    ContentsOutStream contents;
    {
        GText2BinStream text(contents, GetEncoding());
        WritePrefs(GetSectionMap(), text);
    }
    PUNIXSaveFileSafely(path_, contents.GetContents());
    SetDirty(false);
}

void GPrefFileModule::SetPath(const GPathName& path)
{
    path_ = path;
    SetDirty(true);
    SaveIfDirty();
}
