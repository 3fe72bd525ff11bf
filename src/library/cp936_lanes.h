#pragma once

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

// What the encoder's loops share, in the plain and in the SSSE3 translation unit: nothing here
// has vague linkage, so that no code built for SSSE3 is shared with the other.
namespace quarnel::cp936 {
namespace {

constexpr char16_t kEuro = 0x20AC;      // single byte 0x80
constexpr char16_t kLastByte = 0xF8F5;  // single byte 0xFF

#if defined(__SSE2__) || defined(_M_X64)
// The eight units at `p`: where all are ASCII, stores them narrowed at `dst` and returns true;
// else sets bit k of `twos` where unit k takes two bytes (all but ASCII, the euro sign and
// U+F8F5: a character's length follows from the character, known while the table is read).
inline bool narrowedOrSized(const char16_t* p, char* dst, unsigned& twos) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Past the caches the input is read faster when asked for early (2 KB ahead).
    _mm_prefetch(reinterpret_cast<const char*>(p + 1024), _MM_HINT_T0);
    const __m128i ascii = _mm_cmpeq_epi16(
        _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80))), _mm_setzero_si128());
    if (_mm_movemask_epi8(ascii) == 0xFFFF) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(units, units));
        return true;
    }
    const __m128i single = _mm_or_si128(
        ascii, _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16(static_cast<short>(kEuro))),
                            _mm_cmpeq_epi16(units, _mm_set1_epi16(static_cast<short>(kLastByte)))));
    twos = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(single, single))) & 0xFF;
    return false;
}
#endif

}  // namespace
}  // namespace quarnel::cp936
