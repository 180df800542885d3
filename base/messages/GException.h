#pragma once

#include <cstdint>
#include <exception>

// Base of the library's exceptions: a code that is also the id of its message.
// (Contexts and message texts are added by the messages layer.)
class GException : public std::exception {
public:
    explicit GException(int32_t code) : code_(code) {}
    int32_t GetCode() const { return code_; }
    const char* what() const noexcept override { return "GException"; }

private:
    int32_t code_;
};

// An exception that carries only its code.
class GSimpleException : public GException {
public:
    explicit GSimpleException(int32_t code) : GException(code) {}
};
