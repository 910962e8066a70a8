#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace sstv::rx {

// Room for size elements in v, its pages made at once: a picture's tracks fill tens of megabytes
// a sample at a time, and every 4 KiB page first written costs a fault of its own; asked for in
// one call (Linux 5.14 and later) the system makes them all in one go. Where it cannot, the pages
// come one by one as before. The pages are the ones the picture fills anyway.
template <class T> void reserveMade(std::vector<T> &v, std::size_t size)
{
    if (size <= v.capacity())
        return;
    v.reserve(size);
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr std::uintptr_t Page = 4096;
    const auto from = reinterpret_cast<std::uintptr_t>(v.data() + v.size());
    const auto to = reinterpret_cast<std::uintptr_t>(v.data() + v.capacity());
    const std::uintptr_t first = (from + Page - 1) & ~(Page - 1);
    const std::uintptr_t last = to & ~(Page - 1);
    if (last > first)
        (void)madvise(reinterpret_cast<void *>(first), last - first, MADV_POPULATE_WRITE);
#endif
}

} // namespace sstv::rx
