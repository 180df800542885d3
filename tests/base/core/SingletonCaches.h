#pragma once

#include <cstddef>
#include <vector>

#include "base/core/GPoolAllocator.h"

namespace singleton_caches {

// Empties the process-wide allocator's caches and free pages, then caches `blocks` medium blocks
// and leaves at least one wholly free 64-byte page.
inline void Seed(size_t blocks)
{
    GPoolAllocator* allocator = GPoolAllocator::GetInstance();
    allocator->Compact(-1);
    std::vector<void*> taken;
    for (size_t i = 0; i < blocks; ++i)
        taken.push_back(allocator->Allocate(1000));
    for (void* block : taken)
        allocator->Free(block, 1000);
    taken.clear();
    for (size_t i = 0; i < GPoolAllocator::kPageSize / 64; ++i)
        taken.push_back(allocator->Allocate(64));
    for (void* cell : taken)
        allocator->Free(cell, 64);
}

inline size_t CachedBlocks()
{
    return GPoolAllocator::GetInstance()->CachedBlockCount();
}

inline size_t Pages64()
{
    return GPoolAllocator::GetInstance()->PageCount(64);
}

}  // namespace singleton_caches
