#include "platform/allocator.h"

#include <malloc.h>

namespace tovrelin::platform {

void map_large_blocks_apart(std::size_t min_bytes)
{
    // Setting the threshold by hand also ends glibc's dynamic raising of it
    // (and of the trim threshold that follows it).
    // NOLINTNEXTLINE(concurrency-mt-unsafe): called once at start-up, before other threads run (see allocator.h)
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(min_bytes));
}

void release_free_memory()
{
    malloc_trim(0);
}

}
