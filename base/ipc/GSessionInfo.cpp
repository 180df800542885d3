#include "GSessionInfo.h"

#include "PUNIXSessionInfo.h"

GSessionInfo* GSessionInfo::GetInstance()
{
    static PUNIXSessionInfo instance;
    return &instance;
}
