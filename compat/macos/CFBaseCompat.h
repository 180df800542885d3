#pragma once

#include <atomic>
#include <cstdint>

// Base types of the platform's object layer, as the library uses them.

typedef long CFIndex;
typedef uint16_t UniChar;

struct CFRange {
    CFIndex location;
    CFIndex length;
};

inline CFRange CFRangeMake(CFIndex location, CFIndex length)
{
    return CFRange{location, length};
}

// Every object of the layer: made with one reference, deleted by the CFRelease that drops the last.
struct CFObject {
    virtual ~CFObject() = default;
    mutable std::atomic<int32_t> retainCount{1};
};
typedef const CFObject* CFTypeRef;

void CFRelease(CFTypeRef object);

// Allocators are markers only: the default one (null), and the one that frees nothing.
struct CFAllocator;
typedef const CFAllocator* CFAllocatorRef;
constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;
extern const CFAllocatorRef kCFAllocatorNull;
