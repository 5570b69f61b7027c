/*
 * Replaces malloc and realloc for the program, counting per thread before forwarding to glibc's
 * internal entry points, which keeps the replacements from calling themselves.
 */
#include "HeapCount.h"

#include <cstdlib>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_realloc(void* memory, size_t size);
}

namespace {
// Plain thread-locals of the program itself: reading them never allocates.
thread_local size_t t_calls = 0;
thread_local size_t t_bytes = 0;
} // namespace

extern "C" void* malloc(size_t size) noexcept
{
    ++t_calls;
    t_bytes += size;
    return __libc_malloc(size);
}

extern "C" void* realloc(void* memory, size_t size) noexcept
{
    ++t_calls;
    // Adds the whole new size, not the growth.
    t_bytes += size;
    return __libc_realloc(memory, size);
}

heapcount::Totals heapcount::totals()
{
    return {t_calls, t_bytes};
}
