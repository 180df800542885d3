// Declares GLocalizedText, a message that stays a string id with arguments until it is shown, so
// that it can be rendered in whichever language is current then.

#pragma once

#include <cstdint>

#include "base/text/GString.h"
#include "base/core/GTable.h"

class GPathName;

// A message rendered only when shown: a string id (or a literal text) with typed arguments,
// in the current language, or wholly in "enUS" when the current language lacks any of its ids.
class GLocalizedText {
public:
    GLocalizedText();
    explicit GLocalizedText(int32_t stringID);
    explicit GLocalizedText(const GString& text);  // a literal text, no string id
    GLocalizedText(const GLocalizedText& other);   // deep: every argument is copied
    GLocalizedText& operator=(const GLocalizedText& other);
    ~GLocalizedText();

    void ClearArguments();  // id and text stay
    bool IsEmpty() const;   // no id and no text (arguments are not looked at)

    // Arguments take the placeholders "%1".."%9" (and "%s") in the order they are added.
    void AddArgument(const GString& text);
    void AddArgument(const GPathName& path);     // the path's stored (POSIX) text
    void AddStringIDArgument(int32_t stringID);  // that id's text in the rendering language
    void AddNumberArgument(int32_t number);      // decimal text
    void AddLengthArgument(double points);       // in the preferred unit, with its short name

    // Joins without losing ids: an empty message becomes a copy of the other, else "%1%2" of both.
    void Append(const GLocalizedText& other);

    GString GetText() const;

private:
    friend struct GLocalizedTextKinds;

    struct Argument {
        int32_t kind;
        void* value;  // owned; its type follows the kind
    };

    void CopyArgumentsOf(const GLocalizedText& other);
    void Swap(GLocalizedText& other) noexcept;
    void AddOwned(int32_t kind, void* value);
    bool Render(const GString& language, GString& out) const;

    int32_t stringID_ = 0;
    GString text_;
    GTable<Argument> arguments_;
};
