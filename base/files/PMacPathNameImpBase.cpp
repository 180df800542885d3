// Implements the cached file reference of a path and the scope that holds it. Copies never share
// the cache.

#include "PMacPathNameImpBase.h"

#include "base/text/GString.h"
#include "PMachOPathNameImp.h"

PMacPathNameImpBase::~PMacPathNameImpBase() = default;

PMacPathNameImpBase::PMacPathNameImpBase(const PMacPathNameImpBase&)
{
}

PMacPathNameImpBase& PMacPathNameImpBase::operator=(const PMacPathNameImpBase&)
{
    ResetFileRef();
    return *this;
}

void PMacPathNameImpBase::ResetFileRef() const
{
    cachedRef_.reset();
}

FSRef* PMacPathNameImpBase::TryGetFileRef(int16_t& result) const
{
    if (nesting_ > 0 && cachedRef_) {
        result = 0;
        return cachedRef_.get();
    }
    ResetFileRef();
    auto ref = std::make_unique<FSRef>();
    result = PMachOPathNameImp::PosixPathToFileRef(GetText(), *ref);
    if (result != 0)
        return nullptr;
    cachedRef_ = std::move(ref);
    return cachedRef_.get();
}

void PMacPathNameImpBase::SetFileRef(const FSRef& ref, bool force)
{
    if (nesting_ <= 0 || force) {
        GString text;
        if (PMachOPathNameImp::FileRefToPosixPath(&ref, text) != 0)
            text = GString();
        SetText(text);
    }
    if (nesting_ > 0)
        cachedRef_ = std::make_unique<FSRef>(ref);
}

PMacFileRefScope::PMacFileRefScope(const PMacPathNameImpBase& path) : path_(path)
{
    if (path_.nesting_ <= 0)
        path_.ResetFileRef();
    ++path_.nesting_;
}

PMacFileRefScope::~PMacFileRefScope()
{
    --path_.nesting_;
}
