#pragma once

class GBuffer;
class GString;

// The face through which the preference registry reaches a settings module.
class GSettingsInterface {
public:
    virtual ~GSettingsInterface() = default;
    virtual const GString& GetValue(const GBuffer& section, const GBuffer& key) const = 0;
    virtual void SetValue(const GBuffer& section, const GBuffer& key, const GString& value) = 0;
    virtual bool HasValue(const GBuffer& section, const GBuffer& key) const = 0;
    virtual void Save() = 0;
};
