#include "network/core/GNException.h"

GNException::GNException(int32_t code) : GException(code), message_(code)
{
}

GNException::GNException(int32_t code, const GString& first, const GString& second) : GException(code), message_(code)
{
    message_.AddArgument(first);
    message_.AddArgument(second);
}

GNException::GNException(const GNException& other) : GException(other), message_(other.message_)
{
}

GNException::~GNException() = default;

GLocalizedText GNException::GetMessage() const
{
    return message_;
}
