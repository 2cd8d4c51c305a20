// Memory for large arrays that are written whole as soon as they are made.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <new>

namespace talvex {

// Below this size an array comes from the ordinary heap.
constexpr std::size_t PREFAULT_FROM_BYTES = std::size_t(256) << 10;

// A fresh page costs a fault the first time it is written; a virtual
// machine turns each fault into an exit to its host, several times the cost
// of the writing. The pages of a large array are mapped in one call
// instead, before it is filled.
template <class T>
struct PrefaultedAllocator {
    using value_type = T;
    PrefaultedAllocator() = default;
    template <class U>
    PrefaultedAllocator(const PrefaultedAllocator<U>&) {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < PREFAULT_FROM_BYTES) return std::allocator<T>().allocate(n);
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < PREFAULT_FROM_BYTES)
            std::allocator<T>().deallocate(p, n);
        else
            munmap(p, bytes);
    }
    template <class U>
    bool operator==(const PrefaultedAllocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const PrefaultedAllocator<U>&) const { return false; }
};

}  // namespace talvex
