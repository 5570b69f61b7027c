/*
 * Checks that HeapPages::adviseLargePages leaves free room at the top of the glibc heap, that
 * blocks cut from it lie in a mapping marked for huge pages, and that touching the room ahead
 * brings it into memory without changing data written there. The answers come from the kernel: one
 * helper parses /proc/self/smaps for a mapping's flags, another asks mincore which pages are
 * resident. Both tests act on the one heap of the process.
 */
#include "platform/HeapPages.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>

#include <QElapsedTimer>
#include <QThread>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

bool largePagesOffered()
{
    QFile mode(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    if (!mode.open(QIODevice::ReadOnly))
        return false;
    // The kernel lists every mode here and brackets the chosen one, as in "always [madvise]
    // never", so only a bracketed never rules huge pages out.
    return !mode.readAll().contains("[never]");
}

// The "VmFlags" line of the mapping holding the address, empty when none does.
QString flagsOfMappingAt(std::uintptr_t at)
{
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    bool inside = false;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        const int colon = line.indexOf(':');
        // A mapping's header looks like "7f00-7f80 rw-p 00000000 08:01": a dash before the first
        // space, and a colon only after it. A field line such as "VmFlags: rd wr" has its colon
        // first and is not taken for a header.
        if (dash > 0 && space > dash && (colon < 0 || colon > space)) {
            bool okFrom = false, okTo = false;
            const auto from = std::uintptr_t(line.left(dash).toULongLong(&okFrom, 16));
            const auto to = std::uintptr_t(line.mid(dash + 1, space - dash - 1).toULongLong(&okTo, 16));
            // The end of a range is exclusive. Each header sets this anew, which ties the field
            // lines below it to their own mapping.
            inside = okFrom && okTo && at >= from && at < to;
            continue;
        }
        if (inside && line.startsWith("VmFlags:"))
            return QString::fromLatin1(line.mid(8)).trimmed();
    }
    return {};
}

#if defined(__linux__) && defined(__GLIBC__)
// Whether every page of [at, at + size) is in memory.
bool resident(const void *at, std::size_t size)
{
    const auto pageSize = std::uintptr_t(sysconf(_SC_PAGESIZE));
    // mincore takes only a page-aligned start. With 4096-byte pages, 0x2000 bytes at 0x1010 become
    // the range 0x1000 to 0x3010, which needs three entries.
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(at) & ~(pageSize - 1);
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(at) + size;
    std::vector<unsigned char> pages((to - from + pageSize - 1) / pageSize);
    if (mincore(reinterpret_cast<void *>(from), to - from, pages.data()) != 0)
        return false;
    for (const unsigned char page : pages)
        if (!(page & 1))
            return false;
    return true;
}
#endif

} // namespace

TEST(HeapPages, TheHeapIsMarkedForLargePagesWithTheRoomAskedForAhead)
{
#if defined(__linux__) && defined(__GLIBC__)
    if (!largePagesOffered())
        GTEST_SKIP() << "this system offers no transparent huge pages";
    constexpr std::size_t kAhead = std::size_t(200) << 20;
    HeapPages::adviseLargePages(kAhead);
    EXPECT_TRUE(HeapPages::largePagesAdvised());
    // The room asked for lies free at the top of the heap.
    EXPECT_GE(mallinfo2().keepcost, kAhead);

    // The next large block comes from the room, marked for large pages:
    // after the first call, and after a later one asking for more.
    const auto takenFromMarkedRoom = [] {
        constexpr std::size_t kSize = std::size_t(8) << 20;
        void *block = std::malloc(kSize);
        if (!block)
            return false;
        // The flags are read from the middle of the block, 4 MiB in, and before it is freed. An
        // unknown mapping gives an empty text, which holds no "hg".
        const QStringList flags = flagsOfMappingAt(reinterpret_cast<std::uintptr_t>(block) + kSize / 2).split(QLatin1Char(' '));
        std::free(block);
        return flags.contains(QStringLiteral("hg"));
    };
    EXPECT_TRUE(takenFromMarkedRoom());
    HeapPages::adviseLargePages(2 * kAhead);
    EXPECT_GE(mallinfo2().keepcost, 2 * kAhead);
    EXPECT_TRUE(takenFromMarkedRoom());
#else
    GTEST_SKIP() << "large heap pages are asked for on Linux with glibc only";
#endif
}

TEST(HeapPages, TheRoomToBeTouchedBecomesResidentAndWhatIsWrittenMeanwhileStays)
{
#if defined(__linux__) && defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
    if (!largePagesOffered())
        GTEST_SKIP() << "this system offers no transparent huge pages";
    constexpr std::size_t kAhead = std::size_t(160) << 20;
    constexpr std::size_t kBlock = std::size_t(8) << 20;
    HeapPages::adviseLargePages(kAhead, kAhead / 2);
    // The next blocks come from the room: the first is written at once,
    // while the room is being touched; the second is never written.
    auto *written = static_cast<unsigned char *>(std::malloc(kBlock));
    auto *untouched = static_cast<unsigned char *>(std::malloc(kBlock));
    ASSERT_TRUE(written && untouched);
    std::memset(written, 0x5a, kBlock);
    QElapsedTimer waited;
    waited.start();
    // The room may still be being touched after the call has returned, so this polls for up to ten
    // seconds. The check after the loop tells success from a timeout.
    while (!resident(untouched, kBlock) && waited.elapsed() < 10000)
        QThread::msleep(5);
    EXPECT_TRUE(resident(untouched, kBlock));
    bool kept = true;
    for (std::size_t i = 0; i < kBlock && kept; ++i)
        kept = written[i] == 0x5a;
    EXPECT_TRUE(kept) << "a byte written into the room changed while the room was touched";
    std::free(untouched);
    std::free(written);
#else
    GTEST_SKIP() << "the room is touched ahead on Linux with glibc only";
#endif
}
