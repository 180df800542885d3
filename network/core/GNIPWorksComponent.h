#pragma once

#include <cstdint>

#include "base/text/GString.h"
#include "base/core/GTable.h"
#include "base/text/GUTF8Encoding.h"

// One object of the network components (the kit class T) joined with the list of the last 10 error
// texts the component reported, oldest first.
template <class T>
class GNIPWorksComponent : public T {
public:
    static constexpr int32_t kMaxErrors = 10;

    GNIPWorksComponent() = default;
    // The error list goes first, then the kit class destroys the component object.
    ~GNIPWorksComponent() override = default;

    // Adds an error description (UTF-8), dropping the oldest when 10 are kept.
    void AddError(const char* description)
    {
        if (errors_.Count() >= kMaxErrors)
            errors_.RemoveAt(0);
        errors_.Append(GString(description ? description : "", GUTF8Encoding::GetInstance(), true));
    }
    void ClearErrors() { errors_.Clear(); }
    const GTable<GString>& GetErrors() const { return errors_; }

private:
    GTable<GString> errors_;
};
