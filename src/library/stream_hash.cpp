#include "library/stream_hash.h"

#include <cstring>

namespace quarnel {

namespace {

constexpr std::uint64_t kMul1 = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t kMul2 = 0xC2B2AE3D27D4EB4Full;

constexpr std::uint64_t rotl(std::uint64_t x, int r) {
    return (x << r) | (x >> (64 - r));
}

}  // namespace

void StreamHash::mixWord(std::uint64_t word) {
    m_state = rotl(m_state ^ (word * kMul1), 29) * kMul2;
}

void StreamHash::update(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    unsigned pending = static_cast<unsigned>(m_size % 8);
    m_size += n;
    // Complete a word left over from the previous piece.
    while (pending != 0 && n != 0) {
        m_tail |= std::uint64_t{*p++} << (8 * pending);
        --n;
        if (++pending == 8) {
            mixWord(m_tail);
            m_tail = 0;
            pending = 0;
        }
    }
    for (; n >= 8; n -= 8, p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);  // native byte order: the digest is only compared locally
        mixWord(word);
    }
    for (unsigned i = 0; i < n; ++i) m_tail |= std::uint64_t{p[i]} << (8 * (pending + i));
}

std::uint64_t StreamHash::digest() const {
    std::uint64_t h = m_state ^ (m_tail * kMul1) ^ (m_size * kMul2);
    h ^= h >> 33;  // final avalanche (murmur3 fmix64)
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

}  // namespace quarnel
