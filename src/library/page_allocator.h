#pragma once

#include <cstddef>
#include <limits>
#include <new>
#include <utility>

namespace quarnel {

namespace native {

// A block of `bytes` bytes (at least kLargeBlock) of fresh pages, each touched only when
// first written; throws std::bad_alloc.
void* allocateLarge(std::size_t bytes);
void freeLarge(void* block, std::size_t bytes) noexcept;
inline constexpr std::size_t kLargeBlock = std::size_t{1} << 21;

}  // namespace native

// The allocator of vectors that are sized first and filled after: large blocks come from
// native::allocateLarge (pages are touched only when written), and resize() leaves new
// elements uninitialised instead of zeroing them.
template <class T>
struct PageAllocator {
    using value_type = T;

    PageAllocator() = default;
    template <class U>
    PageAllocator(const PageAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < native::kLargeBlock) return static_cast<T*>(::operator new(bytes));
        return static_cast<T*>(native::allocateLarge(bytes));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < native::kLargeBlock)
            ::operator delete(p);
        else
            native::freeLarge(p, bytes);
    }

    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    friend bool operator==(const PageAllocator&, const PageAllocator&) noexcept { return true; }
};

}  // namespace quarnel
