#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "library/native_file.h"
#include "library/spare_cores.h"
#include "library/stream_hash.h"

namespace quarnel {

// A few blocks handed from the core that fills them to the one that writes them, and back.
class BlockRing {
  public:
    static constexpr std::size_t kBlock = native::BufferedWriter::kBlock;
    static constexpr std::size_t kBlocks = 4;

    // False where the blocks could not be had.
    bool allocate();

    // The filling side: the first block, then for each full one the next (once it is free).
    char* first();
    char* handOn(std::size_t size);
    void close(std::size_t size);  // the last block, however full, and the end
    // The writing side: the next full block (nothing at the end), given back once written.
    std::optional<std::string_view> take();
    void giveBack();

  private:
    std::unique_ptr<char[]> m_blocks;
    std::size_t m_sizes[kBlocks] = {};
    std::size_t m_filled = 0;  // blocks handed on so far
    std::size_t m_freed = 0;   // of those, written and given back
    bool m_closed = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// Fills the ring's blocks with the pieces it is handed, hashing each block as it is handed on
// (while it is still in the cache).
class BlockFiller {
  public:
    BlockFiller(BlockRing& ring, StreamHash& hash)
        : m_ring(ring), m_hash(hash), m_block(ring.first()) {}
    void put(std::string_view piece) {
        if (piece.size() < BlockRing::kBlock - m_used) {
            std::memcpy(m_block + m_used, piece.data(), piece.size());
            m_used += piece.size();
            return;
        }
        putAcross(piece);
    }
    void end();

  private:
    void putAcross(std::string_view piece);

    BlockRing& m_ring;
    StreamHash& m_hash;
    char* m_block;
    std::size_t m_used = 0;
};

// Writes to `out` the pieces `make` hands to the function it is given, in order, and hashes
// them into `hash`: another core makes and hashes them a block at a time while this one writes
// the blocks made before. False, with nothing written, where no other core may be used; the
// caller then makes and writes them itself. `make` may not throw.
template <class Make>
bool writeBeside(Make&& make, native::BufferedWriter& out, StreamHash& hash) {
    BlockRing ring;
    if (!ring.allocate()) return false;
    const auto fill = [&] {
        BlockFiller filler(ring, hash);
        make([&](std::string_view piece) { filler.put(piece); });
        filler.end();
    };
    const auto write = [&] {
        while (const std::optional<std::string_view> block = ring.take()) {
            out.put(*block);
            ring.giveBack();
        }
    };
    return spare_cores::runBeside(fill, write);
}

}  // namespace quarnel
