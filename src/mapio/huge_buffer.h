// Large arrays for map data. Fresh memory costs a page fault per 4 KiB page
// on first touch, which dominates reading a map of tens of megabytes; blocks
// aligned to 2 MiB and advised for transparent huge pages fault 512 times
// less often.
#pragma once

#include <cstddef>
#include <memory>

namespace talvex {

struct HugeFree {
    void operator()(void* p) const;
};

template <typename T>
using HugeArray = std::unique_ptr<T[], HugeFree>;

// Uninitialised room for n bytes, or nullptr when it cannot be had.
void* huge_alloc_bytes(std::size_t bytes);

// Uninitialised room for n values of T, or an empty pointer.
template <typename T>
HugeArray<T> huge_alloc(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) return HugeArray<T>();
    return HugeArray<T>(static_cast<T*>(huge_alloc_bytes(n * sizeof(T))));
}

}  // namespace talvex
