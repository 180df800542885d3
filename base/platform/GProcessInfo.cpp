// Implements the process information slot and the default answer for the largest value.

#include "GProcessInfo.h"

#include <atomic>
#include <limits>

#include "base/core/GReplaceOwned.h"

namespace {
std::atomic<GProcessInfo*> instance{nullptr};
}

int32_t GProcessInfo::GetMaxValue() const
{
    return std::numeric_limits<int32_t>::max();
}

GProcessInfo* GProcessInfo::GetInstance()
{
    return instance.load(std::memory_order_acquire);
}

void GProcessInfo::SetInstance(GProcessInfo* info)
{
    GReplaceOwned(instance, info);
}
