#include "library/stream_hash.h"

#include <cstring>

namespace quarnel {

namespace {

// Multiply-accumulate in the manner of XXH3: each 64-bit lane takes the product of the two
// halves of its keyed word and the plain word of its neighbour (so no word can cancel out),
// and is scrambled every kScrambleBlocks blocks. Independent lanes and 32-bit products keep
// it at memory speed, and the compiler can turn the lanes into vector instructions.
constexpr std::uint64_t kKeys[4] = {0xBE4BA423396CFEB8ull, 0x1CAD21F72C81017Cull,
                                    0xDB979083E96DD4DEull, 0x1F67B3B7A4A44072ull};
constexpr std::uint64_t kPrime32 = 0x9E3779B1ull;
constexpr std::uint64_t kScrambleBlocks = 16;

constexpr std::uint64_t avalanche(std::uint64_t h) {
    h ^= h >> 33;  // murmur3 fmix64
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

// The lanes are the caller's locals: the input may alias anything, so lanes kept in the
// object would be stored and loaded again after every block.
inline void mixBlock(std::uint64_t (&lanes)[4], const unsigned char* block, std::uint64_t index) {
    std::uint64_t words[4];
    std::memcpy(words, block, sizeof words);  // native byte order: compared only locally
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t keyed = words[i] ^ kKeys[i];
        lanes[i ^ 1] += words[i];
        lanes[i] += (keyed & 0xFFFFFFFFu) * (keyed >> 32);
    }
    if (index % kScrambleBlocks == kScrambleBlocks - 1)
        for (int i = 0; i < 4; ++i) lanes[i] = (lanes[i] ^ (lanes[i] >> 47) ^ kKeys[i]) * kPrime32;
}

}  // namespace

void StreamHash::update(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    const auto pending = static_cast<unsigned>(m_size % kBlock);
    std::uint64_t index = m_size / kBlock;  // of the block now being filled
    m_size += n;
    std::uint64_t lanes[4] = {m_lanes[0], m_lanes[1], m_lanes[2], m_lanes[3]};
    if (pending != 0) {  // complete a block left over from the previous piece
        const std::size_t take = n < kBlock - pending ? n : kBlock - pending;
        std::memcpy(m_pending + pending, p, take);
        p += take;
        n -= take;
        if (pending + take < kBlock) return;
        mixBlock(lanes, m_pending, index++);
    }
    for (; n >= kBlock; n -= kBlock, p += kBlock) mixBlock(lanes, p, index++);
    if (n != 0) std::memcpy(m_pending, p, n);
    for (int i = 0; i < 4; ++i) m_lanes[i] = lanes[i];
}

std::uint64_t StreamHash::digest() const {
    std::uint64_t h = m_size * 0xC2B2AE3D27D4EB4Full;
    for (int i = 0; i < 4; ++i) h = avalanche(h ^ m_lanes[i]);
    const auto pending = static_cast<unsigned>(m_size % kBlock);
    for (unsigned i = 0; i < pending; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, m_pending + i, pending - i < 8 ? pending - i : 8);
        h = avalanche(h ^ word);
    }
    return h;
}

}  // namespace quarnel
