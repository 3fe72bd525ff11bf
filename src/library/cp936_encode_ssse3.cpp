// Built with SSSE3 enabled; reached only through the kernel table, where the processor has it.
// Nothing here has vague linkage (no templates, no inline functions of other headers), so that
// no code built for SSSE3 is shared with the other translation units.
#include <tmmintrin.h>

#include <cstdint>

#include "library/cp936_lanes.h"

namespace quarnel::cp936 {
namespace {

// For every set of which of eight codes take two bytes (bit k: code k), the shuffle that
// drops the empty high byte of the others and how many bytes are left.
struct Squeezes {
    alignas(16) unsigned char shuffle[256][16];
    unsigned char length[256];
};

constexpr Squeezes kSqueezes = [] {
    Squeezes s{};
    for (unsigned twos = 0; twos < 256; ++twos) {
        int at = 0;
        for (int k = 0; k < 8; ++k) {
            s.shuffle[twos][at++] = static_cast<unsigned char>(2 * k);
            if (twos >> k & 1) s.shuffle[twos][at++] = static_cast<unsigned char>(2 * k + 1);
        }
        s.length[twos] = static_cast<unsigned char>(at);
        while (at < 16) s.shuffle[twos][at++] = 0x80;
    }
    return s;
}();

}  // namespace

// Declared in library/cp936_encode.h, which is not included: its standard headers would bring
// inline code here.
void encodeBlocksSsse3(const char16_t*& p, const char16_t* stop, char*& dst,
                       const std::uint16_t* table);

void encodeBlocksSsse3(const char16_t*& pRef, const char16_t* stop, char*& dstRef,
                       const std::uint16_t* table) {
    const char16_t* p = pRef;
    char* dst = dstRef;
    while (stop - p >= 8) {
        unsigned twos = 0;
        if (narrowedOrSized(p, dst, twos)) {
            p += 8;
            dst += 8;
            continue;
        }
        // Eight codes gathered in two registers, so that the two chains of inserts overlap.
        __m128i low = _mm_cvtsi32_si128(table[p[0]]);
        __m128i high = _mm_cvtsi32_si128(table[p[4]]);
        low = _mm_insert_epi16(low, table[p[1]], 1);
        high = _mm_insert_epi16(high, table[p[5]], 1);
        low = _mm_insert_epi16(low, table[p[2]], 2);
        high = _mm_insert_epi16(high, table[p[6]], 2);
        low = _mm_insert_epi16(low, table[p[3]], 3);
        high = _mm_insert_epi16(high, table[p[7]], 3);
        const __m128i codes = _mm_unpacklo_epi64(low, high);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(codes, _mm_setzero_si128()))) break;
        const __m128i squeeze =
            _mm_load_si128(reinterpret_cast<const __m128i*>(kSqueezes.shuffle[twos]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_shuffle_epi8(codes, squeeze));
        p += 8;
        dst += kSqueezes.length[twos];
    }
    pRef = p;
    dstRef = dst;
}

}  // namespace quarnel::cp936
