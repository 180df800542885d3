// Declares the reader of files made of named sections, each a dictionary block, and its form with
// byte-string section names. Only the instantiations listed at the end exist.

#pragma once

#include <type_traits>

#include "base/core/GBuffer.h"
#include "GDictionary.h"
#include "base/core/GHashTable.h"
#include "base/text/GString.h"

class GEncoding;
class GInStream;
class GPathName;

// The table one section is read into: text-to-text sections are dictionaries.
template <class K, class V>
using GDictSectionTable =
    std::conditional_t<std::is_same_v<K, GString> && std::is_same_v<V, GString>, GDictionary, GHashTable<K, V>>;

// Reads a file of named sections, each a dictionary block, between a begin and an end marker:
// `begin` then, per section, its quoted name and its block, then `end`. A file is read as far as it
// is well formed: a malformed section is dropped and ends the reading; nothing is reported.
template <class S, class K, class V>
class GDictListReader {
public:
    using SectionMap = GHashTable<S, GDictSectionTable<K, V>>;

    // Fills `target` (not owned), which must outlive the reader.
    GDictListReader(SectionMap* target, const GString& beginMarker, const GString& endMarker);

    virtual void MakeSectionKey(const GString& name, S& key);  // the name in ASCII
    virtual bool IsBeginMarker(const GString& token);
    virtual bool IsEndMarker(const GString& token);

    // Reads the file when one is there; otherwise only empties the target.
    void ReadFile(const GPathName& path, GEncoding* encoding);
    // A null encoding lets the text reader detect one.
    void Read(GInStream& in, GEncoding* encoding);

protected:
    SectionMap* target_;
    GString beginMarker_;
    GString endMarker_;
};

// The reader with byte-string section names, made straight from the name text.
template <class K, class V>
class GDictBufferReader : public GDictListReader<GBuffer, K, V> {
public:
    using GDictListReader<GBuffer, K, V>::GDictListReader;
    void MakeSectionKey(const GString& name, GBuffer& key) override;
};

extern template class GDictListReader<GBuffer, GBuffer, GString>;
extern template class GDictListReader<GBuffer, GString, GString>;
extern template class GDictBufferReader<GBuffer, GString>;
extern template class GDictBufferReader<GString, GString>;
