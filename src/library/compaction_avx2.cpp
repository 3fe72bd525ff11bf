// Built with AVX2 enabled; reached only through the kernel table, where the processor has it.
#include "library/line_masks.h"
#include "library/stream_hash_lanes.h"

namespace quarnel {

// Binds the shared block templates to AVX2, so the scan, the scan that also mixes the hash and the
// compaction follow the same LibraryRule as the plain and SSE2 kernels.
std::uint32_t* scanBlocksAvx2(const char* p, std::size_t blocks, std::size_t base,
                              std::uint32_t* out, bool& faulty) {
    return scanBlocks<LibraryRule, Avx2Isa>(p, blocks, base, out, faulty);
}

std::uint32_t* scanMixBlocksAvx2(const char* p, std::size_t blocks, std::size_t base,
                                 std::uint32_t* out, bool& faulty, std::uint64_t (&lanes)[4],
                                 std::uint64_t index) {
    // The hash lanes go through Avx2Lanes here, while the SSE2 kernel of this scan keeps
    // PlainLanes.
    return scanMixBlocks<LibraryRule, Avx2Isa, Avx2Lanes>(p, blocks, base, out, faulty, lanes,
                                                          index);
}

void compactBlocksAvx2(const char* p, std::size_t blocks, const char* outBegin,
                       CompactCursor& cursor) {
    compactBlocks<LibraryRule, Avx2Isa>(p, blocks, outBegin, cursor);
}

}  // namespace quarnel
