#include "GHashTable.h"

#include <iterator>
#include <new>

namespace {

// Capacities of hash tables: primes that roughly double, after which the last one doubles.
const int32_t kCapacities[] = {7,     13,    23,    41,    67,     89,     127,    173,     263,     307,
                               389,   467,   587,   751,   937,    1091,   1367,   1709,    2131,    2663,
                               3329,  4177,  5471,  8219,  10949,  13691,  16433,  19181,   21911,   27407,
                               32887, 38371, 43853, 87701, 175433, 350843, 701653, 1403309, 2806597, 5613217};

}  // namespace

int32_t GHashCapacity(int32_t n)
{
    for (int32_t capacity : kCapacities) {
        if (capacity >= n)
            return capacity;
    }
    int64_t capacity = kCapacities[std::size(kCapacities) - 1];
    while (capacity < n)
        capacity *= 2;
    // Beyond int32 no table could be allocated anyway.
    if (capacity > INT32_MAX)
        throw std::bad_alloc();
    return int32_t(capacity);
}
