#pragma once

// Large maps are tens of thousands of small objects. On 4 KB pages the first
// write into each fresh page of the heap costs a page fault, and a walk over
// the objects misses the address translation cache page after page. The
// heap is therefore kept on the system's large pages where it offers them
// (transparent huge pages on request): room is made ahead of large builds
// and marked for large pages, the heap grows in large steps, and the room
// is not handed back at each free.

#include <cstddef>

namespace HeapPages {

// Makes room for at least `bytesAhead` bytes (and no less than one growth
// step) in the heap, marked for large pages and not yet touched: the next
// blocks are taken from it. Called once at start-up, and before building a
// large structure with about the size it will take. Does nothing where the
// system or allocator offers no such pages.
//
// The system zeroes each fresh page on its first write, a large page at a
// time; for a build that fills much of the room, that is a good part of its
// time. The first `bytesToTouch` bytes of the room (about what the build
// will write) are therefore made resident ahead of it on a thread of its
// own, without changing their contents.
void adviseLargePages(std::size_t bytesAhead = 0, std::size_t bytesToTouch = 0);

// Whether the heap has been marked (false where not offered).
bool largePagesAdvised();

} // namespace HeapPages
