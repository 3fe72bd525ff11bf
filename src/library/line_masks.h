#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "library/title_rule.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUARNEL_SSE2 1
#endif
#ifdef __AVX2__
#include <immintrin.h>
#endif

// Byte masks of 64-byte blocks, the block scan of the compactness check and the block pass of
// compaction, for a title rule (title_rule.h) and a set of instructions. Included by the plain
// and the AVX2 translation unit: everything here has internal linkage, so that code built for
// AVX2 is never shared with the other. The kernels themselves are reached through the kernel
// table (kernels.h).
namespace quarnel {

// Where compaction stands between blocks: the CR and LF masks of the block before (at the
// start, the CR LF of an imagined line before the bytes), the next byte of the output and the
// next free title slot.
struct CompactCursor {
    std::uint64_t crBefore = std::uint64_t{1} << 62;
    std::uint64_t lfBefore = std::uint64_t{1} << 63;
    char* out = nullptr;
    std::uint32_t* titles = nullptr;
    // Where the output at `outBegin` of the compaction kernel lies in the whole output.
    std::size_t outBase = 0;
};

// The block kernels of each set (kernels.h), built for LibraryRule. The scan kernel scans
// `blocks` blocks of 64 bytes from `p`, the first at position `base` of the bytes, each
// readable kBlockBefore bytes before and kBlockAfter after; it writes the title starts found
// from `out` on (see noteTitles) and returns the end, and sets `faulty` when the blocks are
// not compact. The compaction kernel compacts `blocks` blocks from `p`, each readable 128 bytes
// on (see compactBlocks).
std::uint32_t* scanBlocksPlain(const char* p, std::size_t blocks, std::size_t base,
                               std::uint32_t* out, bool& faulty);
// The scan kernels that mix the blocks into StreamHash's lanes as well (kernels.h).
std::uint32_t* scanMixBlocksPlain(const char* p, std::size_t blocks, std::size_t base,
                                  std::uint32_t* out, bool& faulty, std::uint64_t (&lanes)[4],
                                  std::uint64_t index);
std::uint32_t* scanMixBlocksSse2(const char* p, std::size_t blocks, std::size_t base,
                                 std::uint32_t* out, bool& faulty, std::uint64_t (&lanes)[4],
                                 std::uint64_t index);
std::uint32_t* scanMixBlocksAvx2(const char* p, std::size_t blocks, std::size_t base,
                                 std::uint32_t* out, bool& faulty, std::uint64_t (&lanes)[4],
                                 std::uint64_t index);
void compactBlocksPlain(const char* p, std::size_t blocks, const char* outBegin,
                        CompactCursor& cursor);
std::uint32_t* scanBlocksSse2(const char* p, std::size_t blocks, std::size_t base,
                              std::uint32_t* out, bool& faulty);
void compactBlocksSse2(const char* p, std::size_t blocks, const char* outBegin,
                       CompactCursor& cursor);
// Built with AVX2 enabled (compaction_avx2.cpp).
std::uint32_t* scanBlocksAvx2(const char* p, std::size_t blocks, std::size_t base,
                              std::uint32_t* out, bool& faulty);
void compactBlocksAvx2(const char* p, std::size_t blocks, const char* outBegin,
                       CompactCursor& cursor);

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

inline int bitCount(std::uint64_t mask) {
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_popcountll(mask);
#else
    int n = 0;
    for (; mask; mask &= mask - 1) ++n;
    return n;
#endif
}

// The compactness scan works on 64-byte blocks and needs, around each, the 2 bytes before
// (a CR LF there when the block starts the file) and after it the byte after the block and
// the rest of a marker that starts at its last byte (zeros past the end).
inline constexpr std::size_t kBlockBefore = 2;
template <class Rule>
inline constexpr std::size_t kBlockAfterFor = std::max<std::size_t>(1, Rule::markerLength - 1);
inline constexpr std::size_t kBlockAfter = kBlockAfterFor<LibraryRule>;

// Eight bytes of the marker from `from` on, as a load of them in this machine's byte order.
template <class Rule>
constexpr std::uint64_t markerWord(std::size_t from) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const std::size_t shift = std::endian::native == std::endian::little ? i : 7 - i;
        word |= std::uint64_t{static_cast<unsigned char>(Rule::marker[from + i])} << (8 * shift);
    }
    return word;
}

// The marker at `p`: two overlapping words where it is 8 to 16 bytes long (ten hyphens: at p
// and at p + 2).
template <class Rule>
inline bool isMarker(const char* p) {
    constexpr std::size_t n = Rule::markerLength;
    if constexpr (n >= 8 && n <= 16) {
        constexpr std::uint64_t head = markerWord<Rule>(0);
        constexpr std::uint64_t tail = markerWord<Rule>(n - 8);
        std::uint64_t a;
        std::uint64_t b;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + n - 8, 8);
        return (a == head) & (b == tail);
    } else {
        return std::memcmp(p, Rule::marker.data(), n) == 0;
    }
}

// Bit i set where byte i of the 64 at `p` is a CR, an LF, the marker's first byte.
struct ByteMasks {
    std::uint64_t cr;
    std::uint64_t lf;
    std::uint64_t first;
};

// The faults of the blocks scanned, gathered without a branch per block. A fault is a CR at
// byte i that is lone (no LF at i+1) or that starts a line (a CR at i-2, whose LF is at i-1
// unless that CR is lone): every line of a compact file is non-empty and ends with CR LF.
// CR, LF and the marker's bytes are never the trail byte of a two-byte character, so all this
// is safe on undecoded text. scanBlock returns the bytes of block `p` that follow a CR LF and
// are the marker's first byte: where a title line may start. (The LF too, not only the CR,
// so that the starts noted are a shortest title line apart even in bytes that are not
// compact, which is what the room for them is sized by.)

// Portable code, without vector instructions of its own.
struct PlainIsa {
    struct LineFaults {
        bool bits = false;
        bool any() const { return bits; }
    };

    template <class Rule>
    static std::uint64_t scanBlock(const char* p, LineFaults& faults) {
        std::uint64_t starts = 0;
        for (int i = 0; i < 64; ++i) {
            const bool crBefore = p[i - 2] == '\r';
            faults.bits |= p[i] == '\r' && (p[i + 1] != '\n' || crBefore);
            starts |=
                static_cast<std::uint64_t>(p[i] == Rule::first && crBefore && p[i - 1] == '\n')
                << i;
        }
        return starts;
    }

    template <class Rule>
    static ByteMasks byteMasks(const char* p) {
        ByteMasks m{0, 0, 0};
        for (int i = 0; i < 64; ++i) {
            m.cr |= std::uint64_t{p[i] == '\r'} << i;
            m.lf |= std::uint64_t{p[i] == '\n'} << i;
            m.first |= std::uint64_t{p[i] == Rule::first} << i;
        }
        return m;
    }

    static void copyBlock(char* to, const char* from) { std::memcpy(to, from, 64); }
};

#if defined(QUARNEL_SSE2)
struct Sse2Isa {
    struct LineFaults {
        __m128i bits = _mm_setzero_si128();
        bool any() const {
            return _mm_movemask_epi8(_mm_cmpeq_epi8(bits, _mm_setzero_si128())) != 0xFFFF;
        }
    };

    template <class Rule>
    static std::uint64_t scanBlock(const char* p, LineFaults& faults) {
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i first = _mm_set1_epi8(Rule::first);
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
            faults.bits = _mm_or_si128(faults.bits,
                                       _mm_andnot_si128(_mm_andnot_si128(crBefore, lfAfter), isCr));
            const __m128i lineStart = _mm_and_si128(crBefore, _mm_cmpeq_epi8(load(-1), lf));
            const __m128i firstStart = _mm_and_si128(_mm_cmpeq_epi8(here, first), lineStart);
            starts |= static_cast<std::uint64_t>(
                          static_cast<std::uint16_t>(_mm_movemask_epi8(firstStart)))
                      << (16 * part);
        }
        return starts;
    }

    template <class Rule>
    static ByteMasks byteMasks(const char* p) {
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
        return {mask('\r'), mask('\n'), mask(Rule::first)};
    }

    static void copyBlock(char* to, const char* from) {
        for (int i = 0; i < 4; ++i)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * i),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * i)));
    }
};
#endif

#if defined(__AVX2__)
struct Avx2Isa {
    struct LineFaults {
        __m256i bits = _mm256_setzero_si256();
        bool any() const { return !_mm256_testz_si256(bits, bits); }
    };

    template <class Rule>
    static std::uint64_t scanBlock(const char* p, LineFaults& faults) {
        const __m256i cr = _mm256_set1_epi8('\r');
        const __m256i lf = _mm256_set1_epi8('\n');
        const __m256i first = _mm256_set1_epi8(Rule::first);
        std::uint64_t starts = 0;
        // The file's pages come from memory, not the caches: asked for 2 KiB ahead, a one-core
        // scan of a million entries took 12.6 ms instead of 14.5 (closer or further, no gain).
        // A prefetch never faults, past the end of the bytes too (the address is made as an
        // integer: a pointer past them would not be one).
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) + 2048),
                     _MM_HINT_T0);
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
            const __m256i lineStart = _mm256_and_si256(crBefore, _mm256_cmpeq_epi8(load(-1), lf));
            const __m256i firstStart = _mm256_and_si256(_mm256_cmpeq_epi8(here, first), lineStart);
            starts |= static_cast<std::uint64_t>(
                          static_cast<std::uint32_t>(_mm256_movemask_epi8(firstStart)))
                      << (32 * half);
        }
        return starts;
    }

    template <class Rule>
    static ByteMasks byteMasks(const char* p) {
        const auto mask = [](__m256i low, __m256i high, char c) {
            const __m256i v = _mm256_set1_epi8(c);
            return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, v))) |
                   std::uint64_t{
                       static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, v)))}
                       << 32;
        };
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        return {mask(low, high, '\r'), mask(low, high, '\n'), mask(low, high, Rule::first)};
    }

    static void copyBlock(char* to, const char* from) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), high);
    }
};
#endif

// Writes `base` plus the index of each bit of `starts` where block `p` holds the marker to
// `out`, returns the end. Only the low 32 bits are kept (see TitleStarts). Most blocks hold no
// title or one, at unpredictable places: the first is stored unconditionally (garbage past the
// end, which the next store overwrites) and counted without a branch. So `out` needs room for
// one more than the titles (Rule::compactRoom).
template <class Rule>
inline std::uint32_t* noteTitles(std::uint32_t* out, std::size_t base, const char* p,
                                 std::uint64_t starts) {
    constexpr std::uint64_t kTop = std::uint64_t{1} << 63;  // keeps lowestBit defined at 0
    const auto low = static_cast<std::uint32_t>(base);
    const int first = lowestBit(starts | kTop);
    *out = low + static_cast<std::uint32_t>(first);
    out += (starts != 0) & isMarker<Rule>(p + first);
    starts &= starts - 1;
    for (; starts; starts &= starts - 1) {
        const int at = lowestBit(starts);
        if (isMarker<Rule>(p + at)) *out++ = low + static_cast<std::uint32_t>(at);
    }
    return out;
}

// The scan kernel that mixes each block into StreamHash's lanes as it scans it (see
// scanMixBlocksPlain): the bytes are read once, for both, while in the nearest cache. `Lanes`
// (stream_hash_lanes.h) takes the block as the hash's two blocks from `index` on, `index` even.
template <class Rule, class Isa, class Lanes>
std::uint32_t* scanMixBlocks(const char* p, std::size_t blocks, std::size_t base,
                             std::uint32_t* out, bool& faulty, std::uint64_t (&lanes)[4],
                             std::uint64_t index) {
    static_assert(kBlockAfterFor<Rule> >= Rule::markerLength - 1);
    typename Isa::LineFaults faults;
    Lanes mixed(lanes);
    for (std::size_t b = 0; b < blocks; ++b, p += 64, base += 64, index += 2) {
        const std::uint64_t starts = Isa::template scanBlock<Rule>(p, faults);
        mixed.mixPair(reinterpret_cast<const unsigned char*>(p), index);
        out = noteTitles<Rule>(out, base, p, starts);
    }
    mixed.store(lanes);
    faulty |= faults.any();
    return out;
}

// Lanes that take nothing: the scan alone.
struct NoLanes {
    explicit NoLanes(const std::uint64_t (&)[4]) {}
    void mixPair(const unsigned char*, std::uint64_t) {}
    void store(std::uint64_t (&)[4]) const {}
};

// The scan kernel (see scanBlocksPlain).
template <class Rule, class Isa>
std::uint32_t* scanBlocks(const char* p, std::size_t blocks, std::size_t base, std::uint32_t* out,
                          bool& faulty) {
    std::uint64_t none[4] = {};
    return scanMixBlocks<Rule, Isa, NoLanes>(p, blocks, base, out, faulty, none, 0);
}

// Compacts `blocks` 64-byte blocks from `p` (readable up to 128 bytes past each block's start,
// zeros past the end of the bytes) into `cursor.out`, which is written up to 64 bytes past
// what it keeps. Every CR ends a line, with the LF after it if there is one; a line starts
// after a line end. The CR of a line that starts there is dropped with its LF (an empty line),
// a lone CR ending a line gets its LF, and every other byte is kept: the bytes of a run without
// such edits are copied as they are. A title line starts with the marker where a line starts;
// its place in the output is its place in the block moved by the edits before it. `outBegin`
// is where the output starts, or the piece of it at `cursor.outBase`. `cursor.titles` needs
// room for one more than the titles (Rule::untidyRoom).
template <class Rule, class Isa>
void compactBlocks(const char* p, std::size_t blocks, const char* outBegin, CompactCursor& cursor) {
    // A marker that starts in a block is read within the 128 bytes.
    static_assert(Rule::markerLength <= 65, "a marker longer than a block needs more to read");
    char* out = cursor.out;
    std::uint32_t* titles = cursor.titles;
    std::uint64_t crBefore = cursor.crBefore;
    std::uint64_t lfBefore = cursor.lfBefore;
    for (std::size_t b = 0; b < blocks; ++b, p += 64) {
        const ByteMasks m = Isa::template byteMasks<Rule>(p);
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
        for (std::uint64_t starts = m.first & lineStart; starts; starts &= starts - 1) {
            const int i = lowestBit(starts);
            const std::uint64_t before = (std::uint64_t{1} << i) - 1;
            *titles = at + static_cast<std::uint32_t>(i + bitCount(addLf & before)) -
                      static_cast<std::uint32_t>(bitCount(drop & before));
            titles += isMarker<Rule>(p + i);
        }

        std::uint64_t edits = drop | addLf;
        if (edits == 0) {
            Isa::copyBlock(out, p);
            out += 64;
            continue;
        }
        // Each run is copied a whole block at a time and the output moved on by its length:
        // what lies past it is overwritten next.
        int from = 0;
        for (; edits; edits &= edits - 1) {
            const int i = lowestBit(edits);
            Isa::copyBlock(out, p + from);
            out += i - from;
            out[0] = '\r';
            out[1] = '\n';
            out += 2 * static_cast<int>((addLf >> i) & 1);
            from = i + 1;
        }
        Isa::copyBlock(out, p + from);
        out += 64 - from;
    }
    cursor.out = out;
    cursor.titles = titles;
    cursor.crBefore = crBefore;
    cursor.lfBefore = lfBefore;
}

}  // namespace
}  // namespace quarnel
