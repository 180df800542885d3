// Implements the reader of sectioned dictionary files. A malformed section is dropped and ends
// the reading; a later section of the same name replaces the earlier one.

#include "GDictListReader.h"

#include "base/text/GASCIIEncoding.h"
#include "base/streams/GBin2TextStream.h"
#include "base/streams/GBufferedInStreamDecorator.h"
#include "GDictBlock.h"
#include "base/streams/GFileInStream.h"
#include "base/files/GPathName.h"
#include "base/streams/PUNIXFileItems.h"

namespace {

constexpr int32_t kReadBufferSize = 1024;

bool ReadSection(GHashTable<GBuffer, GString>& section, GBin2TextStream& in)
{
    return GReadDictBlock(section, in);
}

bool ReadSection(GDictionary& section, GBin2TextStream& in)
{
    return section.Read(in);
}

}  // namespace

template <class S, class K, class V>
GDictListReader<S, K, V>::GDictListReader(SectionMap* target, const GString& beginMarker, const GString& endMarker)
    : target_(target), beginMarker_(beginMarker), endMarker_(endMarker)
{
}

template <class S, class K, class V>
void GDictListReader<S, K, V>::MakeSectionKey(const GString& name, S& key)
{
    GBuffer bytes;
    name.ConvertTo(bytes, GASCIIEncoding::GetInstance());
    key = bytes;
}

template <class S, class K, class V>
bool GDictListReader<S, K, V>::IsBeginMarker(const GString& token)
{
    return token == beginMarker_;
}

template <class S, class K, class V>
bool GDictListReader<S, K, V>::IsEndMarker(const GString& token)
{
    return token == endMarker_;
}

template <class S, class K, class V>
void GDictListReader<S, K, V>::ReadFile(const GPathName& path, GEncoding* encoding)
{
    if (!PUNIXIsFile(path)) {
        target_->Clear();
        return;
    }
    GFileInStream file(path);
    Read(file, encoding);
}

template <class S, class K, class V>
void GDictListReader<S, K, V>::Read(GInStream& in, GEncoding* encoding)
{
    target_->Clear();
    GBufferedInStreamDecorator buffered(&in, kReadBufferSize);
    GBin2TextStream text(&buffered, encoding);
    GString token;
    if (!text.ReadToken(token) || !IsBeginMarker(token))
        return;
    for (;;) {
        text.SkipWhitespace(true);
        GString name;
        if (!text.ReadQuotedString(name))
            break;
        S key;
        MakeSectionKey(name, key);
        // A later section of the same name replaces the earlier one.
        target_->Set(key, GDictSectionTable<K, V>());
        if (!ReadSection(*target_->Find(key), text)) {
            target_->Remove(key);
            return;
        }
    }
    // The end marker closes the file; whether it is there changes nothing, and nothing after it is read.
    (void)(text.ReadToken(token) && IsEndMarker(token));
}

template <class K, class V>
void GDictBufferReader<K, V>::MakeSectionKey(const GString& name, GBuffer& key)
{
    name.ConvertTo(key, GASCIIEncoding::GetInstance());
}

template class GDictListReader<GBuffer, GBuffer, GString>;
template class GDictListReader<GBuffer, GString, GString>;
template class GDictBufferReader<GBuffer, GString>;
template class GDictBufferReader<GString, GString>;
