#include "library/cp936.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "library/line_masks.h"

namespace quarnel::cp936 {
namespace {

// Two-byte cells, row = lead - 0x81, column from kTrailColumn; 0 = unmapped.
constexpr std::uint16_t kCells[126 * 190] = {
#include "cp936_table.inc"
};

constexpr char16_t kEuro = 0x20AC;      // single byte 0x80
constexpr char16_t kLastByte = 0xF8F5;  // single byte 0xFF
constexpr char16_t kEscapeBase = 0xDC00;

constexpr std::array<std::int16_t, 256> kTrailColumn = [] {
    std::array<std::int16_t, 256> column{};
    for (int b = 0; b < 256; ++b)
        column[b] = b >= 0x40 && b <= 0x7E ? b - 0x40 : b >= 0x80 && b <= 0xFE ? b - 0x41 : -1;
    return column;
}();

// Character -> its bytes: lead << 8 | trail for two-byte codes, the byte itself for ASCII
// (but NUL), 0x80 and 0xFF, 0 where the code page has no code.
const std::array<std::uint16_t, 0x10000>& encodeTable() {
    static const auto table = [] {
        auto t = std::make_unique<std::array<std::uint16_t, 0x10000>>();
        t->fill(0);
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x40; trail <= 0xFE; ++trail)
                if (kTrailColumn[trail] >= 0)
                    if (const auto c = kCells[(lead - 0x81) * 190 + kTrailColumn[trail]])
                        (*t)[c] = static_cast<std::uint16_t>(lead << 8 | trail);
        for (int c = 1; c < 0x80; ++c) (*t)[c] = static_cast<std::uint16_t>(c);
        (*t)[kEuro] = 0x80;
        (*t)[kLastByte] = 0xFF;
        return t;
    }();
    return *table;
}

constexpr std::uint64_t kHighBits8 = 0x8080808080808080ull;
constexpr std::uint64_t kNonAscii16 = 0xFF80FF80FF80FF80ull;

// Decoding without a branch per character: the character a lead and trail byte make, and
// what a byte alone decodes to. Every lead byte 0x81..0xFE with every trail byte makes a
// character in this code page (the table has no empty cell), so whether a character takes
// two bytes follows from the byte classes alone, and sixteen positions are classed at once.
struct DecodeTables {
    std::uint16_t pairs[0x10000];
    std::uint16_t single[256];
    bool everyPairMapped = true;
};

const DecodeTables& decodeTables() {
    static const auto tables = [] {
        auto t = std::make_unique<DecodeTables>();
        std::memset(t->pairs, 0, sizeof t->pairs);
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0; trail <= 0xFF; ++trail)
                if (kTrailColumn[trail] >= 0) {
                    const auto c = kCells[(lead - 0x81) * 190 + kTrailColumn[trail]];
                    t->pairs[lead << 8 | trail] = c;
                    t->everyPairMapped = t->everyPairMapped && c != 0;
                }
        for (int b = 0; b < 256; ++b)
            t->single[b] = static_cast<std::uint16_t>(b < 0x80    ? b
                                                      : b == 0x80 ? kEuro
                                                      : b == 0xFF ? kLastByte
                                                                  : kEscapeBase + b);
        return t;
    }();
    return *tables;
}

// Bit i set where byte i of the 16 at `p` is a lead byte followed by a trail byte (`p` has 17
// bytes to read).
inline unsigned pairStarts(const unsigned char* p) {
#ifdef QUARNEL_SSE2
    const auto in = [](__m128i x, char low, char span) {  // low <= x <= low + span, unsigned
        const __m128i shifted = _mm_sub_epi8(x, _mm_set1_epi8(low));
        return _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(span)), shifted);
    };
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i lead = in(here, static_cast<char>(0x81), 0x7D);
    const __m128i trail = _mm_andnot_si128(_mm_cmpeq_epi8(next, _mm_set1_epi8(0x7F)),
                                           in(next, 0x40, static_cast<char>(0xBE)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(lead, trail)));
#else
    unsigned mask = 0;
    for (int i = 0; i < 16; ++i)
        mask |= static_cast<unsigned>(p[i] >= 0x81 && p[i] <= 0xFE && kTrailColumn[p[i + 1]] >= 0)
                << i;
    return mask;
#endif
}

// The next eight characters from `p` (which has 17 bytes to read; eight characters take 16
// at most): the walk only shifts a mask; the table reads hang off it rather than lie on its
// path.
inline void decodeSixteen(const DecodeTables& t, const unsigned char*& p, char16_t*& dst) {
    const unsigned pairs = pairStarts(p);
    unsigned at = 0;
    for (int k = 0; k < 8; ++k) {  // a fixed count: no mispredicted loop end
        const unsigned two = (pairs >> at) & 1;
        const unsigned pair = t.pairs[p[at] << 8 | p[at + 1]];
        const unsigned single = t.single[p[at]];
        *dst++ = static_cast<char16_t>(single ^ ((single ^ pair) & (0u - two)));  // no branch
        at += 1 + two;
    }
    p += at;
}

}  // namespace

void decodeAppend(std::string_view bytes, std::u16string& out) {
    const std::size_t old = out.size();
    out.resize(old + bytes.size());  // never more than one unit per byte
    char16_t* const end = decodeTo(bytes, out.data() + old);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

char16_t* decodeTo(std::string_view bytes, char16_t* dst) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    const DecodeTables& tables = decodeTables();
    while (tables.everyPairMapped && end - p >= 17) {
        std::uint64_t words[2];
        std::memcpy(words, p, 16);
        if ((words[0] | words[1]) & kHighBits8) {
            decodeSixteen(tables, p, dst);
            continue;
        }
        for (int i = 0; i < 16; ++i) dst[i] = p[i];  // ASCII: widened sixteen at a time
        p += 16;
        dst += 16;
    }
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

std::optional<Unencodable> encodeAppend(std::u16string_view text, std::string& out,
                                        Escapes escapes) {
    const auto& table = encodeTable();
    const std::size_t old = out.size();
    out.resize(old + 2 * text.size());  // never more than two bytes per unit
    char* dst = out.data() + old;
    const char16_t* const begin = text.data();
    const char16_t* const end = begin + text.size();
    const char16_t* p = begin;
    while (p != end) {
        while (end - p >= 4) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & kNonAscii16) {
                // Mixed text: a character's length follows from the character itself (two
                // bytes unless ASCII, the euro sign or U+F8F5), so the next position never
                // waits for the table. A character without a code, and an ASCII character
                // (which may start a run), go on below.
                while (p != end) {
                    const char16_t c = *p;
                    const std::uint16_t code = table[c];
                    if (code == 0) break;
                    const unsigned two = (c >= 0x80) & (c != kEuro) & (c != kLastByte);
                    dst[0] = static_cast<char>(two ? code >> 8 : code);
                    dst[1] = static_cast<char>(code);
                    dst += 1 + two;
                    ++p;
                    if (c < 0x80) break;
                }
                break;
            }
            for (int i = 0; i < 4; ++i) dst[i] = static_cast<char>(p[i]);
            p += 4;
            dst += 4;
        }
        if (p == end) break;
        const char16_t c = *p;
        if (c < 0x80) {
            *dst++ = static_cast<char>(c);
            ++p;
            continue;
        }
        if (const std::uint16_t code = table[c]) {
            if (code > 0xFF) *dst++ = static_cast<char>(code >> 8);
            *dst++ = static_cast<char>(code & 0xFF);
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
    out.resize(static_cast<std::size_t>(dst - out.data()));
    return std::nullopt;
}

}  // namespace quarnel::cp936
