#pragma once

#include <cstdint>

#include "GSignal.h"

// Gives the pool allocator's cached memory back a little at a time, on every user-message tick.
class GAllocatorIdler : public GReceiver<GEmptyMessage> {
public:
    static GAllocatorIdler* GetInstance();
    static void SetInstance(GAllocatorIdler* idler);  // deletes the one installed before

    GAllocatorIdler();  // listens to the user-message tick

    void Receive(uint32_t id, const GEmptyMessage& message) override;
};
