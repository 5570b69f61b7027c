#include "platform/HeapPages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>
#define PLEXORA_HEAP_PAGES 1
#endif

namespace HeapPages {
namespace {

#ifdef PLEXORA_HEAP_PAGES
constexpr std::uintptr_t kLargePage = std::uintptr_t(2) << 20;
// The heap grows by at least this much at once, and this much room is made
// at start-up.
constexpr std::size_t kGrowthStep = std::size_t(128) << 20;
// Blocks below this size come from the heap (and so from large pages); the
// allocator would raise its threshold this far by itself after the first
// free of such a block, but a fixed growth step stops it from adjusting.
constexpr int kSeparateMappingFrom = 32 << 20;
// The room is taken in blocks of this size, below the threshold above.
constexpr std::size_t kBlock = std::size_t(16) << 20;
constexpr int kMaxBlocks = 64;     // at most 1 GB of room at once

bool g_advised = false;

bool offeredBySystem()
{
    std::FILE *mode = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "re");
    if (!mode)
        return false;
    char text[128] = {};
    const bool read = std::fgets(text, sizeof text, mode) != nullptr;
    std::fclose(mode);
    // "[never]" is the only choice that refuses a request.
    return read && !std::strstr(text, "[never]");
}

// Marks the whole large pages inside [from, to).
void advise(std::uintptr_t from, std::uintptr_t to)
{
    from = (from + kLargePage - 1) & ~(kLargePage - 1);
    to &= ~(kLargePage - 1);
    if (to > from && madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE) == 0)
        g_advised = true;
}

struct Range {
    std::uintptr_t from, to;
};

// Makes the first `bytes` of the ranges resident, lowest address first (the
// order the allocator hands the room out in), one large page at a time, on a
// thread of its own. The pages' contents are left as they are: a page the
// allocator already uses is not changed, and one it hands back meanwhile is
// skipped by the system.
void touchInBackground(std::vector<Range> ranges, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    constexpr std::uintptr_t kSmallPage = 4096;
    try {
        std::thread([ranges = std::move(ranges), bytes]() mutable {
            for (const Range &r : ranges) {
                for (std::uintptr_t at = r.from & ~(kSmallPage - 1); at < r.to && bytes > 0;) {
                    const std::uintptr_t end = std::min(r.to, (at + kLargePage) & ~(kLargePage - 1));
                    madvise(reinterpret_cast<void *>(at), end - at, MADV_POPULATE_WRITE);
                    bytes -= std::min<std::size_t>(bytes, end - at);
                    at = end;
                }
            }
        }).detach();
    } catch (const std::system_error &) {
        // No thread to spare: the pages are zeroed on first write, as before.
    }
#else
    (void)ranges;
    (void)bytes;
#endif
}
#endif

} // namespace

void adviseLargePages(std::size_t bytesAhead, std::size_t bytesToTouch)
{
#ifdef PLEXORA_HEAP_PAGES
    static const bool offered = offeredBySystem();
    if (!offered)
        return;
    static std::size_t trimThreshold = 0;
    if (!trimThreshold) {
        mallopt(M_MMAP_THRESHOLD, kSeparateMappingFrom);
        mallopt(M_TOP_PAD, int(kGrowthStep));
    }
    const std::size_t room = std::clamp(bytesAhead, kGrowthStep, kBlock * kMaxBlocks);
    // The room stays in the heap once made: the allocator hands memory back
    // to the system only beyond it.
    if (room + kGrowthStep > trimThreshold) {
        trimThreshold = room + kGrowthStep;
        mallopt(M_TRIM_THRESHOLD, int(trimThreshold));
    }
    // Take the room in blocks (from the free space at the top of the heap,
    // which grows as needed), mark them, and give them back: the room is
    // marked and not yet touched. Blocks next to each other are marked as
    // one range, so no large page across their border is left out.
    std::uintptr_t blocks[kMaxBlocks] = {};
    const int count = int((room + kBlock - 1) / kBlock);
    for (int i = 0; i < count; ++i)
        blocks[i] = reinterpret_cast<std::uintptr_t>(std::malloc(kBlock));
    std::sort(blocks, blocks + count);
    constexpr std::uintptr_t kHeaderRoom = 64;   // the allocator's own words between blocks
    std::uintptr_t runFrom = 0, runTo = 0;
    std::vector<Range> ranges;
    for (int i = 0; i < count; ++i) {
        if (!blocks[i])
            continue;
        if (runTo && blocks[i] <= runTo + kHeaderRoom) {
            runTo = blocks[i] + kBlock;
            continue;
        }
        if (runTo) {
            advise(runFrom, runTo);
            ranges.push_back({runFrom, runTo});
        }
        runFrom = blocks[i];
        runTo = blocks[i] + kBlock;
    }
    if (runTo) {
        advise(runFrom, runTo);
        ranges.push_back({runFrom, runTo});
    }
    if (bytesToTouch)
        touchInBackground(std::move(ranges), std::min(bytesToTouch, room));
    for (int i = 0; i < count; ++i)
        std::free(reinterpret_cast<void *>(blocks[i]));
#else
    (void)bytesAhead;
    (void)bytesToTouch;
#endif
}

bool largePagesAdvised()
{
#ifdef PLEXORA_HEAP_PAGES
    return g_advised;
#else
    return false;
#endif
}

} // namespace HeapPages
