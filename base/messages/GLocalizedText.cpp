// Implements GLocalizedText: a table of argument kinds that says how each kind is copied, freed
// and rendered, and the substitution of arguments into the message's placeholders.

#include "GLocalizedText.h"

#include <cstring>
#include <memory>
#include <utility>

#include "base/text/GEncodingInternals.h"
#include "base/files/GPathName.h"
#include "GStringTables.h"
#include "base/text/GUnicodeEncoding.h"
#include "GUnits.h"

namespace {

enum ArgumentKindNumber : int32_t {
    kStringIDArgument = 1,
    kNumberArgument = 2,
    kTextArgument = 3,
    kPathArgument = 4,
    kNestedArgument = 5,
    kLengthArgument = 6,
};

// How one kind of argument value is copied, freed and rendered in a language.
struct ArgumentKind {
    int32_t kind;
    void* (*copy)(const void* value);
    void (*free)(void* value);
    bool (*render)(const void* value, const GString& language, GString& out);  // false fails the message
};

template <class T>
void* CopyValue(const void* value)
{
    return new T(*static_cast<const T*>(value));
}

template <class T>
void FreeValue(void* value)
{
    delete static_cast<T*>(value);
}

bool RenderStringID(const void* value, const GString& language, GString& out)
{
    out = GLookupString(language, unsigned(*static_cast<const int32_t*>(value)));
    return true;  // a missing id is an empty text, not a failure
}

bool RenderNumber(const void* value, const GString&, GString& out)
{
    out = GString(*static_cast<const int32_t*>(value));
    return true;
}

bool RenderText(const void* value, const GString&, GString& out)
{
    out = *static_cast<const GString*>(value);
    return true;
}

bool RenderPath(const void* value, const GString&, GString& out)
{
    out = static_cast<const GPathName*>(value)->GetPathString();
    return true;
}

bool RenderLength(const void* value, const GString&, GString& out)
{
    GFormatUnitValue(out, 4, *static_cast<const double*>(value));
    return true;
}

uint16_t UnitAt(const GBuffer& utf16, int32_t index)
{
    uint16_t unit;
    std::memcpy(&unit, utf16.GetBytes() + 2 * size_t(index), sizeof unit);
    return unit;
}

// The placeholders of GString::Format ("%1".."%9", "%s" for the next argument in turn), but the
// result is not normalised afterwards: an inserted path keeps its units, so that a decomposed name
// is shown as the name on disk and not as another file's name.
GString Substitute(const GString& pattern, const GTable<GString>& arguments)
{
    GEncoding* unicode = const_cast<GUnicodeEncoding*>(&GUnicodePivot());
    GTable<GBuffer> values;
    values.Reserve(arguments.Count());
    for (const GString& argument : arguments)
        argument.ConvertTo(values.Append(GBuffer()), unicode);  // a UTF-16 text as it is
    GBuffer text;
    pattern.ConvertTo(text, unicode);
    const int32_t length = text.GetLength() / 2;
    GBuffer result;
    result.Reserve(text.GetLength());
    int32_t nextSequential = 0;
    for (int32_t i = 0; i < length; ++i) {
        const uint16_t unit = UnitAt(text, i);
        const uint16_t kind = i + 1 < length ? UnitAt(text, i + 1) : 0;
        const GBuffer* value = nullptr;
        if (unit == '%' && kind >= '1' && kind <= '9' && kind - '1' < values.Count())
            value = &values[kind - '1'];
        else if (unit == '%' && kind == 's' && nextSequential < values.Count())
            value = &values[nextSequential++];
        if (value != nullptr) {
            result.Append(*value);  // never scanned for placeholders
            ++i;
        } else {
            result.AppendUTF16(unit);
        }
    }
    return GString(result, unicode, false);
}

}  // namespace

// The kinds' table; a friend, so that nested messages render through the private Render.
struct GLocalizedTextKinds {
    static bool RenderNested(const void* value, const GString& language, GString& out)
    {
        return static_cast<const GLocalizedText*>(value)->Render(language, out);
    }

    static const ArgumentKind& Of(int32_t kind)
    {
        static const ArgumentKind kKinds[] = {
            {kStringIDArgument, CopyValue<int32_t>, FreeValue<int32_t>, RenderStringID},
            {kNumberArgument, CopyValue<int32_t>, FreeValue<int32_t>, RenderNumber},
            {kTextArgument, CopyValue<GString>, FreeValue<GString>, RenderText},
            {kPathArgument, CopyValue<GPathName>, FreeValue<GPathName>, RenderPath},
            {kNestedArgument, CopyValue<GLocalizedText>, FreeValue<GLocalizedText>, RenderNested},
            {kLengthArgument, CopyValue<double>, FreeValue<double>, RenderLength},
        };
        for (const ArgumentKind& entry : kKinds) {
            if (entry.kind == kind)
                return entry;
        }
        return kKinds[2];  // unreachable: every record is made with a kind of the table
    }
};

GLocalizedText::GLocalizedText() = default;

GLocalizedText::GLocalizedText(int32_t stringID) : stringID_(stringID)
{
}

GLocalizedText::GLocalizedText(const GString& text) : text_(text)
{
}

GLocalizedText::GLocalizedText(const GLocalizedText& other) : stringID_(other.stringID_), text_(other.text_)
{
    try {
        CopyArgumentsOf(other);
    } catch (...) {
        ClearArguments();
        throw;
    }
}

// Copy first, then replace: the other may be this message or lie inside it (a nested argument).
GLocalizedText& GLocalizedText::operator=(const GLocalizedText& other)
{
    if (this != &other) {
        GLocalizedText copy(other);
        Swap(copy);
    }
    return *this;
}

GLocalizedText::~GLocalizedText()
{
    ClearArguments();
}

void GLocalizedText::CopyArgumentsOf(const GLocalizedText& other)
{
    arguments_.Reserve(other.arguments_.Count());
    for (const Argument& argument : other.arguments_)
        AddOwned(argument.kind, GLocalizedTextKinds::Of(argument.kind).copy(argument.value));
}

void GLocalizedText::Swap(GLocalizedText& other) noexcept
{
    std::swap(stringID_, other.stringID_);
    std::swap(text_, other.text_);
    std::swap(arguments_, other.arguments_);
}

void GLocalizedText::ClearArguments()
{
    // Emptied before the values go, so that a value's destructor never meets a freed argument.
    GTable<Argument> arguments(std::move(arguments_));
    for (const Argument& argument : arguments)
        GLocalizedTextKinds::Of(argument.kind).free(argument.value);
}

bool GLocalizedText::IsEmpty() const
{
    return stringID_ == 0 && text_.GetBuffer().GetLength() == 0;
}

void GLocalizedText::AddOwned(int32_t kind, void* value)
{
    try {
        arguments_.Append(Argument{kind, value});
    } catch (...) {
        GLocalizedTextKinds::Of(kind).free(value);
        throw;
    }
}

void GLocalizedText::AddArgument(const GString& text)
{
    AddOwned(kTextArgument, new GString(text));
}

void GLocalizedText::AddArgument(const GPathName& path)
{
    AddOwned(kPathArgument, new GPathName(path));
}

void GLocalizedText::AddStringIDArgument(int32_t stringID)
{
    AddOwned(kStringIDArgument, new int32_t(stringID));
}

void GLocalizedText::AddNumberArgument(int32_t number)
{
    AddOwned(kNumberArgument, new int32_t(number));
}

void GLocalizedText::AddLengthArgument(double points)
{
    AddOwned(kLengthArgument, new double(points));
}

void GLocalizedText::Append(const GLocalizedText& other)
{
    if (IsEmpty()) {
        *this = other;
        return;
    }
    if (other.IsEmpty())
        return;
    // Everything that may fail happens before this message changes; `other` may lie inside it.
    std::unique_ptr<GLocalizedText> second(new GLocalizedText(other));
    std::unique_ptr<GLocalizedText> first(new GLocalizedText);
    GLocalizedText joined{GString("%1%2")};
    joined.arguments_.Reserve(2);
    first->Swap(*this);
    joined.AddOwned(kNestedArgument, first.release());
    joined.AddOwned(kNestedArgument, second.release());
    Swap(joined);
}

GString GLocalizedText::GetText() const
{
    GString text;
    if (!Render(GGetLanguage(), text))
        Render(GString("enUS"), text);
    return text;
}

bool GLocalizedText::Render(const GString& language, GString& out) const
{
    if (stringID_ == 0)
        out = text_;
    else if (!GFindString(language, stringID_, out))
        return false;
    if (arguments_.IsEmpty())
        return true;
    GTable<GString> texts;
    texts.Reserve(arguments_.Count());
    for (const Argument& argument : arguments_) {
        GString& text = texts.Append(GString());
        if (!GLocalizedTextKinds::Of(argument.kind).render(argument.value, language, text)) {
            out.Clear();
            return false;
        }
    }
    out = Substitute(out, texts);
    return true;
}
