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
// `out`, returns the end. Most blocks hold no title or one, at unpredictable places: the
// first is stored unconditionally (garbage past the end, which the next store overwrites)
// and counted without a branch. A title line has at least 12 bytes, so `out` needs room for
// one per 12 bytes and one more.
inline std::size_t* noteTitles(std::size_t* out, std::size_t base, const char* p,
                               std::uint64_t starts) {
    constexpr std::uint64_t kTop = std::uint64_t{1} << 63;  // keeps lowestBit defined at 0
    const int first = lowestBit(starts | kTop);
    *out = base + static_cast<std::size_t>(first);
    out += (starts != 0) & isMarker(p + first);
    starts &= starts - 1;
    for (; starts; starts &= starts - 1) {
        const int at = lowestBit(starts);
        if (isMarker(p + at)) *out++ = base + static_cast<std::size_t>(at);
    }
    return out;
}

// Scans the 64-byte blocks from `begin` to `end` (`block` returns where the bytes of a base
// are, with kBlockBefore and kBlockAfter around them). Writes the title starts found to `out`
// (see noteTitles) and returns the end; sets `faulty` when the blocks are not compact.
template <class Block>
std::size_t* scanBlocks(std::size_t begin, std::size_t end, std::size_t* out, bool& faulty,
                        Block&& block) {
    LineFaults faults;
    for (std::size_t base = begin; base < end; base += 64) {
        const char* const p = block(base);
        out = noteTitles(out, base, p, scanBlock(p, faults));
    }
    faulty |= faults.any();
    return out;
}

}  // namespace

// The AVX2 build of scanBlocks over blocks of `data` (compaction_avx2.cpp).
std::size_t* scanBlocksAvx2(const char* data, std::size_t begin, std::size_t end, std::size_t* out,
                            bool& faulty);

}  // namespace quarnel
