// Built with AVX2 enabled; reached only through the kernel table, where the processor has it.
#include <immintrin.h>

#include <array>
#include <cstring>
#include <type_traits>

#include "library/cp936_blocks.h"

namespace quarnel::cp936 {
namespace {

// For each set of 8 words to keep (bit i = word i), the byte shuffle that moves them to the
// front in order and zeros the rest.
struct alignas(16) WordShuffle {
    unsigned char byte[16];
};
constexpr std::array<WordShuffle, 256> kKeepWords = [] {
    std::array<WordShuffle, 256> table{};
    for (int keep = 0; keep < 256; ++keep) {
        int out = 0;
        for (int i = 0; i < 8; ++i)
            if (keep >> i & 1) {
                table[keep].byte[2 * out] = static_cast<unsigned char>(2 * i);
                table[keep].byte[2 * out + 1] = static_cast<unsigned char>(2 * i + 1);
                ++out;
            }
        for (; out < 8; ++out) table[keep].byte[2 * out] = table[keep].byte[2 * out + 1] = 0x80;
    }
    return table;
}();

inline __m256i load32(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// low <= x <= low + span, unsigned
inline __m256i inRange(__m256i x, char low, char span) {
    const __m256i shifted = _mm256_sub_epi8(x, _mm256_set1_epi8(low));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(shifted, _mm256_set1_epi8(span)), shifted);
}

inline std::uint64_t mask64(__m256i low, __m256i high) {
    return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(low))} |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
}

// The 32 bits of `bits` as 32 byte masks.
inline __m256i byteMask(std::uint32_t bits) {
    const __m256i spread =
        _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(bits)),
                            _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2,
                                             2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3));
    const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
    return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit), bit);
}

// The characters of a block whose table reads wait for the next block: the indexes were
// just stored, and reading them back at once would wait for those stores. Where most bytes
// are not ASCII every character is read from the table, a fixed count (at most 48 characters
// but for rare blocks) so that the loop's end is not guessed, and missed, at every block.
// Words and room past the block's characters are read and written in vain: the next block
// writes its own characters over them.
struct Pending {
    char16_t* dst = nullptr;  // none pending where null
    const std::uint16_t* words = nullptr;
    int count = 0;
};

inline void finish(const std::uint16_t* cell, Pending& pending) {
    if (!pending.dst) return;
    char16_t* const dst = pending.dst;
    const std::uint16_t* const words = pending.words;
    const auto four = [&](int k) {  // one store for four characters
        const std::uint64_t units =
            std::uint64_t{cell[words[k]]} | std::uint64_t{cell[words[k + 1]]} << 16 |
            std::uint64_t{cell[words[k + 2]]} << 32 | std::uint64_t{cell[words[k + 3]]} << 48;
        std::memcpy(dst + k, &units, 8);
    };
    for (int k = 0; k < 48; k += 4) four(k);
    if (pending.count > 48)
        for (int k = 48; k < 64; k += 4) four(k);
    pending.dst = nullptr;
}

// The characters at the `count` set bits of `lookups` (by output position) read from the
// table by their squeezed indexes in `words`, four a round: past the last, position 63 is
// written again from its own index.
inline void lookUp(const std::uint16_t* cell, const std::uint16_t* words, std::uint64_t lookups,
                   int count, char16_t* dst) {
    for (int k = 0; k < count; k += 4)
        for (int j = 0; j < 4; ++j) {
            const int i = lowestBit(lookups | std::uint64_t{1} << 63);
            dst[i] = static_cast<char16_t>(cell[words[i]]);
            lookups &= lookups - 1;
        }
}

// Decodes the 64 bytes at `p` (65 to read) to `dst`, which has room for 64 units. Each
// character's table index (the byte, or lead << 8 | trail) is built for every position, the
// second bytes are squeezed out eight positions at a time into `words` (64), and only then is
// the table read: where most bytes are not ASCII for every character, by the next block or the
// end (`pending`); else at once, only for the characters that are not ASCII, at the places
// found from the squeezed indexes.
inline char16_t* decodeBlock(const std::uint16_t* cell, const unsigned char* p, char16_t* dst,
                             std::uint64_t& carry, std::uint16_t* words, Pending& pending) {
    const __m256i here[2] = {load32(p), load32(p + 32)};
    const std::uint64_t high = mask64(here[0], here[1]);
    if (!(high | carry)) {  // ASCII: widened as it is
        finish(cell, pending);
        for (int i = 0; i < 4; ++i)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 16 * i),
                                _mm256_cvtepu8_epi16(
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i))));
        return dst + 64;
    }
    const __m256i next[2] = {load32(p + 1), load32(p + 33)};
    const auto pairsOf = [](__m256i h, __m256i n) {
        const __m256i lead = inRange(h, static_cast<char>(0x81), 0x7D);
        const __m256i trail = _mm256_andnot_si256(_mm256_cmpeq_epi8(n, _mm256_set1_epi8(0x7F)),
                                                  inRange(n, 0x40, static_cast<char>(0xBE)));
        return _mm256_and_si256(lead, trail);
    };
    const std::uint64_t pairs = mask64(pairsOf(here[0], next[0]), pairsOf(here[1], next[1]));
    const std::uint64_t second = secondBytes(pairs, carry);
    const std::uint64_t twoByte = pairs & ~second;
    const std::uint64_t keep = ~second;
    // Each way built on its own, so that neither tests the other's steps group by group.
    const auto squeezeAndLookUp = [&](auto everyCharConstant) {
        constexpr bool kEveryChar = decltype(everyCharConstant)::value;
        if constexpr (!kEveryChar) finish(cell, pending);  // before this block writes its ASCII
        int out = 0;
        std::uint64_t lookups = 0;  // by output position, where not kEveryChar
        const auto squeeze = [&](__m128i index, int group) {
            const unsigned k = static_cast<unsigned>(keep >> (8 * group)) & 0xFF;
            const __m128i shuffle =
                _mm_load_si128(reinterpret_cast<const __m128i*>(&kKeepWords[k]));
            const __m128i c = _mm_shuffle_epi8(index, shuffle);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(words + out), c);
            if constexpr (!kEveryChar) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + out), c);
                const __m128i ascii = _mm_cmpeq_epi16(_mm_srli_epi16(c, 7), _mm_setzero_si128());
                const unsigned notAscii = ~static_cast<unsigned>(_mm_movemask_epi8(
                                              _mm_packs_epi16(ascii, _mm_setzero_si128()))) &
                                          0xFF;
                lookups |= std::uint64_t{notAscii} << out;
            }
            out += _mm_popcnt_u32(k);
        };
        // 32 positions from `group` * 8 on, `two` the bits of their two-byte characters.
        const auto squeezeHalf = [&](__m256i h, __m256i n, std::uint32_t two, int group) {
            const __m256i m = byteMask(two);
            const __m256i low = _mm256_blendv_epi8(h, n, m);
            const __m256i lead = _mm256_and_si256(h, m);
            // Per 128-bit part: positions 0-7 and 16-23, then 8-15 and 24-31.
            const __m256i a = _mm256_unpacklo_epi8(low, lead);
            const __m256i b = _mm256_unpackhi_epi8(low, lead);
            squeeze(_mm256_castsi256_si128(a), group);
            squeeze(_mm256_castsi256_si128(b), group + 1);
            squeeze(_mm256_extracti128_si256(a, 1), group + 2);
            squeeze(_mm256_extracti128_si256(b, 1), group + 3);
        };
        squeezeHalf(here[0], next[0], static_cast<std::uint32_t>(twoByte), 0);
        squeezeHalf(here[1], next[1], static_cast<std::uint32_t>(twoByte >> 32), 4);
        if constexpr (kEveryChar) {
            finish(cell, pending);  // the block before, whose words were stored long enough ago
            pending = {dst, words, out};
        } else {
            lookUp(cell, words, lookups, static_cast<int>(_mm_popcnt_u64(lookups)), dst);
        }
        return dst + out;
    };
    return _mm_popcnt_u64(high) >= 32 ? squeezeAndLookUp(std::true_type{})
                                      : squeezeAndLookUp(std::false_type{});
}

}  // namespace

char16_t* decodeBlocksAvx2(const DecodeTable& table, const unsigned char* p, std::size_t blocks,
                           char16_t* dst, std::uint64_t& carry) {
    // Two sets of words, so that a block's characters can wait while the next is squeezed.
    alignas(32) std::uint16_t words[2][64] = {};
    Pending pending;
    for (std::size_t b = 0; b < blocks; ++b, p += 64)
        dst = decodeBlock(table.cell, p, dst, carry, words[b & 1], pending);
    finish(table.cell, pending);
    return dst;
}

}  // namespace quarnel::cp936
