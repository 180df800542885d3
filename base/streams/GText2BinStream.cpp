// Implements the text writer: a byte-order mark for the Unicode encoding, texts converted into
// the writer's encoding, quoted values and the platform's line end.

#include "GText2BinStream.h"

#include "base/platform/GPlatformAnswers.h"
#include "base/text/GString.h"
#include "base/text/GTextUtilities.h"
#include "base/text/GUnicodeEncoding.h"

namespace {

// The Unicode encoding's mark in the host's byte order (GGetByteOrder: 0 little-endian).
GBuffer UTF16MarkForHost()
{
    static const unsigned char kLittleEndian[] = {0xFF, 0xFE};
    static const unsigned char kBigEndian[] = {0xFE, 0xFF};
    return GBuffer(GGetByteOrder() == 0 ? kLittleEndian : kBigEndian, 2);
}

bool IsUnicodeEncoding(const GEncoding* encoding)
{
    const GUnicodeEncoding* unicode = GUnicodeEncoding::GetInstance();
    return unicode != nullptr && encoding->GetName() == unicode->GetName();
}

}  // namespace

GText2BinStream::GText2BinStream(GOutStream& inner, GEncoding* encoding)
    : inner_(&inner), lineEndHasCR_(GLineEndHasCR()), lineEndHasLF_(GLineEndHasLF())
{
    SetEncoding(encoding);
}

// The stream is owned from the first statement on, so it is still closed and deleted when the
// byte-order mark cannot be written.
GText2BinStream::GText2BinStream(GOutStream* inner, GEncoding* encoding)
    : inner_(inner), ownedInner_(inner), lineEndHasCR_(GLineEndHasCR()), lineEndHasLF_(GLineEndHasLF())
{
    SetEncoding(encoding);
}

GText2BinStream::~GText2BinStream() = default;

void GText2BinStream::SetEncoding(GEncoding* encoding)
{
    encoding_ = encoding;
    if (IsUnicodeEncoding(encoding))
        inner_->Write(UTF16MarkForHost());
    GString("\r").ConvertTo(cr_, encoding);
    GString("\n").ConvertTo(lf_, encoding);
}

int32_t GText2BinStream::Write(const GBuffer& bytes)
{
    return inner_->Write(bytes);
}

int32_t GText2BinStream::Write(const GString& text)
{
    GBuffer bytes;
    text.ConvertTo(bytes, encoding_);
    return inner_->Write(bytes);
}

int32_t GText2BinStream::WriteQuoted(const GString& text)
{
    GString quoted(text);
    GQuoteString(quoted);
    return Write(quoted);
}

void GText2BinStream::WriteLineEnd()
{
    if (lineEndHasCR_)
        inner_->Write(cr_);
    if (lineEndHasLF_)
        inner_->Write(lf_);
}
