#pragma once

// Autorelease pools of the platform's object layer. Nothing here autoreleases objects, so a pool
// only marks a nesting level of the calling thread.

struct NSAutoreleasePool;

NSAutoreleasePool* NSAutoreleasePoolCreate();          // alloc and init
void NSAutoreleasePoolDrain(NSAutoreleasePool* pool);  // ends the pool and any opened inside it

// Test seam: pools of the calling thread that are open now.
int NSAutoreleasePoolCompatDepth();
