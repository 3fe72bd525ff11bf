#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quarnel {

// A fast 64-bit hash that can be fed in pieces: the digest does not depend on how the
// bytes were split. Used to tell whether the library still holds what this run wrote.
// The bytes are hashed in chunks of kChunk at fixed offsets, each on its own, and the chunks'
// digests are then summed: so a pass in parts (one per core, each from a chunk's start) gives
// the same digest as one pass, joined in order. Within a chunk, four independent lanes of eight
// bytes each, so that a 100 MB library hashes at memory speed rather than at the pace of one
// chain of multiplications. Not made to withstand crafted collisions: it only has to notice
// edits.
class StreamHash {
  public:
    static constexpr std::size_t kChunk = std::size_t{1} << 20;

    StreamHash();
    // The hash of the bytes from `offset` on (a multiple of kChunk), for one part of a pass:
    // join() puts the parts together.
    static StreamHash startingAt(std::uint64_t offset);

    void update(std::string_view bytes);
    // Continues the hash with `size` bytes whose blocks `mix(lanes, index)` mixes into the lanes
    // as a pass that reads them anyway does (Kernels::scanMixBlocks): the blocks from number
    // `index` of the chunk on. Only from a multiple of 64 bytes on, for a multiple of 64 bytes
    // up to the chunk's end at most; false, doing nothing, otherwise.
    template <class Mix>
    bool updateMixedBy(std::size_t size, Mix&& mix) {
        const auto inChunk = static_cast<std::size_t>(m_size % kChunk);
        if (inChunk % 64 != 0 || size % 64 != 0 || size > kChunk - inChunk) return false;
        std::uint64_t lanes[4] = {m_lanes[0], m_lanes[1], m_lanes[2], m_lanes[3]};
        mix(lanes, std::uint64_t{inChunk / kBlock});
        for (int i = 0; i < 4; ++i) m_lanes[i] = lanes[i];
        m_size += size;
        if (size != 0 && m_size % kChunk == 0) finishChunk();
        return true;
    }
    std::uint64_t digest() const;
    std::uint64_t size() const { return m_size; }

    // Continues this hash with `next`, the part that starts where this one ends (at a multiple
    // of kChunk). False, leaving this hash as it was, where it does not.
    bool join(const StreamHash& next);

    friend bool operator==(const StreamHash& a, const StreamHash& b) {
        return a.m_size == b.m_size && a.digest() == b.digest();
    }

  private:
    static constexpr unsigned kBlock = 32;

    void restartChunk();
    void finishChunk();

    std::uint64_t m_start = 0;             // where the bytes of this part begin
    std::uint64_t m_size = 0;              // where they end
    std::uint64_t m_chunks = 0;            // the sum of the digests of the whole chunks so far
    std::uint64_t m_lanes[4];              // those of the chunk now being filled
    unsigned char m_pending[kBlock] = {};  // the last size % kBlock bytes, not yet mixed
};

}  // namespace quarnel
