// The plain and the SSE2 block kernels of the compactness scan and of compaction.
#include "library/line_masks.h"

namespace quarnel {

std::uint32_t* scanBlocksPlain(const char* p, std::size_t blocks, std::size_t base,
                               std::uint32_t* out, bool& faulty) {
    return scanBlocks<LibraryRule, PlainIsa>(p, blocks, base, out, faulty);
}

void compactBlocksPlain(const char* p, std::size_t blocks, const char* outBegin,
                        CompactCursor& cursor) {
    compactBlocks<LibraryRule, PlainIsa>(p, blocks, outBegin, cursor);
}

#if defined(QUARNEL_SSE2)
std::uint32_t* scanBlocksSse2(const char* p, std::size_t blocks, std::size_t base,
                              std::uint32_t* out, bool& faulty) {
    return scanBlocks<LibraryRule, Sse2Isa>(p, blocks, base, out, faulty);
}

void compactBlocksSse2(const char* p, std::size_t blocks, const char* outBegin,
                       CompactCursor& cursor) {
    compactBlocks<LibraryRule, Sse2Isa>(p, blocks, outBegin, cursor);
}
#endif

}  // namespace quarnel
