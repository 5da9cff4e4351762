#pragma once

#include <cstddef>

namespace tovrelin::platform {

// The process's memory allocator. Each thread that allocates gets a pool of
// its own, and by default a block freed in a pool stays there: the
// allocator raises its own threshold for giving blocks pages of their own to
// the largest block ever freed, so after a long job every blocking thread
// that ran one kept a working set the size of the job's audio.

// Gives every block of at least `min_bytes` pages of its own, handed back to
// the system as soon as it is freed, and stops the allocator from raising
// that threshold. Call once at start-up, before other threads allocate.
void map_large_blocks_apart(std::size_t min_bytes);

// Hands what the pools hold free back to the system. Any thread; it walks
// the pools under their locks, so call it after a long job, not on a hot
// path.
void release_free_memory();

}
