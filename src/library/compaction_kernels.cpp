// The plain and the SSE2 block kernels of the compactness scan and of compaction.
#include "library/line_masks.h"
#include "library/stream_hash_lanes.h"

namespace quarnel {

// Wraps the shared block templates as ordinary functions, one set for PlainIsa and one for
// Sse2Isa, handing the arguments on unchanged. LibraryRule is the line rule in both sets, so a
// change to it reaches them together. The SSE2 set exists only where QUARNEL_SSE2 is defined, so
// code that names it needs the same guard.
std::uint32_t* scanBlocksPlain(const char* p, std::size_t blocks, std::size_t base,
                               std::uint32_t* out, bool& faulty) {
    return scanBlocks<LibraryRule, PlainIsa>(p, blocks, base, out, faulty);
}

std::uint32_t* scanMixBlocksPlain(const char* p, std::size_t blocks, std::size_t base,
                                  std::uint32_t* out, bool& faulty, std::uint64_t (&lanes)[4],
                                  std::uint64_t index) {
    return scanMixBlocks<LibraryRule, PlainIsa, PlainLanes>(p, blocks, base, out, faulty, lanes,
                                                            index);
}

void compactBlocksPlain(const char* p, std::size_t blocks, const char* outBegin,
                        CompactCursor& cursor) {
    // Nothing is returned, so what the caller learns of the progress comes back through `cursor`.
    compactBlocks<LibraryRule, PlainIsa>(p, blocks, outBegin, cursor);
}

#if defined(QUARNEL_SSE2)
std::uint32_t* scanBlocksSse2(const char* p, std::size_t blocks, std::size_t base,
                              std::uint32_t* out, bool& faulty) {
    return scanBlocks<LibraryRule, Sse2Isa>(p, blocks, base, out, faulty);
}

std::uint32_t* scanMixBlocksSse2(const char* p, std::size_t blocks, std::size_t base,
                                 std::uint32_t* out, bool& faulty, std::uint64_t (&lanes)[4],
                                 std::uint64_t index) {
    // Only the line scan moves to SSE2: the hash lanes still go through PlainLanes, as in the
    // plain kernel.
    return scanMixBlocks<LibraryRule, Sse2Isa, PlainLanes>(p, blocks, base, out, faulty, lanes,
                                                           index);
}

void compactBlocksSse2(const char* p, std::size_t blocks, const char* outBegin,
                       CompactCursor& cursor) {
    compactBlocks<LibraryRule, Sse2Isa>(p, blocks, outBegin, cursor);
}
#endif

}  // namespace quarnel
