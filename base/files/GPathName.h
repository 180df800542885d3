#pragma once

#include "base/text/GString.h"
#include "PMachOPathNameImp.h"

// A path value in POSIX form ("/" separated), normalised whenever it is set, with name, extension
// and parent operations and the HFS and Windows forms. Copies share nothing but the text.
class GPathName : public PMachOPathNameImp {
public:
    GPathName();
    explicit GPathName(const GString& text);
    explicit GPathName(const char* text);  // ASCII
    // The folder with the relative path appended; kErrPathNotRelative when `relative` is not relative.
    GPathName(const GPathName& folder, const GPathName& relative);
    // The part of `path` before the component that begins at `nameStart` (see GetNameStart).
    GPathName(const GPathName& path, int nameStart);
    GPathName(const GPathName& other);
    ~GPathName() override;
    GPathName& operator=(const GPathName& other);  // the text; the receiver's cache is dropped

    const GString& GetText() const override;
    void SetText(const GString& text) override;

    const GString& GetPath() const;
    const GString& GetPathString() const;
    void SetPathText(const GString& text);  // as it is: no normalisation, the cache kept
    // Drops the cache and stores the normal form; kErrBadName for a text whose bytes do not decode in
    // its encoding (the path is then unchanged).
    void SetPath(const GString& text);
    static GString Normalize(const GString& text);

    // Platform and POSIX forms are the same text here.
    void ToPlatform(const GString& in, GString& out) const;
    void FromPlatform(const GString& in, GString& out) const;
    void ToPOSIX(const GString& in, GString& out) const;
    void FromPOSIX(const GString& in, GString& out) const;
    void ToWindows(const GString& in, GString& out) const;
    bool FromWindows(const GString& in, GString& out) const;  // whether a "\" was replaced
    // Volume name first, ":" separated; a relative path begins with ":". kErrInvalidFSRef when a mounted
    // volume's name or mount point cannot be read.
    void ToHFS(const GString& in, GString& out) const;
    void FromHFS(const GString& in, GString& out) const;

    bool IsEmpty() const;
    void Clear();
    GString GetPlatformPath() const;
    GString GetNativePath() const;
    void SetPlatformPath(const GString& text);
    void SetNativePath(const GString& text);
    GString GetHFSPath() const;

    GPathName& Append(const GPathName& relative);  // kErrPathNotRelative (path unchanged) when it is not relative
    void AppendText(const GString& text);

    GString GetName() const;  // empty when the path has no last component
    GString GetNameWithoutExtension() const;
    GString GetExtension() const;  // without the dot; empty for a leading or trailing dot
    // Replaces the last component; kErrBadName (path unchanged) unless `name` is one name (ThrowIfNotName).
    void SetName(const GString& name);
    // Replaces or adds the extension of the last component; nothing for a path without one.
    void SetExtension(const GString& extension);
    // kErrBadName unless the text is one name: not empty, not "." or "..", without "/".
    static void ThrowIfNotName(const GString& name);

    GPathName GetParent() const;
    GPathName GetFolder() const;

    bool operator==(const GPathName& other) const;  // ignoring case
    bool operator!=(const GPathName& other) const;

private:
    GString text_;
};
