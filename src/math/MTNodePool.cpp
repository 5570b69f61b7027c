#include "math/MTNodePool.h"

#include <algorithm>
#include <cstring>

namespace {

// Blocks of the standard size given back on this thread, kept for the next
// chain that needs one, chained through their first bytes. A formula typeset
// again (as every edit does) takes its blocks from here instead of asking
// the allocator, which for a long formula would map fresh pages of memory
// one by one: that costs more than the typesetting itself, and more per
// character the longer the formula, as the allocator keeps less of what it
// got back. So up to three times the largest chain of late is kept (the
// tree of a formula is its largest chain; its parse and finalized copy take
// less), never fewer than a formula of a few hundred characters takes and
// never more than 64 MiB; what a large formula left goes as smaller ones
// follow. Plain values, so
// that a chain that goes while the thread ends (after the keeper below)
// still finds them; -1 then: none kept.
constexpr long long kKeptBlocksAtLeast = 64;
constexpr long long kChainsKept = 3;
constexpr long long kKeptBlocksAtMost = 16384;
thread_local std::byte* t_spareBlocks = nullptr;
thread_local long long t_spareCount = 0;
// The most blocks a chain of this thread took lately: the largest chain,
// less a 64th for every chain ended since.
thread_local long long t_largestChain = 0;
thread_local size_t t_blocksFromAllocator = 0;

struct SpareBlocksKeeper {
    SpareBlocksKeeper() = default;
    SpareBlocksKeeper(const SpareBlocksKeeper&) = delete;
    SpareBlocksKeeper& operator=(const SpareBlocksKeeper&) = delete;
    ~SpareBlocksKeeper()
    {
        while (t_spareBlocks) {
            std::byte* next = nullptr;
            std::memcpy(&next, t_spareBlocks, sizeof next);
            ::operator delete(t_spareBlocks);
            t_spareBlocks = next;
        }
        t_spareCount = -1;
    }
};
thread_local SpareBlocksKeeper t_spareBlocksKeeper;

long long keptBlocksAtMost()
{
    return std::clamp(kChainsKept * t_largestChain, kKeptBlocksAtLeast, kKeptBlocksAtMost);
}

// The kept block given back last; there must be one.
std::byte* takeSpareBlock()
{
    std::byte* block = t_spareBlocks;
    std::memcpy(&t_spareBlocks, block, sizeof t_spareBlocks);
    --t_spareCount;
    return block;
}

std::byte* takeBlock()
{
    if (t_spareCount > 0)
        return takeSpareBlock();
    ++t_blocksFromAllocator;
    return static_cast<std::byte*>(::operator new(MTBlockChain::kBlockBytes));
}

void giveBlock(std::byte* block)
{
    if (t_spareCount >= 0 && t_spareCount < keptBlocksAtMost()) {
        // Touching the keeper makes sure it is there to free the blocks.
        static_cast<void>(&t_spareBlocksKeeper);
        std::memcpy(block, &t_spareBlocks, sizeof t_spareBlocks);
        t_spareBlocks = block;
        ++t_spareCount;
    } else {
        ::operator delete(block);
    }
}

// A chain of `blocks` standard blocks has ended: what is kept follows the
// size of the chains lately, and what is kept beyond it goes.
void chainEnded(long long blocks)
{
    if (t_spareCount < 0)
        return;
    t_largestChain = std::max(blocks, t_largestChain - (t_largestChain + 63) / 64);
    const long long most = keptBlocksAtMost();
    while (t_spareCount > most)
        ::operator delete(takeSpareBlock());
}

thread_local MTNodePool* t_openPool = nullptr;

// Each block begins with the address of the previous block and its own size.
struct BlockHeader {
    std::byte* previous;
    size_t size;
};
constexpr size_t kHeaderBytes =
    (sizeof(BlockHeader) + MTBlockChain::kAlign - 1) / MTBlockChain::kAlign * MTBlockChain::kAlign;

} // namespace

MTBlockChain::~MTBlockChain()
{
    // The size of this chain counts before its blocks are given back, so
    // that a chain larger than any before keeps all of its own.
    if (t_spareCount >= 0)
        t_largestChain = std::max(m_standardBlocks, t_largestChain);
    std::byte* block = m_blocks;
    while (block) {
        BlockHeader header;
        std::memcpy(&header, block, sizeof header);
        if (header.size == kBlockBytes)
            giveBlock(block);
        else
            ::operator delete(block);
        block = header.previous;
    }
    chainEnded(m_standardBlocks);
}

size_t MTBlockChain::blocksFromAllocator()
{
    return t_blocksFromAllocator;
}

size_t MTBlockChain::keptBlocks()
{
    return size_t(std::max(0LL, t_spareCount));
}

void MTBlockChain::addBlock(size_t size)
{
    const size_t bytes = std::max(kBlockBytes, kHeaderBytes + size);
    std::byte* block = nullptr;
    if (bytes == kBlockBytes) {
        block = takeBlock();
        ++m_standardBlocks;
    } else {
        block = static_cast<std::byte*>(::operator new(bytes));
    }
    const BlockHeader header{m_blocks, bytes};
    std::memcpy(block, &header, sizeof header);
    m_blocks = block;
    m_next = block + kHeaderBytes;
    m_end = block + bytes;
}

MTNodePool::Scope::Scope()
{
    if (!t_openPool) {
        m_opened = new MTNodePool();
        t_openPool = m_opened;
    }
}

MTNodePool::Scope::~Scope()
{
    if (m_opened) {
        t_openPool = nullptr;
        m_opened->release();
    }
}

MTNodePool::Outside::Outside() : m_saved(t_openPool)
{
    t_openPool = nullptr;
}

MTNodePool::Outside::~Outside()
{
    t_openPool = m_saved;
}

MTNodePool* MTNodePool::current()
{
    return t_openPool;
}
