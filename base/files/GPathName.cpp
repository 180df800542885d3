// Implements GPathName: normalising POSIX texts and converting between the POSIX, platform,
// Windows and HFS forms. Names are kept as their UTF-16 units and never normalised, so a name
// on disk keeps its exact form.

#include "GPathName.h"

#include <string>
#include <vector>

#include "base/messages/GException.h"
#include "GPathText.h"

namespace {

const std::u16string kCurrent = u".";
const std::u16string kParent = u"..";
const std::u16string kVolumesName = u"Volumes";
const std::u16string kVolumesFolder = u"/Volumes/";
const std::u16string kLongPathPrefix = u"\\\\?\\";
const std::u16string kUNCPrefix = u"UNC\\";
// The length of "\\?\UNC". The "\" after it is kept, so the result stays absolute.
constexpr size_t kUNCPrefixEnd = 7;

std::u16string UnitsOf(const GString& text)
{
    std::u16string units;
    GPathUnitsOf(text, units);
    return units;
}

// A text whose bytes do not decode cleanly is refused rather than cut short.
std::u16string CleanUnitsOf(const GString& text)
{
    std::u16string units;
    if (!GPathUnitsOf(text, units))
        throw GSimpleException(kErrBadName);
    return units;
}

// Removes "." parts and each ".." with the folder before it; a trailing separator goes, except
// from the root. A ".." after the root or after an empty part stays.
std::u16string NormalizedUnits(const std::u16string& text)
{
    if (text.empty())
        return text;
    std::vector<std::u16string> parts = GPathSplit(text, u'/');
    bool changed = false;
    size_t i = 0;
    while (i < parts.size()) {
        if (i > 0 && parts[i] == kParent && parts[i - 1] != kParent && !parts[i - 1].empty()) {
            parts.erase(parts.begin() + long(i) - 1, parts.begin() + long(i) + 1);
            --i;
            changed = true;
        } else if (parts[i] == kCurrent) {
            parts.erase(parts.begin() + long(i));
            changed = true;
        } else {
            ++i;
        }
    }
    const bool isRoot = parts.size() == 2 && parts[0].empty() && parts[1].empty();
    if (parts.size() >= 2 && parts.back().empty() && !isRoot) {
        parts.pop_back();
        changed = true;
    }
    return changed ? GPathJoin(parts, u'/') : text;
}

// Index of the last "." of a name, -1 when there is none.
long DotOf(const std::u16string& name)
{
    const size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos ? -1 : long(dot);
}

// Inside a POSIX text an empty part names no folder (a//b is a/b), whereas in the HFS form an empty
// part would name the parent folder; so empty parts are dropped.
void DropEmptyMiddleParts(std::vector<std::u16string>& parts)
{
    for (size_t i = 1; i + 1 < parts.size();) {
        if (parts[i].empty())
            parts.erase(parts.begin() + long(i));
        else
            ++i;
    }
}

}  // namespace

GPathName::GPathName() = default;

GPathName::GPathName(const GString& text)
{
    SetPath(text);
}

GPathName::GPathName(const char* text)
{
    SetPath(GString(text));
}

GPathName::GPathName(const GPathName& folder, const GPathName& relative) : PMachOPathNameImp(), text_(folder.text_)
{
    if (!relative.IsRelative())
        throw GSimpleException(kErrPathNotRelative);
    AppendText(relative.text_);
}

GPathName::GPathName(const GPathName& path, int nameStart)
{
    if (nameStart == -1) {
        SetPath(path.text_);
    } else if (nameStart == 1) {
        SetPath(GPathTextOf(UnitsOf(path.text_).substr(0, 1)));
    } else if (nameStart >= 2) {
        // The part before the separator that precedes the component.
        SetPath(GPathTextOf(UnitsOf(path.text_).substr(0, size_t(nameStart) - 1)));
    }
}

GPathName::GPathName(const GPathName& other) : PMachOPathNameImp(other), text_(other.text_)
{
}

GPathName::~GPathName() = default;

GPathName& GPathName::operator=(const GPathName& other)
{
    PMachOPathNameImp::operator=(other);
    text_ = other.text_;
    return *this;
}

const GString& GPathName::GetText() const
{
    return text_;
}

void GPathName::SetText(const GString& text)
{
    text_ = text;
}

const GString& GPathName::GetPath() const
{
    return text_;
}

const GString& GPathName::GetPathString() const
{
    return text_;
}

void GPathName::SetPathText(const GString& text)
{
    text_ = text;
}

// Stored as UTF-16 decoded without normalising, so that later text operations on it (by anyone)
// cannot change a name's form either.
void GPathName::SetPath(const GString& text)
{
    const std::u16string units = CleanUnitsOf(text);
    ResetFileRef();
    text_ = GPathTextOf(NormalizedUnits(units));
}

GString GPathName::Normalize(const GString& text)
{
    return GPathName(text).GetPath();
}

void GPathName::ToPlatform(const GString& in, GString& out) const
{
    ToPOSIX(in, out);
}

void GPathName::FromPlatform(const GString& in, GString& out) const
{
    FromPOSIX(in, out);
}

void GPathName::ToPOSIX(const GString& in, GString& out) const
{
    out = in;
}

void GPathName::FromPOSIX(const GString& in, GString& out) const
{
    out = in;
}

void GPathName::ToWindows(const GString& in, GString& out) const
{
    std::u16string units = UnitsOf(in);
    GPathReplaceAll(units, u'/', u'\\');
    out = GPathTextOf(units);
}

bool GPathName::FromWindows(const GString& in, GString& out) const
{
    std::u16string units = UnitsOf(in);
    if (units.compare(0, kLongPathPrefix.size(), kLongPathPrefix) == 0) {
        const bool unc = units.compare(kLongPathPrefix.size(), kUNCPrefix.size(), kUNCPrefix) == 0;
        units.erase(0, unc ? kUNCPrefixEnd : kLongPathPrefix.size());
    }
    const bool replaced = GPathReplaceAll(units, u'\\', u'/');
    out = GPathTextOf(units);
    return replaced;
}

void GPathName::ToHFS(const GString& in, GString& out) const
{
    const std::u16string units = UnitsOf(in);
    if (units.empty()) {
        out = GString();
        return;
    }
    std::vector<std::u16string> parts = GPathSplit(units, u'/');
    DropEmptyMiddleParts(parts);
    size_t start = 0;
    if (parts[0].empty()) {
        std::u16string volumePath = u"/";
        if (parts.size() >= 3 && parts[1] == kVolumesName) {
            volumePath = kVolumesFolder + parts[2];
            parts.erase(parts.begin() + 1, parts.begin() + 3);
        }
        parts[0] = UnitsOf(PosixPathToVolume(GPathTextOf(volumePath)));
        start = 1;
        if (parts.size() == 1) {  // a volume's root ends with ":"
            parts.emplace_back();
            start = 2;
        }
    } else if (parts.size() > 1 || parts[0] == kParent) {
        parts.insert(parts.begin(), std::u16string());  // a relative HFS path begins with ":"
    }
    if (parts.back() == kParent)
        parts.emplace_back();
    for (size_t i = start; i < parts.size(); ++i) {
        if (parts[i] == kParent)
            parts[i].clear();
        else
            GPathReplaceAll(parts[i], u':', u'/');
    }
    out = GPathTextOf(GPathJoin(parts, u':'));
}

void GPathName::FromHFS(const GString& in, GString& out) const
{
    const std::u16string units = UnitsOf(in);
    if (units.empty()) {
        out = GString();
        return;
    }
    std::vector<std::u16string> parts = GPathSplit(units, u':');
    std::u16string volumePath;
    if (parts[0].empty()) {
        parts.erase(parts.begin());
    } else if (parts.size() > 1) {
        volumePath = UnitsOf(VolumeToPosixPath(GPathTextOf(parts[0])));
        parts.erase(parts.begin());
    }
    if (!parts.empty() && parts.back().empty())
        parts.pop_back();
    for (std::u16string& part : parts) {
        if (part.empty())
            part = kParent;
        else
            GPathReplaceAll(part, u'/', u':');
    }
    std::u16string joined = GPathJoin(parts, u'/');
    if (!volumePath.empty())
        joined = volumePath + (volumePath.back() == u'/' ? u"" : u"/") + joined;
    out = GPathTextOf(joined);
}

bool GPathName::IsEmpty() const
{
    return text_.IsEmpty();
}

void GPathName::Clear()
{
    text_.Clear();
    ResetFileRef();
}

GString GPathName::GetPlatformPath() const
{
    GString out;
    ToPlatformForm(text_, out);
    return out;
}

GString GPathName::GetNativePath() const
{
    GString out;
    ToPlatform(text_, out);
    return out;
}

void GPathName::SetPlatformPath(const GString& text)
{
    GString posix;
    FromPlatformForm(text, posix);
    SetPath(posix);
}

void GPathName::SetNativePath(const GString& text)
{
    GString posix;
    FromPlatform(text, posix);
    SetPath(posix);
}

GString GPathName::GetHFSPath() const
{
    GString out;
    ToHFS(text_, out);
    return out;
}

GPathName& GPathName::Append(const GPathName& relative)
{
    if (!relative.IsRelative())
        throw GSimpleException(kErrPathNotRelative);
    AppendText(relative.text_);
    return *this;
}

void GPathName::AppendText(const GString& text)
{
    const std::u16string tail = CleanUnitsOf(text);
    if (tail.empty())
        return;
    std::u16string units = CleanUnitsOf(text_);
    if (!units.empty() && units.back() != u'/')
        units += u'/';
    SetPath(GPathTextOf(units + tail));
}

GString GPathName::GetName() const
{
    const int start = GetNameStart();
    if (start < 0)
        return GString();
    GString name;
    ToPlatform(GPathTextOf(UnitsOf(text_).substr(size_t(start))), name);
    return name;
}

GString GPathName::GetNameWithoutExtension() const
{
    const GString name = GetName();
    const std::u16string units = UnitsOf(name);
    const long dot = DotOf(units);
    return dot > 0 ? GPathTextOf(units.substr(0, size_t(dot))) : name;
}

GString GPathName::GetExtension() const
{
    const std::u16string units = UnitsOf(GetName());
    const long dot = DotOf(units);
    if (dot <= 0 || size_t(dot) + 1 >= units.size())
        return GString();
    return GPathTextOf(units.substr(size_t(dot) + 1));
}

void GPathName::SetName(const GString& name)
{
    GString posixName;
    FromPlatform(name, posixName);
    ThrowIfNotName(posixName);
    const std::u16string nameUnits = CleanUnitsOf(posixName);
    std::u16string units = CleanUnitsOf(text_);
    const int start = GetNameStart();
    if (start != -1)  // the separator before the name goes too, unless it is the root
        units.erase(size_t(start > 1 ? start - 1 : start));
    if (units.empty()) {
        ResetFileRef();
        text_ = GPathTextOf(nameUnits);
        return;
    }
    if (units.back() != u'/')
        units += u'/';
    SetPath(GPathTextOf(units + nameUnits));
}

void GPathName::SetExtension(const GString& extension)
{
    const std::u16string name = UnitsOf(GetName());
    if (name.empty())
        return;
    const std::u16string suffix = CleanUnitsOf(extension);
    const long dot = DotOf(name);
    std::u16string newName;
    if (dot > 0 && size_t(dot) + 1 == name.size())
        newName = name + suffix;
    else if (dot > 0)
        newName = name.substr(0, size_t(dot)) + u'.' + suffix;
    else
        newName = name + u'.' + suffix;
    SetName(GPathTextOf(newName));
}

void GPathName::ThrowIfNotName(const GString& name)
{
    const std::u16string units = CleanUnitsOf(name);
    const bool oneName = !units.empty() && units != kCurrent && units != kParent &&
                         units.find_first_of(std::u16string(u"/\0", 2)) == std::u16string::npos;
    if (!oneName)
        throw GSimpleException(kErrBadName);
}

GPathName GPathName::GetParent() const
{
    return GPathName(*this, GetNameStart());
}

GPathName GPathName::GetFolder() const
{
    return GetParent();
}

bool GPathName::operator==(const GPathName& other) const
{
    return IsEqual(other);
}

bool GPathName::operator!=(const GPathName& other) const
{
    return !IsEqual(other);
}
