#include "library/stream_hash.h"

#include <cstring>

#include "library/kernels.h"
#include "library/stream_hash_lanes.h"

namespace quarnel {

namespace {

constexpr std::uint64_t avalanche(std::uint64_t h) {
    h ^= h >> 33;  // murmur3 fmix64
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

}  // namespace

void mixBlocksPlain(std::uint64_t (&lanes)[4], const unsigned char* blocks, std::size_t count,
                    std::uint64_t index) {
    for (std::size_t b = 0; b < count; ++b) mixBlock(lanes, blocks + 32 * b, index + b);
}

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
    const std::size_t count = n / kBlock;
    kernels().mixBlocks(lanes, p, count, index);  // the same lanes in every set
    p += count * kBlock;
    n -= count * kBlock;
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
