// Large buffers that are filled once from start to end (a file read whole,
// a model's vertex arrays) are asked to be backed by huge pages where the
// system takes the advice (Linux): filling them then takes a few hundred
// times fewer page faults, which are most of the cost of filling fresh
// memory. Anywhere else, and for small buffers, nothing happens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace compat::memory {

// Below this, a buffer's faults cost little.
constexpr std::size_t kHugePagesFrom = std::size_t(8) << 20;

#if defined(__linux__)
// Advice for the whole pages inside [p, p + bytes).
inline void advisePages(void* p, std::size_t bytes, int advice)
{
    const std::uintptr_t page = 4096, at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t begin = (at + page - 1) & ~(page - 1), end = (at + bytes) & ~(page - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, advice);
}
#endif

// Advice only: the pages of [p, p + bytes) not yet touched.
inline void adviseHugePages(void* p, std::size_t bytes)
{
#if defined(__linux__)
    if (bytes >= kHugePagesFrom)
        advisePages(p, bytes, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

// Below this, a buffer's pages are left to fault in one by one.
constexpr std::size_t kPopulateFrom = std::size_t(64) << 10;

// The pages of [p, p + bytes) made present and writable in one call, for a
// buffer about to be written whole: one call costs far less than a fault a
// page. Where the system cannot, they fault in as they are written.
inline void populate(void* p, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (bytes >= kPopulateFrom)
        advisePages(p, bytes, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)bytes;
#endif
}

// reserve(), with the new room advised and made present while nothing has
// touched it. Elements already held move into a buffer advised first, so
// the move does not fault its pages in one by one.
template <class T>
void reserveAdvised(std::vector<T>& v, std::size_t n)
{
    if (n <= v.capacity())
        return;
    if (v.size() * sizeof(T) < kPopulateFrom) {
        v.reserve(n);
        adviseHugePages(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(T));
        populate(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(T));
        return;
    }
    std::vector<T> grown;
    grown.reserve(n);
    adviseHugePages(grown.data(), grown.capacity() * sizeof(T));
    populate(grown.data(), grown.capacity() * sizeof(T));
    grown.insert(grown.end(), std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
    v.swap(grown);
}

} // namespace compat::memory
