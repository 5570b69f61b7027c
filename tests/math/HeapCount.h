#pragma once
// What this thread has asked the C allocator for: every malloc and realloc,
// and so every operator new and every Qt container's buffer. The test program
// defines malloc and realloc itself (passing them on to the C library), and
// the libraries it loads call those.
#include <cstddef>

namespace heapcount {

struct Totals {
    size_t calls = 0;
    size_t bytes = 0;
};

Totals totals();

} // namespace heapcount
