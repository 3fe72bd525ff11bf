#include "library/cp936.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "library/cp936_blocks.h"
#include "library/cp936_encode.h"
#include "library/cp936_lanes.h"
#include "library/kernels.h"

namespace quarnel::cp936 {
namespace {

// Two-byte cells, row = lead - 0x81, column from kTrailColumn; 0 = unmapped.
constexpr std::uint16_t kCells[126 * 190] = {
#include "cp936_table.inc"
};

constexpr char16_t kEscapeBase = 0xDC00;

constexpr std::array<std::int16_t, 256> kTrailColumn = [] {
    std::array<std::int16_t, 256> column{};
    for (int b = 0; b < 256; ++b)
        column[b] = b >= 0x40 && b <= 0x7E ? b - 0x40 : b >= 0x80 && b <= 0xFE ? b - 0x41 : -1;
    return column;
}();

// Character -> its bytes in the order they are written (lead byte low, trail byte high) for
// two-byte codes, the byte itself for ASCII (but NUL), 0x80 and 0xFF, 0 where the code page
// has no code.
const std::array<std::uint16_t, 0x10000>& encodeTable() {
    static const auto table = [] {
        auto t = std::make_unique<std::array<std::uint16_t, 0x10000>>();
        t->fill(0);
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x40; trail <= 0xFE; ++trail)
                if (kTrailColumn[trail] >= 0)
                    if (const auto c = kCells[(lead - 0x81) * 190 + kTrailColumn[trail]])
                        (*t)[c] = static_cast<std::uint16_t>(trail << 8 | lead);
        for (int c = 1; c < 0x80; ++c) (*t)[c] = static_cast<std::uint16_t>(c);
        (*t)[kEuro] = 0x80;
        (*t)[kLastByte] = 0xFF;
        return t;
    }();
    return *table;
}

// Where each of eight characters starts in the output (offset[8]: where the next eight do),
// for every set of which of them take two bytes (bit k: character k).
struct EncodeLayout {
    std::uint8_t offset[9];
};

constexpr auto kEncodeLayouts = [] {
    std::array<EncodeLayout, 256> layouts{};
    for (unsigned twos = 0; twos < 256; ++twos) {
        std::uint8_t at = 0;
        for (int k = 0; k < 8; ++k) {
            layouts[twos].offset[k] = at;
            at = static_cast<std::uint8_t>(at + 1 + (twos >> k & 1));
        }
        layouts[twos].offset[8] = at;
    }
    return layouts;
}();

// Units encoded per zero-filled stretch of the output.
constexpr std::size_t kEncodeChunk = 4096;

constexpr std::uint64_t kHighBits8 = 0x8080808080808080ull;

const DecodeTable& decodeTable() {
    static const auto table = [] {
        auto t = std::make_unique<DecodeTable>();
        std::memset(t->cell, 0, sizeof t->cell);
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0; trail <= 0xFF; ++trail)
                if (kTrailColumn[trail] >= 0) {
                    const auto c = kCells[(lead - 0x81) * 190 + kTrailColumn[trail]];
                    t->cell[lead << 8 | trail] = c;
                    t->everyPairMapped = t->everyPairMapped && c != 0;
                }
        for (int b = 0; b < 256; ++b)
            t->cell[b] = static_cast<std::uint16_t>(b < 0x80    ? b
                                                    : b == 0x80 ? kEuro
                                                    : b == 0xFF ? kLastByte
                                                                : kEscapeBase + b);
        return t;
    }();
    return *table;
}

// Byte classes of the 64 bytes at `p` (which has 65 to read): bit i of `pairs` where byte i is
// a lead byte followed by a trail byte, of `high` where byte i is not ASCII.
struct Classes {
    std::uint64_t pairs = 0;
    std::uint64_t high = 0;
};

template <bool Vector>
inline Classes classify(const unsigned char* p) {
    Classes c;
#ifdef QUARNEL_SSE2
    if constexpr (Vector) {
        const auto in = [](__m128i x, char low, char span) {  // low <= x <= low + span, unsigned
            const __m128i shifted = _mm_sub_epi8(x, _mm_set1_epi8(low));
            return _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(span)), shifted);
        };
        for (int i = 0; i < 4; ++i) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i + 1));
            const __m128i lead = in(here, static_cast<char>(0x81), 0x7D);
            const __m128i trail = _mm_andnot_si128(_mm_cmpeq_epi8(next, _mm_set1_epi8(0x7F)),
                                                   in(next, 0x40, static_cast<char>(0xBE)));
            c.pairs |= std::uint64_t{static_cast<std::uint16_t>(
                           _mm_movemask_epi8(_mm_and_si128(lead, trail)))}
                       << (16 * i);
            c.high |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(here))}
                      << (16 * i);
        }
        return c;
    }
#endif
    for (int i = 0; i < 64; ++i) {
        c.pairs |= std::uint64_t{p[i] >= 0x81 && p[i] <= 0xFE && kTrailColumn[p[i + 1]] >= 0} << i;
        c.high |= std::uint64_t{p[i] >= 0x80} << i;
    }
    return c;
}

// std::popcount is a library call without the POPCNT instruction, which x86-64 does not
// promise; this is a few instructions inline.
inline int bitCount(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

// Decodes the 64 bytes at `p` (65 to read) to `dst`, which has room for 64 units, with SSE2
// where `Vector`.
template <bool Vector>
inline char16_t* decodeBlock(const DecodeTable& t, const unsigned char* p, char16_t* dst,
                             std::uint64_t& carry) {
    const Classes c = classify<Vector>(p);
    if (!c.high && !carry) {  // ASCII: widened as it is
#ifdef QUARNEL_SSE2
        if constexpr (Vector) {
            const __m128i zero = _mm_setzero_si128();
            for (int i = 0; i < 4; ++i) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * i),
                                 _mm_unpacklo_epi8(x, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * i + 8),
                                 _mm_unpackhi_epi8(x, zero));
            }
            return dst + 64;
        }
#endif
        for (int i = 0; i < 64; ++i) dst[i] = p[i];
        return dst + 64;
    }
    const std::uint64_t second = secondBytes(c.pairs, carry);
    const std::uint64_t twoByte = c.pairs & ~second;
    alignas(16) std::uint16_t index[64];
    bool indexed = false;
#ifdef QUARNEL_SSE2
    if constexpr (Vector) {
        indexed = true;
        const __m128i bits =
            _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
        for (int i = 0; i < 4; ++i) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i + 1));
            // The 16 bits of this part as a byte mask.
            __m128i m = _mm_cvtsi32_si128(static_cast<int>((twoByte >> (16 * i)) & 0xFFFF));
            m = _mm_unpacklo_epi8(m, m);
            m = _mm_unpacklo_epi16(m, m);
            m = _mm_unpacklo_epi32(m, m);
            m = _mm_cmpeq_epi8(_mm_and_si128(m, bits), bits);
            const __m128i high = _mm_and_si128(here, m);
            const __m128i low = _mm_or_si128(_mm_and_si128(next, m), _mm_andnot_si128(m, here));
            _mm_store_si128(reinterpret_cast<__m128i*>(index + 16 * i),
                            _mm_unpacklo_epi8(low, high));
            _mm_store_si128(reinterpret_cast<__m128i*>(index + 16 * i + 8),
                            _mm_unpackhi_epi8(low, high));
        }
    }
#endif
    if (!indexed)
        for (int i = 0; i < 64; ++i)
            index[i] = static_cast<std::uint16_t>((twoByte >> i) & 1 ? p[i] << 8 | p[i + 1] : p[i]);
    // Eight characters a round, so that the loop ends on a count known up front; a round past
    // the last character writes into the room of this block (bit 63 keeps the bit search off
    // an empty mask).
    std::uint64_t starts = ~second;
    const int count = bitCount(starts);
    for (int k = 0; k < count; k += 8) {
        for (int j = 0; j < 8; ++j) {
            dst[k + j] =
                static_cast<char16_t>(t.cell[index[lowestBit(starts | std::uint64_t{1} << 63)]]);
            starts &= starts - 1;
        }
    }
    return dst + count;
}

template <bool Vector>
char16_t* decodeBlocksWith(const DecodeTable& table, const unsigned char* p, std::size_t blocks,
                           char16_t* dst, std::uint64_t& carry) {
    for (; blocks; --blocks, p += 64) dst = decodeBlock<Vector>(table, p, dst, carry);
    return dst;
}

}  // namespace

char16_t* decodeBlocksPlain(const DecodeTable& table, const unsigned char* p, std::size_t blocks,
                            char16_t* dst, std::uint64_t& carry) {
    return decodeBlocksWith<false>(table, p, blocks, dst, carry);
}

#ifdef QUARNEL_SSE2
char16_t* decodeBlocksSse2(const DecodeTable& table, const unsigned char* p, std::size_t blocks,
                           char16_t* dst, std::uint64_t& carry) {
    return decodeBlocksWith<true>(table, p, blocks, dst, carry);
}
#endif

void decodeAppend(std::string_view bytes, std::u16string& out) {
    const std::size_t old = out.size();
    out.resize(old + bytes.size());  // never more than one unit per byte
    char16_t* const end = decodeTo(bytes, out.data() + old);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

char16_t* decodeTo(std::string_view bytes, char16_t* dst) {
    return decodeToWith(kernels(), bytes, dst);
}

char16_t* decodeToWith(const Kernels& kernels, std::string_view bytes, char16_t* dst) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    const DecodeTable& table = decodeTable();
    std::uint64_t carry = 0;
    // Whole blocks while 65 bytes are left to read.
    const std::size_t blocks =
        table.everyPairMapped && bytes.size() >= 65 ? (bytes.size() - 1) / 64 : 0;
    dst = kernels.decodeBlocks(table, p, blocks, dst, carry);
    p += 64 * blocks;
    p += carry;  // the trail byte of the last block's last character
    // The last few bytes, where a lead byte may have no trail byte after it.
    while (p != end) {
        // Mostly-ASCII text: widen eight bytes at a time while none has its high bit set.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & kHighBits8) break;
            for (int i = 0; i < 8; ++i) dst[i] = p[i];
            p += 8;
            dst += 8;
        }
        if (p == end) break;
        const unsigned b = *p;
        if (b < 0x80) {
            *dst++ = static_cast<char16_t>(b);
            ++p;
            continue;
        }
        if (b != 0x80 && b != 0xFF && end - p >= 2) {
            const int column = kTrailColumn[p[1]];
            if (column >= 0) {
                if (const char16_t c = kCells[(b - 0x81) * 190 + column]) {
                    *dst++ = c;
                    p += 2;
                    continue;
                }
            }
        }
        // One byte only, so a following ASCII byte is read on its own.
        *dst++ = b == 0x80 ? kEuro : b == 0xFF ? kLastByte : static_cast<char16_t>(kEscapeBase + b);
        ++p;
    }
    return dst;
}

std::u16string decode(std::string_view bytes) {
    std::u16string out;
    decodeAppend(bytes, out);
    return out;
}

namespace {

// With SSE2 where `Vector`.
template <bool Vector>
void encodeBlocksWith(const char16_t*& pRef, const char16_t* stop, char*& dstRef,
                      const std::uint16_t* table) {
    const char16_t* p = pRef;
    char* dst = dstRef;
    while (stop - p >= 8) {
        unsigned twos = 0;
        bool sized = false;
#ifdef QUARNEL_SSE2
        if constexpr (Vector) {
            if (narrowedOrSized(p, dst, twos)) {  // narrowed as it is
                p += 8;
                dst += 8;
                continue;
            }
            sized = true;
        }
#endif
        if (!sized)
            for (int k = 0; k < 8; ++k)
                twos |=
                    static_cast<unsigned>((p[k] >= 0x80) & (p[k] != kEuro) & (p[k] != kLastByte))
                    << k;
        // Eight characters without a branch each: where each goes is known before the table
        // is read.
        const EncodeLayout& layout = kEncodeLayouts[twos];
        std::uint32_t mapped = ~0u;  // bit 16 stays set while no code is 0
        for (int k = 0; k < 8; ++k) {
            const std::uint16_t code = table[p[k]];
            mapped &= code + 0xFFFFu;
            // The second byte of a one-byte code is overwritten by the next.
            std::memcpy(dst + layout.offset[k], &code, 2);
        }
        if (!(mapped & 0x10000)) break;
        p += 8;
        dst += layout.offset[8];
    }
    pRef = p;
    dstRef = dst;
}

}  // namespace

void encodeBlocksPlain(const char16_t*& p, const char16_t* stop, char*& dst,
                       const std::uint16_t* table) {
    encodeBlocksWith<false>(p, stop, dst, table);
}

#ifdef QUARNEL_SSE2
void encodeBlocksSse2(const char16_t*& p, const char16_t* stop, char*& dst,
                      const std::uint16_t* table) {
    encodeBlocksWith<true>(p, stop, dst, table);
}
#endif

std::optional<Unencodable> encodeAppend(std::u16string_view text, std::string& out,
                                        Escapes escapes) {
    return encodeAppendWith(kernels().encodeBlocks, text, out, escapes);
}

std::optional<Unencodable> encodeAppendWith(EncodeBlocks blocks, std::u16string_view text,
                                            std::string& out, Escapes escapes) {
    const std::uint16_t* const table = encodeTable().data();
    const std::size_t old = out.size();
    // Never more than two bytes per unit. The room is zero-filled a chunk at a time, just
    // before it is written, so that the fill stays in the cache instead of writing the whole
    // output twice.
    out.reserve(old + 2 * text.size());
    std::size_t written = old;
    const char16_t* const begin = text.data();
    const char16_t* const end = begin + text.size();
    const char16_t* p = begin;
    while (p != end) {
        const char16_t* const stop = p + std::min(static_cast<std::size_t>(end - p), kEncodeChunk);
        out.resize(written + 2 * static_cast<std::size_t>(stop - p));
        char* const base = out.data();
        char* dst = base + written;
        while (p != stop) {
            blocks(p, stop, dst, table);
            if (p == stop) break;
            // One by one: the last few units, and eight with a character without a code.
            const char16_t c = *p;
            if (c < 0x80) {
                *dst++ = static_cast<char>(c);
                ++p;
                continue;
            }
            if (const std::uint16_t code = table[c]) {
                *dst++ = static_cast<char>(code & 0xFF);
                if (code > 0xFF) *dst++ = static_cast<char>(code >> 8);
                ++p;
                continue;
            }
            if (escapes == Escapes::Restore && c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) {
                *dst++ = static_cast<char>(c - kEscapeBase);
                ++p;
                continue;
            }
            out.resize(old);
            char32_t character = c;
            if (c >= 0xD800 && c <= 0xDBFF && end - p >= 2 && p[1] >= 0xDC00 && p[1] <= 0xDFFF)
                character = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            // Everything before was encoded, so it holds no surrogate pair: units = code points.
            return Unencodable{character, static_cast<std::size_t>(p - begin)};
        }
        written = static_cast<std::size_t>(dst - base);
    }
    out.resize(written);
    return std::nullopt;
}

}  // namespace quarnel::cp936
