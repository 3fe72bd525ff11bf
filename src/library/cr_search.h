#pragma once

#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace quarnel {

// The first CR in [p, end), or null. A title is a few dozen bytes, and the rewrite looks for
// the end of every title line in turn: 32 bytes at a time, one branch for most titles, beats a
// call of memchr.
inline const char* findCr(const char* p, const char* end) {
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i cr = _mm_set1_epi8('\r');
    const auto mask16 = [&](const char* at) {
        return static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), cr)));
    };
    for (; end - p >= 32; p += 32) {
        const unsigned mask = mask16(p) | mask16(p + 16) << 16;
        if (mask != 0) return p + std::countr_zero(mask);
    }
    if (end - p >= 16) {
        if (const unsigned mask = mask16(p)) return p + std::countr_zero(mask);
        p += 16;
    }
#endif
    return static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
}

}  // namespace quarnel
