// Built with AVX2 enabled; called only where the processor has it.
#include "library/line_masks.h"

namespace quarnel {

std::uint32_t* scanBlocksAvx2(const char* data, std::size_t begin, std::size_t end,
                              std::uint32_t* out, bool& faulty) {
    return scanBlocks(begin, end, out, faulty, [data](std::size_t base) { return data + base; });
}

void compactBlocksAvx2(const char* data, std::size_t begin, std::size_t end, const char* outBegin,
                       CompactCursor& cursor) {
    compactBlocks(begin, end, outBegin, cursor, [data](std::size_t base) { return data + base; });
}

}  // namespace quarnel
