/*
 * Allocates large map arrays: under 2 MiB by malloc, else rounded up to whole 2 MiB units, aligned
 * to 2 MiB and advised for huge pages; HugeFree releases either kind with free.
 */
#include "mapio/huge_buffer.h"

#include <sys/mman.h>

#include <cstdlib>

namespace talvex {

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;

}  // namespace

void HugeFree::operator()(void* p) const {
    std::free(p);
}

void* huge_alloc_bytes(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    if (bytes < HUGE_PAGE) return std::malloc(bytes);
    // For example, 3 MiB rounds to 4 MiB, a multiple of the alignment, as aligned_alloc requires.
    const std::size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    if (rounded < bytes) return nullptr;  // overflow
    void* p = std::aligned_alloc(HUGE_PAGE, rounded);
    if (p != nullptr) madvise(p, rounded, MADV_HUGEPAGE);  // advice only; failure is harmless
    return p;
}

}  // namespace talvex
