#pragma once
// dynamic_cast with the answer remembered per virtual table. A cast between
// the bases of an object depends only on the object's virtual table pointer
// (it names the object's dynamic type and the place of the subobject the
// pointer points at, even during construction and destruction), so the
// distance it moves a pointer, or its failure, is the same for every object
// whose subobject has that pointer. A walk over thousands of views that asks
// the same cross-cast of each (across a class with several bases, where
// dynamic_cast searches the whole hierarchy every time) pays for the search
// once per type.
//
// A few answers are kept per thread and per pair of types, in a small table
// indexed by the virtual table's address: another table at the same index
// replaces the entry. Where the compiler does not follow the Itanium C++ ABI
// (whose objects lead with their virtual table pointer) it is dynamic_cast.

#include <cstddef>
#include <cstdint>
#include <type_traits>

template <class To, class From>
To *cachedDynamicCast(From *from)
{
    static_assert(std::is_polymorphic_v<std::remove_cv_t<From>>, "a cast from a polymorphic type");
    static_assert(std::is_const_v<To> || !std::is_const_v<From>, "a cast keeps const");
    if (!from)
        return nullptr;
#if !defined(__GXX_ABI_VERSION)
    // The virtual table layout read below is the Itanium C++ ABI's.
    return dynamic_cast<To *>(from);
#else
    struct Entry
    {
        const void *vtable = nullptr;
        std::ptrdiff_t offset = 0;
        bool found = false;
    };
    constexpr std::size_t kEntries = 8;
    thread_local Entry entries[kEntries];
    // The virtual table pointer leads every polymorphic subobject.
    const void *vtable = *reinterpret_cast<const void *const *>(from);
    Entry &entry = entries[(reinterpret_cast<std::uintptr_t>(vtable) >> 4) % kEntries];
    using Byte = std::conditional_t<std::is_const_v<From>, const char, char>;
    if (entry.vtable == vtable)
        return entry.found ? reinterpret_cast<To *>(reinterpret_cast<Byte *>(from) + entry.offset) : nullptr;
    To *to = dynamic_cast<To *>(from);
    entry.vtable = vtable;
    entry.found = to != nullptr;
    entry.offset = to ? reinterpret_cast<const char *>(to) - reinterpret_cast<const char *>(from) : 0;
    return to;
#endif
}
