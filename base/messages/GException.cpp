// Implements the exception classes and the capture of the thread's context when an exception is
// made. Running out of memory while capturing leaves the context empty rather than failing.

#include "GException.h"

#include <memory>

#include "GExceptionContext.h"

namespace {

// Set while this thread captures a context. Thread-local, unlike a new-handler, so that capturing
// never changes what another thread's failed allocation does.
thread_local bool capturingContext = false;

class CaptureFlag {
public:
    CaptureFlag() { capturingContext = true; }
    ~CaptureFlag() { capturingContext = false; }
};

}  // namespace

bool GIsCapturingExceptionContext()
{
    return capturingContext;
}

GException::GException(int32_t code) : code_(code)
{
    CaptureContext();
}

GException::GException(const GException& other) : code_(other.code_)
{
    CaptureContext();
}

GException::~GException() = default;

// The message is rendered completely before it replaces the empty context (assignment copies
// first, then swaps), so running out of memory leaves the context empty. An exception made while
// capturing (the map's mutex failing) captures nothing of its own and leaves this constructor.
// A GMemoryException never captures, not even when copied.
void GException::CaptureContext()
{
    if (code_ == kErrOutOfMemory || capturingContext)
        return;
    CaptureFlag flag;
    try {
        context_ = GExceptionContext::CaptureCurrent();
    } catch (const std::bad_alloc&) {
    }
}

GLocalizedText GException::GetMessage() const
{
    return GLocalizedText(code_);
}

GLocalizedText GException::GetFullMessage() const
{
    if (context_.IsEmpty())
        return GetMessage();
    GLocalizedText full(context_);
    full.Append(GLocalizedText(GString(": ")));
    full.Append(GetMessage());
    return full;
}

int32_t GException::GetCode() const
{
    return code_;
}

GString GException::GetMessageText() const
{
    return GetMessage().GetText();
}

GString GException::GetFullText() const
{
    return GetFullMessage().GetText();
}

namespace {

// A copy that owns its bytes: the caller's text may only borrow storage that dies before the exception.
GString* NewOwnedCopy(const GString& text)
{
    std::unique_ptr<GString> copy(new GString(text));
    copy->GetBuffer().GetData();
    return copy.release();
}

}  // namespace

GCustomException::GCustomException(int32_t code, const GString& text) : GException(code), text_(NewOwnedCopy(text))
{
}

GCustomException::GCustomException(const GCustomException& other) : GException(other), text_(NewOwnedCopy(*other.text_))
{
}

GCustomException::~GCustomException()
{
    delete text_;
    text_ = nullptr;
}

GLocalizedText GCustomException::GetMessage() const
{
    return GLocalizedText(*text_);
}

GAbortException::GAbortException() : GException(kErrCanceled)
{
}

GMemoryException::GMemoryException() : GException(kErrOutOfMemory)
{
}
