#pragma once
// Memory for the many small objects one formula makes at once: the displays
// of a typeset tree, the atoms and lists of a finalized copy. They are laid
// out one after another in blocks instead of each taking its own heap
// allocation, and the blocks go back together when the last object goes.
// Blocks given back are kept per thread for the next formula, as many as
// the largest formulas of late took.
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

// A chain of blocks handing out memory in order; never gives back a part.
class MTBlockChain {
public:
    // Every object placed here is aligned for any type.
    static constexpr size_t kAlign = alignof(std::max_align_t);
    // The size of a block; a larger object gets a block of its own.
    static constexpr size_t kBlockBytes = 4096;

    MTBlockChain() = default;
    ~MTBlockChain();
    MTBlockChain(const MTBlockChain&) = delete;
    MTBlockChain& operator=(const MTBlockChain&) = delete;

    void* allocate(size_t size)
    {
        size = (size + kAlign - 1) / kAlign * kAlign;
        if (size_t(m_end - m_next) < size)
            addBlock(size);
        void* memory = m_next;
        m_next += size;
        return memory;
    }

    // Blocks of the standard size this thread has had to take from the
    // allocator so far (rather than from those given back before).
    static size_t blocksFromAllocator();
    // Blocks of the standard size kept on this thread for the next chains.
    static size_t keptBlocks();

private:
    void addBlock(size_t size);

    std::byte* m_blocks = nullptr; // the newest; each begins with the previous one
    std::byte* m_next = nullptr;
    std::byte* m_end = nullptr;
    long long m_standardBlocks = 0;
};

// The atoms and lists made while a scope is open on a thread (a finalized
// copy) share one chain of blocks; the chain goes when the scope has closed
// and the last of them has been destroyed, whichever thread destroys it.
class MTNodePool {
public:
    // Opens a pool for this thread until the scope ends (scopes nest: an
    // inner one uses the open pool).
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        MTNodePool* m_opened = nullptr;
    };

    // Keeps objects meant to stay for the life of the program (tables made
    // on first use) out of the open pool while the scope lives.
    class Outside {
    public:
        Outside();
        ~Outside();
        Outside(const Outside&) = delete;
        Outside& operator=(const Outside&) = delete;

    private:
        MTNodePool* m_saved;
    };

    // std::make_shared, from the open pool of this thread if there is one.
    template <class T, class... Args>
    static std::shared_ptr<T> make(Args&&... args)
    {
        if (MTNodePool* pool = current())
            return std::allocate_shared<T>(Allocator<T>(pool), std::forward<Args>(args)...);
        return std::make_shared<T>(std::forward<Args>(args)...);
    }

    template <class T>
    struct Allocator {
        using value_type = T;
        explicit Allocator(MTNodePool* p) : pool(p) {}
        template <class U>
        Allocator(const Allocator<U>& other) : pool(other.pool) {}
        T* allocate(size_t n) { return static_cast<T*>(pool->allocate(n * sizeof(T))); }
        void deallocate(T*, size_t) { pool->release(); }
        template <class U>
        bool operator==(const Allocator<U>& other) const { return pool == other.pool; }
        MTNodePool* pool;
    };

private:
    MTNodePool() = default;
    static MTNodePool* current();
    void* allocate(size_t size)
    {
        m_users.fetch_add(1, std::memory_order_relaxed);
        return m_chain.allocate(size);
    }
    void release()
    {
        if (m_users.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    MTBlockChain m_chain;
    // Objects still in the pool, and one for the open scope.
    std::atomic<size_t> m_users{1};
};
