#include "GLocalizedText.h"

#include <memory>
#include <utility>

#include "GStringTables.h"
#include "GUnits.h"

namespace {

enum ArgumentKindNumber : int32_t {
    kStringIDArgument = 1,
    kNumberArgument = 2,
    kTextArgument = 3,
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

bool RenderLength(const void* value, const GString&, GString& out)
{
    GFormatUnitValue(out, 4, *static_cast<const double*>(value));
    return true;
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

GLocalizedText::GLocalizedText(int32_t stringID) : stringID_(stringID) {}

GLocalizedText::GLocalizedText(const GString& text) : text_(text) {}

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
    GTable<GString*> placeholders;
    placeholders.Reserve(texts.Count());
    for (GString& text : texts)
        placeholders.Append(&text);
    out.Format(placeholders);
    return true;
}
