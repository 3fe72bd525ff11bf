// The byte search's AVX2 kernel, in a translation unit of its own built with -mavx2.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "library/byte_search.h"

namespace quarnel {

const char* findBytesAvx2(const char* h, std::size_t size, const char* w, std::size_t n) {
    if (size < n) return nullptr;
    const std::size_t last = size - n;  // the last possible start
    const __m256i first = _mm256_set1_epi8(w[0]);
    const __m256i final = _mm256_set1_epi8(w[n - 1]);
    const auto load = [](const char* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    };
    std::size_t i = 0;
    // The furthest load ends at byte i + 63 + n - 1, inside the haystack while i + 63 <= last.
    // With size 100 and n 5, last is 95: i = 0 reads up to byte 67, and i = 64 is left to the
    // plain search.
    for (; i + 63 <= last; i += 64) {
        const __m256i low = _mm256_and_si256(_mm256_cmpeq_epi8(load(h + i), first),
                                             _mm256_cmpeq_epi8(load(h + i + n - 1), final));
        const __m256i high = _mm256_and_si256(_mm256_cmpeq_epi8(load(h + i + 32), first),
                                              _mm256_cmpeq_epi8(load(h + i + 32 + n - 1), final));
        const __m256i any = _mm256_or_si256(low, high);
        if (_mm256_testz_si256(any, any)) continue;  // the common case: no candidate
        // The mask comes as a signed int; without the unsigned cast, a set bit 31 would spread
        // over the upper half when widened.
        std::uint64_t mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
                             std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))}
                                 << 32;
        // Lowest bit first, so the earliest match is returned.
        for (; mask; mask &= mask - 1) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(mask));
            if (std::memcmp(h + at, w, n) == 0) return h + at;
        }
    }
    // When last is i - 1, only n - 1 bytes remain and findBytesPlain returns null.
    return findBytesPlain(h + i, size - i, w, n);
}

}  // namespace quarnel
