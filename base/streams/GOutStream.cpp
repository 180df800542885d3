// The default seek, rewind and flush of an output stream, which do nothing.

#include "GOutStream.h"

int64_t GOutStream::Seek(int64_t)
{
    return 0;
}

void GOutStream::Rewind()
{
}

void GOutStream::Flush()
{
}
