// Implements the in-memory settings module: values by section and key, dirty tracking, and
// changes that keep a snapshot so that they can be undone.

#include "GPrefModule.h"

#include "base/text/GEncoding.h"

namespace {

void SetSectionValue(GPrefSectionMap& sections, const GBuffer& section, const GBuffer& key, const GString& value)
{
    GPrefSection* keys = sections.Find(section);
    if (keys == nullptr) {
        sections.Set(section, GPrefSection());
        keys = sections.Find(section);
    }
    keys->Set(key, value);
}

}  // namespace

GPrefModule::GPrefModule(GEncoding* encoding) : encoding_(encoding)
{
    if (encoding_ != nullptr)
        encoding_->AddRef();
}

GPrefModule::~GPrefModule()
{
    delete snapshot_;
    if (encoding_ != nullptr)
        encoding_->Release();
}

const GString& GPrefModule::GetValue(const GBuffer& section, const GBuffer& key) const
{
    const GPrefSection* keys = sections_.Find(section);
    const GString* value = keys != nullptr ? keys->Find(key) : nullptr;
    return value != nullptr ? *value : GEmptyString;
}

void GPrefModule::SetValue(const GBuffer& section, const GBuffer& key, const GString& value)
{
    dirty_ = true;
    SetSectionValue(sections_, section, key, value);
}

bool GPrefModule::HasValue(const GBuffer& section, const GBuffer& key) const
{
    const GPrefSection* keys = sections_.Find(section);
    return keys != nullptr && keys->Find(key) != nullptr;
}

void GPrefModule::Save()
{
    SaveIfDirty();
}

void GPrefModule::Load()
{
    LoadFile();
}

void GPrefModule::BeginChange()
{
    if (changeDepth_ == 0) {
        // Copied before anything changes, so a copy that fails leaves no change open.
        GPrefSectionMap* snapshot = new GPrefSectionMap(sections_);
        delete snapshot_;
        snapshot_ = snapshot;
        dirtyAtSnapshot_ = dirty_;
        keepChanges_ = false;
    }
    ++changeDepth_;
}

bool GPrefModule::IsDirty() const
{
    return dirty_;
}

void GPrefModule::SetDirty(bool dirty)
{
    dirty_ = dirty;
}

void GPrefModule::EndChange(bool keep)
{
    if (changeDepth_ == 0)
        return;  // nothing open: the counter must not wrap
    const bool keepChanges = keepChanges_ || keep;
    if (changeDepth_ == 1) {
        // Restored before the change closes, so a copy that fails leaves it open and undoable.
        if (!keepChanges) {
            sections_ = *snapshot_;
            dirty_ = dirtyAtSnapshot_;
        }
        delete snapshot_;
        snapshot_ = nullptr;
    }
    keepChanges_ = keepChanges;
    --changeDepth_;
}

void GPrefModule::SetValueWithSnapshot(const GBuffer& section, const GBuffer& key, const GString& value)
{
    SetValue(section, key, value);
    if (changeDepth_ != 0) {
        dirtyAtSnapshot_ = true;
        SetSectionValue(*snapshot_, section, key, value);
    }
}

void GPrefModule::RemoveSection(const GBuffer& section)
{
    dirty_ = true;
    sections_.Remove(section);
}

void GPrefModule::SetEncoding(GEncoding* encoding)
{
    if (encoding != nullptr)
        encoding->AddRef();
    if (encoding_ != nullptr)
        encoding_->Release();
    encoding_ = encoding;
}

void GPrefModule::GetSections(GTable<GBuffer>& out) const
{
    for (const auto& slot : sections_)
        out.Append(slot.key);
}

void GPrefModule::GetKeys(const GBuffer& section, GTable<GBuffer>& out) const
{
    if (const GPrefSection* keys = sections_.Find(section)) {
        for (const auto& slot : *keys)
            out.Append(slot.key);
    }
}

void GPrefModule::GetSection(const GBuffer& section, GPrefSection& out) const
{
    out.Clear();
    if (const GPrefSection* keys = sections_.Find(section)) {
        for (const auto& slot : *keys)
            out.Set(slot.key, slot.value);
    }
}

void GPrefModule::RemoveKey(const GBuffer& section, const GBuffer& key)
{
    dirty_ = true;
    if (GPrefSection* keys = sections_.Find(section))
        keys->Remove(key);
}

void GPrefModule::MergeFrom(const GPrefModule& other)
{
    for (const auto& section : other.sections_) {
        for (const auto& entry : section.value)
            SetValue(GBuffer(section.key), entry.key, entry.value);
    }
}
