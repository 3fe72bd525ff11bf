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

// Byte masks of 64-byte blocks, the block scan of the compactness check and the block pass of
// compaction. Included by the plain and the AVX2 translation unit: everything built from
// vector code here has internal linkage, so that code built for AVX2 is never shared with the
// other.
namespace quarnel {

// Where compaction stands between blocks: the CR and LF masks of the block before (at the
// start, the CR LF of an imagined line before the bytes), the next byte of the output and the
// next free title slot.
struct CompactCursor {
    std::uint64_t crBefore = std::uint64_t{1} << 62;
    std::uint64_t lfBefore = std::uint64_t{1} << 63;
    char* out = nullptr;
    std::uint32_t* titles = nullptr;
    // Where the output at `outBegin` of compactBlocks lies in the whole output.
    std::size_t outBase = 0;
};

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

// The compactness scan works on 64-byte blocks and needs, around each, the 2 bytes before
// (a CR LF there when the block starts the file) and 9 bytes after (zeros past the end).
inline constexpr std::size_t kBlockBefore = 2;
inline constexpr std::size_t kBlockAfter = 9;

// The faults of the blocks scanned, gathered without a branch per block. A fault is a CR at
// byte i that is lone (no LF at i+1) or that starts a line (a CR at i-2, whose LF is at i-1
// unless that CR is lone): every line of a compact file is non-empty and ends with CR LF.
// CR, LF and the hyphen are never the trail byte of a two-byte character, so all this is safe
// on undecoded text.
#if defined(__AVX2__)
struct LineFaults {
    __m256i bits = _mm256_setzero_si256();
    bool any() const { return !_mm256_testz_si256(bits, bits); }
};

// The bytes of block `p` that follow a CR two bytes before them and are hyphens: where a
// title line may start. Adds the block's faults to `faults`.
inline std::uint64_t scanBlock(const char* p, LineFaults& faults) {
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i hyphen = _mm256_set1_epi8('-');
    std::uint64_t starts = 0;
    for (int half = 0; half < 2; ++half) {
        const char* const q = p + 32 * half;
        const auto load = [q](int offset) {
            return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + offset));
        };
        const __m256i here = load(0);
        const __m256i isCr = _mm256_cmpeq_epi8(here, cr);
        const __m256i lfAfter = _mm256_cmpeq_epi8(load(1), lf);
        const __m256i crBefore = _mm256_cmpeq_epi8(load(-2), cr);
        // CR at i and not (LF at i+1 and no CR at i-2)
        faults.bits = _mm256_or_si256(
            faults.bits, _mm256_andnot_si256(_mm256_andnot_si256(crBefore, lfAfter), isCr));
        const __m256i hyphenStart = _mm256_and_si256(_mm256_cmpeq_epi8(here, hyphen), crBefore);
        starts |= static_cast<std::uint64_t>(
                      static_cast<std::uint32_t>(_mm256_movemask_epi8(hyphenStart)))
                  << (32 * half);
    }
    return starts;
}
#elif defined(QUARNEL_SSE2)
struct LineFaults {
    __m128i bits = _mm_setzero_si128();
    bool any() const {
        return _mm_movemask_epi8(_mm_cmpeq_epi8(bits, _mm_setzero_si128())) != 0xFFFF;
    }
};

inline std::uint64_t scanBlock(const char* p, LineFaults& faults) {
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i hyphen = _mm_set1_epi8('-');
    std::uint64_t starts = 0;
    for (int part = 0; part < 4; ++part) {
        const char* const q = p + 16 * part;
        const auto load = [q](int offset) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + offset));
        };
        const __m128i here = load(0);
        const __m128i isCr = _mm_cmpeq_epi8(here, cr);
        const __m128i lfAfter = _mm_cmpeq_epi8(load(1), lf);
        const __m128i crBefore = _mm_cmpeq_epi8(load(-2), cr);
        faults.bits =
            _mm_or_si128(faults.bits, _mm_andnot_si128(_mm_andnot_si128(crBefore, lfAfter), isCr));
        const __m128i hyphenStart = _mm_and_si128(_mm_cmpeq_epi8(here, hyphen), crBefore);
        starts |=
            static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(hyphenStart)))
            << (16 * part);
    }
    return starts;
}
#else
struct LineFaults {
    bool bits = false;
    bool any() const { return bits; }
};

inline std::uint64_t scanBlock(const char* p, LineFaults& faults) {
    std::uint64_t starts = 0;
    for (int i = 0; i < 64; ++i) {
        const bool crBefore = p[i - 2] == '\r';
        faults.bits |= p[i] == '\r' && (p[i + 1] != '\n' || crBefore);
        starts |= static_cast<std::uint64_t>(p[i] == '-' && crBefore) << i;
    }
    return starts;
}
#endif

// Ten hyphens at `p`.
inline bool isMarker(const char* p) {
    static constexpr std::uint64_t kHyphens = 0x2D2D2D2D2D2D2D2Dull;
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 2, 8);
    return (a == kHyphens) & (b == kHyphens);
}

// Writes `base` plus the index of each bit of `starts` where block `p` holds ten hyphens to
// `out`, returns the end. Only the low 32 bits are kept (see TitleStarts). Most blocks hold no
// title or one, at unpredictable places: the first is stored unconditionally (garbage past the end,
// which the next store overwrites) and counted without a branch. A title line has at least 12
// bytes, so `out` needs room for one per 12 bytes and one more.
inline std::uint32_t* noteTitles(std::uint32_t* out, std::size_t base, const char* p,
                                 std::uint64_t starts) {
    constexpr std::uint64_t kTop = std::uint64_t{1} << 63;  // keeps lowestBit defined at 0
    const auto low = static_cast<std::uint32_t>(base);
    const int first = lowestBit(starts | kTop);
    *out = low + static_cast<std::uint32_t>(first);
    out += (starts != 0) & isMarker(p + first);
    starts &= starts - 1;
    for (; starts; starts &= starts - 1) {
        const int at = lowestBit(starts);
        if (isMarker(p + at)) *out++ = low + static_cast<std::uint32_t>(at);
    }
    return out;
}

// Scans the 64-byte blocks from `begin` to `end` (`block` returns where the bytes of a base
// are, with kBlockBefore and kBlockAfter around them). Writes the title starts found to `out`
// (see noteTitles) and returns the end; sets `faulty` when the blocks are not compact.
template <class Block>
std::uint32_t* scanBlocks(std::size_t begin, std::size_t end, std::uint32_t* out, bool& faulty,
                          Block&& block) {
    LineFaults faults;
    for (std::size_t base = begin; base < end; base += 64) {
        const char* const p = block(base);
        out = noteTitles(out, base, p, scanBlock(p, faults));
    }
    faulty |= faults.any();
    return out;
}

// Bit i set where byte i of the 64 at `p` is a CR, an LF, a hyphen.
struct ByteMasks {
    std::uint64_t cr;
    std::uint64_t lf;
    std::uint64_t hyphen;
};

#if defined(__AVX2__)
inline ByteMasks byteMasks(const char* p) {
    const auto mask = [](__m256i low, __m256i high, char c) {
        const __m256i v = _mm256_set1_epi8(c);
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, v))) |
               std::uint64_t{
                   static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, v)))}
                   << 32;
    };
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    return {mask(low, high, '\r'), mask(low, high, '\n'), mask(low, high, '-')};
}

inline void copyBlock(char* to, const char* from) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), high);
}
#elif defined(QUARNEL_SSE2)
inline ByteMasks byteMasks(const char* p) {
    __m128i parts[4];
    for (int i = 0; i < 4; ++i)
        parts[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const auto mask = [&parts](char c) {
        const __m128i v = _mm_set1_epi8(c);
        std::uint64_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= std::uint64_t{static_cast<std::uint16_t>(
                        _mm_movemask_epi8(_mm_cmpeq_epi8(parts[i], v)))}
                    << (16 * i);
        return bits;
    };
    return {mask('\r'), mask('\n'), mask('-')};
}

inline void copyBlock(char* to, const char* from) {
    for (int i = 0; i < 4; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * i)));
}
#else
inline ByteMasks byteMasks(const char* p) {
    ByteMasks m{0, 0, 0};
    for (int i = 0; i < 64; ++i) {
        m.cr |= std::uint64_t{p[i] == '\r'} << i;
        m.lf |= std::uint64_t{p[i] == '\n'} << i;
        m.hyphen |= std::uint64_t{p[i] == '-'} << i;
    }
    return m;
}

inline void copyBlock(char* to, const char* from) {
    std::memcpy(to, from, 64);
}
#endif

inline int bitCount(std::uint64_t mask) {
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_popcountll(mask);
#else
    int n = 0;
    for (; mask; mask &= mask - 1) ++n;
    return n;
#endif
}

// Compacts the 64-byte blocks from `begin` to `end` (`block` returns where the bytes of a
// base are, readable up to 128 bytes on, zeros past the end of the bytes) into `cursor.out`,
// which is written up to 64 bytes past what it keeps. Every CR ends a line, with the LF after
// it if there is one; a line starts after a line end. The CR of a line that starts there is
// dropped with its LF (an empty line), a lone CR ending a line gets its LF, and every other
// byte is kept: the bytes of a run without such edits are copied as they are. A title line
// starts with a hyphen where a line starts; its place in the output is its place in the
// block moved by the edits before it. `outBegin` is where the output starts, or the piece of
// it at `cursor.outBase`.
template <class Block>
void compactBlocks(std::size_t begin, std::size_t end, const char* outBegin, CompactCursor& cursor,
                   Block&& block) {
    char* out = cursor.out;
    std::uint32_t* titles = cursor.titles;
    std::uint64_t crBefore = cursor.crBefore;
    std::uint64_t lfBefore = cursor.lfBefore;
    for (std::size_t base = begin; base < end; base += 64) {
        const char* const p = block(base);
        const ByteMasks m = byteMasks(p);
        // Bit i of each: the byte at i-1, i-2, i-3 or i+1 is a CR or an LF.
        const std::uint64_t cr1 = m.cr << 1 | crBefore >> 63;
        const std::uint64_t cr2 = m.cr << 2 | crBefore >> 62;
        const std::uint64_t cr3 = m.cr << 3 | crBefore >> 61;
        const std::uint64_t lf1 = m.lf << 1 | lfBefore >> 63;
        const std::uint64_t lf2 = m.lf << 2 | lfBefore >> 62;
        const std::uint64_t lfAfter = m.lf >> 1 | std::uint64_t{p[64] == '\n'} << 63;
        crBefore = m.cr;
        lfBefore = m.lf;
        // Where a byte that is not an LF starts a line: after a lone CR or after CR LF.
        const std::uint64_t lineStart = cr1 | (lf1 & cr2);
        const std::uint64_t emptyLine = m.cr & lineStart;
        const std::uint64_t emptyLineBefore = cr1 & (cr2 | (lf2 & cr3));
        const std::uint64_t drop = emptyLine | (m.lf & emptyLineBefore);
        const std::uint64_t addLf = m.cr & ~lineStart & ~lfAfter;

        // Low 32 bits only (see TitleStarts): the sum wraps as theirs does.
        const auto at =
            static_cast<std::uint32_t>(cursor.outBase + static_cast<std::size_t>(out - outBegin));
        for (std::uint64_t starts = m.hyphen & lineStart; starts; starts &= starts - 1) {
            const int i = lowestBit(starts);
            const std::uint64_t before = (std::uint64_t{1} << i) - 1;
            *titles = at + static_cast<std::uint32_t>(i + bitCount(addLf & before)) -
                      static_cast<std::uint32_t>(bitCount(drop & before));
            titles += isMarker(p + i);
        }

        std::uint64_t edits = drop | addLf;
        if (edits == 0) {
            copyBlock(out, p);
            out += 64;
            continue;
        }
        // Each run is copied a whole block at a time and the output moved on by its length:
        // what lies past it is overwritten next.
        int from = 0;
        for (; edits; edits &= edits - 1) {
            const int i = lowestBit(edits);
            copyBlock(out, p + from);
            out += i - from;
            out[0] = '\r';
            out[1] = '\n';
            out += 2 * static_cast<int>((addLf >> i) & 1);
            from = i + 1;
        }
        copyBlock(out, p + from);
        out += 64 - from;
    }
    cursor.out = out;
    cursor.titles = titles;
    cursor.crBefore = crBefore;
    cursor.lfBefore = lfBefore;
}

}  // namespace

// The AVX2 build of compactBlocks over blocks of `data` (compaction_avx2.cpp).
void compactBlocksAvx2(const char* data, std::size_t begin, std::size_t end, const char* outBegin,
                       CompactCursor& cursor);

// The AVX2 build of scanBlocks over blocks of `data` (compaction_avx2.cpp).
std::uint32_t* scanBlocksAvx2(const char* data, std::size_t begin, std::size_t end,
                              std::uint32_t* out, bool& faulty);

}  // namespace quarnel
