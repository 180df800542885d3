// Implements the remote-path functions of file-transfer connections and the full path of a listing
// entry: byte-based, "/" the only separator.
#include "network/transfer/GNFtpConnectionImp.h"

namespace {

const GBuffer kSlash("/");
const GBuffer kDot(".");
const GBuffer kDotDot("..");

bool EndsWithSlash(const GBuffer& text)
{
    return !text.IsEmpty() && text.GetBytes()[text.GetLength() - 1] == '/';
}

bool StartsWith(const GBuffer& text, const GBuffer& prefix)
{
    return text.GetLength() >= prefix.GetLength() &&
           (prefix.IsEmpty() || text.Substring(0, prefix.GetLength()) == prefix);
}

// True when `base` names the path itself or one of its folders, comparing whole components, so
// that /a/b is no folder of /a/bc.
bool IsWithin(const GBuffer& path, const GBuffer& base)
{
    if (!StartsWith(path, base))
        return false;
    return base.IsEmpty() || EndsWithSlash(base) || path.GetLength() == base.GetLength() ||
           path.GetBytes()[base.GetLength()] == '/';
}

}  // namespace

GBuffer GNFtpItem::GetPath() const
{
    return GNRemotePath::Join(folder, name);
}

namespace GNRemotePath {

GBuffer GetParent(const GBuffer& path, bool keepTrailingSlash)
{
    int32_t end = path.GetLength() - 1;
    if (EndsWithSlash(path))
        --end;
    const int32_t slash = end >= 0 ? path.FindLast('/', end) : -1;
    if (slash < 0)
        return GBuffer();
    if (slash == 0)
        return kSlash;
    return path.Substring(0, keepTrailingSlash ? slash + 1 : slash);
}

GBuffer GetName(const GBuffer& path)
{
    const int32_t slash = path.IsEmpty() ? -1 : path.FindLast('/', path.GetLength() - 1);
    return slash < 0 ? path : path.Substring(slash + 1);
}

GBuffer Join(const GBuffer& base, const GBuffer& path)
{
    if (base.IsEmpty())
        return path;
    if (path.IsEmpty())
        return base;
    if (path.GetBytes()[0] == '/')
        return path;
    if (EndsWithSlash(base))
        return base + path;
    return base + kSlash + path;
}

GBuffer Resolve(const GBuffer& path, const GBuffer& base)
{
    GBuffer joined = Join(base, path);
    Normalize(joined);
    return joined;
}

void Normalize(GBuffer& path)
{
    GTable<GBuffer> pieces;
    int32_t start = 0;
    while (start <= path.GetLength()) {
        int32_t slash = path.Find('/', start);
        if (slash < 0)
            slash = path.GetLength();
        const GBuffer piece = path.Substring(start, slash - start);
        if (piece == kDotDot) {
            if (!pieces.IsEmpty())
                pieces.RemoveAt(pieces.Count() - 1);
        } else if (!piece.IsEmpty() && piece != kDot) {
            pieces.Append(piece);
        }
        start = slash + 1;
    }
    GBuffer result;
    for (const GBuffer& piece : pieces) {
        result.Append(kSlash);
        result.Append(piece);
    }
    path = result.IsEmpty() ? kSlash : result;
}

GBuffer MakeRelative(const GBuffer& path, const GBuffer& base)
{
    if (path.IsEmpty() || path.GetBytes()[0] != '/')
        return path;
    GBuffer normalized = path;
    Normalize(normalized);
    GBuffer folder = base;
    GBuffer prefix;
    while (!IsWithin(normalized, folder)) {
        folder = GetParent(folder, false);
        prefix.Append("../");
    }
    GBuffer rest = normalized.Substring(folder.GetLength());
    if (EndsWithSlash(rest))
        rest.SetLength(rest.GetLength() - 1);
    if (!rest.IsEmpty() && rest.GetBytes()[0] == '/')
        rest.Remove(0, 1);
    return prefix + rest;
}

}  // namespace GNRemotePath
