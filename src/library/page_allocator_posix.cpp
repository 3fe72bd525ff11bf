#include <sys/mman.h>

#include <cstdint>

#include "library/page_allocator.h"

namespace quarnel::native {

namespace {

std::size_t roundUp(std::size_t bytes) {
    return (bytes + kLargeBlock - 1) & ~(kLargeBlock - 1);
}

}  // namespace

void* allocateLarge(std::size_t bytes) {
    if (bytes > SIZE_MAX - 2 * kLargeBlock) throw std::bad_alloc();
    const std::size_t size = roundUp(bytes);
    // One huge page more than needed, so that an aligned block fits; the rest goes back.
    void* map = ::mmap(nullptr, size + kLargeBlock, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) throw std::bad_alloc();
    const auto begin = reinterpret_cast<std::uintptr_t>(map);
    const std::uintptr_t aligned = (begin + kLargeBlock - 1) & ~std::uintptr_t{kLargeBlock - 1};
    if (aligned > begin) ::munmap(map, aligned - begin);
    ::munmap(reinterpret_cast<void*>(aligned + size), begin + kLargeBlock - aligned);
    void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    ::madvise(block, size, MADV_HUGEPAGE);  // only advice: where refused, plain pages serve
#endif
    return block;
}

void freeLarge(void* block, std::size_t bytes) noexcept {
    ::munmap(block, roundUp(bytes));
}

}  // namespace quarnel::native
