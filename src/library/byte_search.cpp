/*
 * Finds a byte string by comparing only its first and last bytes at each candidate start, and runs
 * memcmp where both agree.
 */
#include "library/byte_search.h"

#include <cstring>

#include "library/line_masks.h"

namespace quarnel {

std::size_t findBytes(std::string_view haystack, std::string_view needle, std::size_t from) {
    const std::size_t n = needle.size();
    // The length test comes first because the subtraction would wrap for a needle longer than the
    // haystack.
    if (haystack.size() < n || from > haystack.size() - n) return std::string_view::npos;
    const std::size_t last = haystack.size() - n;  // the last possible start
    const char* const h = haystack.data();
    const char* const w = needle.data();
    std::size_t i = from;
#ifdef QUARNEL_SSE2
    const __m128i first = _mm_set1_epi8(w[0]);
    const __m128i final = _mm_set1_epi8(w[n - 1]);
    // All sixteen starts must be possible, which also keeps both loads inside the haystack: with
    // 20 bytes and a needle of 3, `last` is 17, so one block runs and starts 16 and 17 are left.
    for (; i <= last && last - i >= 15; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + n - 1));
        for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(
                 _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, final))));
             mask; mask &= mask - 1) {
            // Lowest bit first, so the earliest match is returned.
            const std::size_t at = i + static_cast<std::size_t>(lowestBit(mask));
            if (std::memcmp(h + at, w, n) == 0) return at;
        }
    }
#endif
    for (; i <= last; ++i)
        if (h[i] == w[0] && std::memcmp(h + i, w, n) == 0) return i;
    return std::string_view::npos;
}

}  // namespace quarnel
