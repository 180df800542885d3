#pragma once

#include <cstdint>

#include "base/messages/GException.h"
#include "base/messages/GLocalizedText.h"

// The network kit's exception: a network message id (or an e-mail error id) with up to two
// text arguments for the message's "%1" and "%2".
class GNException : public GException {
public:
    explicit GNException(int32_t code);
    // Both texts are always added, an empty second text giving an empty "%2".
    GNException(int32_t code, const GString& first, const GString& second);
    GNException(const GNException& other);
    ~GNException() override;

    GLocalizedText GetMessage() const override;

private:
    GLocalizedText message_;
};
