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
