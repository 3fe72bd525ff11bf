#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUARNEL_SSE2 1
#endif
#ifdef __AVX2__
#include <immintrin.h>
#endif

// Byte masks of 64-byte blocks and the block scan of the compactness check. Included by the
// plain and the AVX2 translation unit: everything here has internal linkage, so that code
// built for AVX2 is never shared with the other.
namespace quarnel {
namespace {

// Index of the lowest set bit of a non-zero mask.
inline int lowestBit(std::uint64_t mask) {
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_ctzll(mask);
#else
    int i = 0;
    while (!(mask & 1)) mask >>= 1, ++i;
    return i;
#endif
}

// Bit j set where byte j of a 64-byte block equals `c`. CR, LF and the hyphen are never the
// trail byte of a two-byte character, so these masks are safe on undecoded text.
struct ByteMasks {
#if defined(__AVX2__)
    explicit ByteMasks(const char* block)
        : m_low(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block))),
          m_high(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32))) {}
    std::uint64_t of(char c) const {
        const __m256i wanted = _mm256_set1_epi8(c);
        const auto low =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(m_low, wanted)));
        const auto high =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(m_high, wanted)));
        return low | static_cast<std::uint64_t>(high) << 32;
    }

  private:
    __m256i m_low;
    __m256i m_high;
#elif defined(QUARNEL_SSE2)
    explicit ByteMasks(const char* block) {
        for (int i = 0; i < 4; ++i)
            m_parts[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
    }
    std::uint64_t of(char c) const {
        const __m128i wanted = _mm_set1_epi8(c);
        std::uint64_t mask = 0;
        for (int i = 0; i < 4; ++i)
            mask |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(
                        _mm_movemask_epi8(_mm_cmpeq_epi8(m_parts[i], wanted))))
                    << (16 * i);
        return mask;
    }

  private:
    __m128i m_parts[4];
#else
    explicit ByteMasks(const char* block) {
        std::memcpy(m_bytes, block, 64);
    }
    std::uint64_t of(char c) const {
        std::uint64_t mask = 0;
        for (int i = 0; i < 64; ++i) mask |= static_cast<std::uint64_t>(m_bytes[i] == c) << i;
        return mask;
    }

  private:
    char m_bytes[64];
#endif
};

// Ten hyphens at `p` when `available` bytes can be read there.
inline bool startsWithMarker(const char* p, std::size_t available) {
    static constexpr std::uint64_t kHyphens = 0x2D2D2D2D2D2D2D2Dull;
    if (available < 10) return false;
    std::uint64_t a;
    std::uint64_t b = 0;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 2, 8);
    return a == kHyphens && b == kHyphens;
}

}  // namespace

// What the scan carries from one block to the next.
struct ScanCarry {
    std::uint64_t cr = std::uint64_t{1} << 62;  // as if a CR LF ended just before byte 0
    bool lfWanted = false;                      // the block before ended with a CR
};

namespace {

// Scans the 64-byte blocks from `begin` to `end` of `data` (`size` bytes in all; `block`
// returns the 64 bytes to look at for a base). A lone CR is a CR without LF after it; a line
// starts two bytes after each CR (which is then followed by its LF) and at 0; a line that
// starts with a CR is empty; a title line starts with ten hyphens. Writes the title starts to
// `titles` (room for one per 12 bytes) and returns their number, or -1 when not compact.
template <class Block>
long scanBlocks(const char* data, std::size_t size, std::size_t begin, std::size_t end,
                ScanCarry& carry, std::size_t* titles, Block&& block) {
    long found = 0;
    for (std::size_t base = begin; base < end; base += 64) {
        const ByteMasks masks(block(base));
        const std::uint64_t cr = masks.of('\r');
        const std::uint64_t lf = masks.of('\n');
        if (carry.lfWanted && !(lf & 1)) return -1;
        if (cr & ~(lf >> 1) & ~(std::uint64_t{1} << 63)) return -1;  // a lone CR
        carry.lfWanted = cr >> 63;
        const std::uint64_t lineStarts = (cr << 2) | (carry.cr >> 62);
        carry.cr = cr;
        if (lineStarts & cr) return -1;  // an empty line
        for (std::uint64_t t = lineStarts & masks.of('-'); t; t &= t - 1) {
            const std::size_t start = base + static_cast<std::size_t>(lowestBit(t));
            if (start < size && startsWithMarker(data + start, size - start))
                titles[found++] = start;
        }
    }
    return found;
}

}  // namespace

// The AVX2 build of scanBlocks over whole blocks of `data` (compaction_avx2.cpp).
long scanBlocksAvx2(const char* data, std::size_t size, std::size_t begin, std::size_t end,
                    ScanCarry& carry, std::size_t* titles);

}  // namespace quarnel
