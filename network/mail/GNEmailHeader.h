#pragma once

#include "base/core/GBuffer.h"
#include "base/text/GString.h"

// Header encoding of e-mail texts (RFC 2047 B encoding of UTF-8, RFC 4648 Base64).

// Bytes of UTF-8 text that one encoded word carries, so that a word stays within 64 characters
// and a header line holding one within the 76 that RFC 2047 allows.
constexpr int32_t kGNEncodedWordBytes = 39;

// The Base64 form of the text's UTF-8 bytes; as encoded words "=?UTF-8?B?...?=" when asked. Long
// texts become several words, each ending on a whole character, joined by CR LF and a blank (a
// folded header line). An empty text gives an empty result.
GBuffer GNEncodeHeaderText(const GString& text, bool asEncodedWord);

// Replaces a buffer of 1, 2 or 3 bytes by its 4 Base64 characters; other lengths stay unchanged.
void GNBase64EncodeQuantum(GBuffer& quantum);
