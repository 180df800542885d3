// Implements the allocator idler: the process-wide instance, and one small compaction of the pool
// allocator on each user-message tick.

#include "GAllocatorIdler.h"

#include "GPoolAllocator.h"
#include "GReplaceOwned.h"

namespace {

GAllocatorIdler* instance = nullptr;

}  // namespace

GAllocatorIdler* GAllocatorIdler::GetInstance()
{
    return instance;
}

void GAllocatorIdler::SetInstance(GAllocatorIdler* idler)
{
    GReplaceOwned(instance, idler);
}

GAllocatorIdler::GAllocatorIdler()
{
    Listen(kUserMessageTick);
}

void GAllocatorIdler::Receive(uint32_t, const GEmptyMessage&)
{
    GPoolAllocator::GetInstance()->CompactIdle();
}
