#include "library/byte_search.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "library/cp936.h"
#include "library/kernels.h"
#include "library/line_masks.h"

namespace quarnel {

namespace {

bool isLead(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}

bool isTrail(unsigned char b) {
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

}  // namespace

std::size_t findBytes(std::string_view haystack, std::string_view needle, std::size_t from) {
    if (needle.empty() || from > haystack.size()) return std::string_view::npos;
    const char* const found = kernels().findBytes(haystack.data() + from, haystack.size() - from,
                                                  needle.data(), needle.size());
    return found ? static_cast<std::size_t>(found - haystack.data()) : std::string_view::npos;
}

const char* findBytesPlain(const char* h, std::size_t size, const char* w, std::size_t n) {
    if (size < n) return nullptr;
    const char* const last = h + (size - n);  // the last possible start
    for (const char* p = h; p <= last; ++p) {
        p = static_cast<const char*>(std::memchr(p, w[0], static_cast<std::size_t>(last - p) + 1));
        if (!p) return nullptr;
        if (p[n - 1] == w[n - 1] && std::memcmp(p, w, n) == 0) return p;
    }
    return nullptr;
}

#ifdef QUARNEL_SSE2
const char* findBytesSse2(const char* h, std::size_t size, const char* w, std::size_t n) {
    if (size < n) return nullptr;
    const std::size_t last = size - n;  // the last possible start
    const __m128i first = _mm_set1_epi8(w[0]);
    const __m128i final = _mm_set1_epi8(w[n - 1]);
    // The places of 16 bytes from p where both bytes are.
    const auto candidates = [&](const char* p) {
        return _mm_and_si128(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), first),
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 1)), final));
    };
    // 64 places a step, one branch for all: as fast as the bytes come from memory.
    std::size_t i = 0;
    for (; i + 63 <= last; i += 64) {
        const __m128i m0 = candidates(h + i);
        const __m128i m1 = candidates(h + i + 16);
        const __m128i m2 = candidates(h + i + 32);
        const __m128i m3 = candidates(h + i + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3))) == 0)
            continue;
        const auto bits = [](__m128i m) {
            return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(m))};
        };
        for (std::uint64_t mask = bits(m0) | bits(m1) << 16 | bits(m2) << 32 | bits(m3) << 48; mask;
             mask &= mask - 1) {
            const std::size_t at = i + static_cast<std::size_t>(lowestBit(mask));
            if (std::memcmp(h + at, w, n) == 0) return h + at;
        }
    }
    return findBytesPlain(h + i, size - i, w, n);
}
#endif

bool startsCharacter(std::string_view bytes, std::size_t at) {
    return CharacterWalk(bytes).startsAt(at);
}

bool CharacterWalk::startsAt(std::size_t at) {
    // A byte below 0x40 is a character of its own and never a second byte, so the walk may
    // begin right after the last one before `at` (at the latest, the line's CR LF), or where
    // the last walk ended. Every lead byte followed by a second byte is a character in this
    // code page: none is unmapped.
    if (at < m_known) m_known = 0;  // asked out of order: walk from the beginning
    std::size_t p = at;
    while (p > m_known && static_cast<unsigned char>(m_bytes[p - 1]) >= 0x40) --p;
    while (p < at) {
        const bool pair = isLead(static_cast<unsigned char>(m_bytes[p])) &&
                          p + 1 < m_bytes.size() &&
                          isTrail(static_cast<unsigned char>(m_bytes[p + 1]));
        p += pair ? 2 : 1;
    }
    m_known = p;  // `at`, or the byte after it
    return p == at;
}

CharacterNeedle::CharacterNeedle(std::string b) : bytes(std::move(b)) {
    // The needle's own characters, walked as startsCharacter walks: its last byte ends on a
    // lone lead byte when a character starts there.
    endsOnLead = !bytes.empty() && isLead(static_cast<unsigned char>(bytes.back())) &&
                 startsCharacter(bytes, bytes.size() - 1);
}

bool CharacterNeedle::wholeAt(CharacterWalk& walk, std::size_t at) const {
    const std::string_view text = walk.bytes();
    const std::size_t end = at + bytes.size();
    return walk.startsAt(at) &&
           !(endsOnLead && end < text.size() && isTrail(static_cast<unsigned char>(text[end])));
}

std::size_t CharacterNeedle::findIn(std::string_view text) const {
    CharacterWalk walk(text);
    for (std::size_t at = findBytes(text, bytes, 0); at != std::string_view::npos;
         at = findBytes(text, bytes, at + 1))
        if (wholeAt(walk, at)) return at;
    return std::string_view::npos;
}

bool encodeForSearch(std::u16string_view text, std::string& out) {
    std::string bytes;
    if (cp936::encodeAppend(text, bytes, cp936::Escapes::Restore) || cp936::decode(bytes) != text)
        return false;
    out = std::move(bytes);
    return true;
}

}  // namespace quarnel
