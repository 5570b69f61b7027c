#include "math/MTNodePool.h"

#include <algorithm>
#include <cstring>

namespace {

// Blocks of the standard size given back on this thread, kept for the next
// chain that needs one: as many as the parse, the finalized copy and the
// tree of a formula of a few hundred characters take, so that formulas
// typeset one after another (a map's formulas measured as it opens) take
// theirs from here instead of the allocator. Plain values, so that a chain
// that goes while the thread ends (after the keeper below) still finds
// them; -1 then: none kept.
constexpr int kKeptBlocks = 64;
thread_local std::byte* t_spareBlocks[kKeptBlocks] = {};
thread_local int t_spareCount = 0;

struct SpareBlocksKeeper {
    SpareBlocksKeeper() = default;
    SpareBlocksKeeper(const SpareBlocksKeeper&) = delete;
    SpareBlocksKeeper& operator=(const SpareBlocksKeeper&) = delete;
    ~SpareBlocksKeeper()
    {
        for (int i = 0; i < t_spareCount; ++i)
            ::operator delete(t_spareBlocks[i]);
        t_spareCount = -1;
    }
};
thread_local SpareBlocksKeeper t_spareBlocksKeeper;

std::byte* takeBlock()
{
    if (t_spareCount > 0)
        return t_spareBlocks[--t_spareCount];
    return static_cast<std::byte*>(::operator new(MTBlockChain::kBlockBytes));
}

void giveBlock(std::byte* block)
{
    if (t_spareCount >= 0 && t_spareCount < kKeptBlocks) {
        // Touching the keeper makes sure it is there to free the blocks.
        static_cast<void>(&t_spareBlocksKeeper);
        t_spareBlocks[t_spareCount++] = block;
    } else {
        ::operator delete(block);
    }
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
}

void MTBlockChain::addBlock(size_t size)
{
    const size_t bytes = std::max(kBlockBytes, kHeaderBytes + size);
    std::byte* block =
        bytes == kBlockBytes ? takeBlock() : static_cast<std::byte*>(::operator new(bytes));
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
