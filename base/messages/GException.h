// Declares the library's exception classes. Each carries a code that is also the id of its
// message, and the text of what the thread was doing when the exception was made.

#pragma once

#include <cstdint>
#include <new>

#include "GErrorCodes.h"
#include "GLocalizedText.h"
#include "base/text/GString.h"

// Base of the library's exceptions: a code that is also the string id of its message, and the
// text of the innermost exception context of the thread that made it.
class GException {
public:
    explicit GException(int32_t code);
    // Copies the code; the context is the copying thread's at the moment of the copy.
    GException(const GException& other);
    GException& operator=(const GException&) = delete;
    virtual ~GException();

    virtual GLocalizedText GetMessage() const;      // the code's message
    virtual GLocalizedText GetFullMessage() const;  // context, ": ", message (the message alone without context)
    virtual int32_t GetCode() const;

    GString GetMessageText() const;  // GetMessage in the current language
    GString GetFullText() const;     // GetFullMessage in the current language

private:
    void CaptureContext();

    int32_t code_;
    GLocalizedText context_;
};

// The plain exception with a code only, which most of the library throws.
class GSimpleException : public GException {
public:
    explicit GSimpleException(int32_t code) : GException(code) {}
};

// An exception whose message is its own text, never the code's table text.
class GCustomException : public GException {
public:
    GCustomException(int32_t code, const GString& text);
    GCustomException(const GCustomException& other);
    ~GCustomException() override;

    GLocalizedText GetMessage() const override;

private:
    GString* text_;  // owned, with storage of its own
};

// A cancelled action (code kErrCanceled).
class GAbortException : public GException {
public:
    GAbortException();
};

// Out of memory (code kErrOutOfMemory); never carries a context. Catchable as std::bad_alloc too.
class GMemoryException : public GException, public std::bad_alloc {
public:
    GMemoryException();
};

// True while the calling thread renders its context for a new exception: an allocation that fails
// then is given up at once (the low-memory handling is not for it).
bool GIsCapturingExceptionContext();
