// Large buffers that are filled once from start to end (a file read whole,
// a model's vertex arrays) are asked to be backed by huge pages where the
// system takes the advice (Linux): filling them then takes a few hundred
// times fewer page faults, which are most of the cost of filling fresh
// memory. Anywhere else, and for small buffers, nothing happens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace compat::memory {

// Below this, a buffer's faults cost little.
constexpr std::size_t kHugePagesFrom = std::size_t(8) << 20;

// Advice only: the pages of [p, p + bytes) not yet touched.
inline void adviseHugePages(void* p, std::size_t bytes)
{
#if defined(__linux__)
    if (bytes < kHugePagesFrom)
        return;
    const std::uintptr_t page = 4096, at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t begin = (at + page - 1) & ~(page - 1), end = (at + bytes) & ~(page - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

// reserve(), with the new room advised while nothing has touched it.
template <class T>
void reserveAdvised(std::vector<T>& v, std::size_t n)
{
    if (n <= v.capacity())
        return;
    v.reserve(n);
    adviseHugePages(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(T));
}

} // namespace compat::memory
