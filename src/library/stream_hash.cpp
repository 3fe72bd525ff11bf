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

constexpr std::uint64_t kInitialLanes[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull,
                                            0xA4093822299F31D0ull, 0x082EFA98EC4E6C89ull};

// The digest of chunk number `index`, `length` bytes long, from its lanes and the bytes of its
// last, unfinished block. Each step is a bijection of what it takes in, so that a change of one
// lane, or of the bytes left over, always changes the chunk's digest.
std::uint64_t chunkDigest(const std::uint64_t (&lanes)[4], const unsigned char* pending,
                          std::uint64_t length, std::uint64_t index) {
    std::uint64_t h = avalanche(avalanche(index + 0x9E3779B97F4A7C15ull) ^ length);
    for (int i = 0; i < 4; ++i) h = avalanche(h ^ lanes[i]);
    const auto left = static_cast<unsigned>(length % 32);
    for (unsigned i = 0; i < left; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, pending + i, left - i < 8 ? left - i : 8);
        h = avalanche(h ^ word);
    }
    return h;
}

}  // namespace

void mixBlocksPlain(std::uint64_t (&lanes)[4], const unsigned char* blocks, std::size_t count,
                    std::uint64_t index) {
    for (std::size_t b = 0; b < count; ++b) mixBlock(lanes, blocks + 32 * b, index + b);
}

StreamHash::StreamHash() {
    restartChunk();
}

StreamHash StreamHash::startingAt(std::uint64_t offset) {
    StreamHash part;
    part.m_start = offset;
    part.m_size = offset;
    return part;
}

void StreamHash::restartChunk() {
    std::memcpy(m_lanes, kInitialLanes, sizeof m_lanes);
}

void StreamHash::finishChunk() {
    m_chunks += chunkDigest(m_lanes, m_pending, kChunk, m_size / kChunk - 1);
    restartChunk();
}

void StreamHash::update(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    while (n != 0) {
        const auto inChunk = static_cast<std::size_t>(m_size % kChunk);
        std::size_t piece = n < kChunk - inChunk ? n : kChunk - inChunk;
        n -= piece;
        const auto pending = static_cast<unsigned>(inChunk % kBlock);
        std::uint64_t index = inChunk / kBlock;  // of the block now being filled, in its chunk
        m_size += piece;
        std::uint64_t lanes[4] = {m_lanes[0], m_lanes[1], m_lanes[2], m_lanes[3]};
        if (pending != 0) {  // complete a block left over from the previous piece
            const std::size_t take = piece < kBlock - pending ? piece : kBlock - pending;
            std::memcpy(m_pending + pending, p, take);
            p += take;
            piece -= take;
            if (pending + take < kBlock) return;  // all taken: n is 0
            mixBlock(lanes, m_pending, index++);
        }
        const std::size_t count = piece / kBlock;
        kernels().mixBlocks(lanes, p, count, index);  // the same lanes in every set
        p += count * kBlock;
        piece -= count * kBlock;
        if (piece != 0) std::memcpy(m_pending, p, piece);
        p += piece;
        for (int i = 0; i < 4; ++i) m_lanes[i] = lanes[i];
        if (m_size % kChunk == 0) finishChunk();
    }
}

std::uint64_t StreamHash::digest() const {
    std::uint64_t sum = m_chunks;
    if (const std::uint64_t length = m_size % kChunk; length != 0)
        sum += chunkDigest(m_lanes, m_pending, length, m_size / kChunk);
    return avalanche(avalanche(m_size * 0xC2B2AE3D27D4EB4Full) ^ sum);
}

bool StreamHash::join(const StreamHash& next) {
    if (next.m_start != m_size || m_size % kChunk != 0) return false;
    m_chunks += next.m_chunks;
    m_size = next.m_size;
    std::memcpy(m_lanes, next.m_lanes, sizeof m_lanes);
    std::memcpy(m_pending, next.m_pending, sizeof m_pending);
    return true;
}

}  // namespace quarnel
