// Declares the platform state behind a path, its cached file reference, and the scope that keeps
// that reference for the length of an operation.

#pragma once

#include <cstdint>
#include <memory>

#include "compat/macos/FileRefCompat.h"
#include "base/core/GNonCopyable.h"

class GString;

// The platform state of a path: its cached file reference and how many operations now hold it.
// Copies never share the cache; a path is used by one thread at a time.
class PMacPathNameImpBase {
public:
    virtual ~PMacPathNameImpBase();

    virtual const GString& GetText() const = 0;
    virtual void SetText(const GString& text) = 0;  // stores the text as it is

    void ResetFileRef() const;
    // The reference of the item the path names, or null with the platform's result code. Outside a
    // hold it is looked up anew on every call; inside one the first lookup is kept.
    FSRef* TryGetFileRef(int16_t& result) const;
    // The same; a failure is thrown as the library's exception for the code (-43 gives kErrNotFound).
    FSRef* GetFileRef() const;
    // Outside a hold, or when forced, the text becomes the reference's path (empty when it has
    // none); inside a hold the reference becomes the cached one.
    void SetFileRef(const FSRef& ref, bool force);

protected:
    PMacPathNameImpBase() = default;
    PMacPathNameImpBase(const PMacPathNameImpBase& other);             // neither count nor cache
    PMacPathNameImpBase& operator=(const PMacPathNameImpBase& other);  // drops the cache, keeps the count

private:
    friend class PMacFileRefScope;

    mutable int32_t nesting_ = 0;
    mutable std::unique_ptr<FSRef> cachedRef_;
};

// Holds a path's file reference for the block, so that the platform calls made on the path inside
// it look the item up once. Scopes nest; the first one drops a reference left from before.
class PMacFileRefScope : private GNonCopyable {
public:
    explicit PMacFileRefScope(const PMacPathNameImpBase& path);
    ~PMacFileRefScope();

private:
    const PMacPathNameImpBase& path_;
};
