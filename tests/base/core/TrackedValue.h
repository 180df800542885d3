#pragma once

#include <cstdint>
#include <vector>

// A container element that records its copies and destructions, to check ownership and order.
struct TrackedValue {
    static inline int live = 0;
    static inline std::vector<int> destroyed;

    int value = 0;

    explicit TrackedValue(int v = 0) : value(v) { ++live; }
    TrackedValue(const TrackedValue& other) : value(other.value) { ++live; }
    TrackedValue& operator=(const TrackedValue& other) = default;
    ~TrackedValue()
    {
        --live;
        destroyed.push_back(value);
    }
    bool operator==(const TrackedValue& other) const { return value == other.value; }

    static void Reset()
    {
        live = 0;
        destroyed.clear();
    }
};
