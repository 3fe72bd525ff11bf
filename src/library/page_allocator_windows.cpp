#include "library/page_allocator.h"

namespace quarnel::native {

// Large pages need a privilege that ordinary accounts lack, and the heap already takes a
// large block from fresh pages.
void* allocateLarge(std::size_t bytes) {
    return ::operator new(bytes);
}

void freeLarge(void* block, std::size_t) noexcept {
    ::operator delete(block);
}

}  // namespace quarnel::native
