#include <sys/mman.h>

#include "library/page_allocator.h"

namespace quarnel::native {

// Plain pages, without the advice to back them with huge ones: on a virtual machine that
// hands free memory back to its host, the first touch of fresh huge pages costs a few
// milliseconds or a few hundred by chance, and with title starts of four bytes the open was
// no faster with them at a million titles and slower and less steady at three million.
void* allocateLarge(std::size_t bytes) {
    void* block =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    return block;
}

void freeLarge(void* block, std::size_t bytes) noexcept {
    ::munmap(block, bytes);
}

}  // namespace quarnel::native
