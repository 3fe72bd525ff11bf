// Built with AVX2 enabled; called only where the processor has it.
#include "library/line_masks.h"

namespace quarnel {

long scanBlocksAvx2(const char* data, std::size_t size, std::size_t begin, std::size_t end,
                    ScanCarry& carry, std::size_t* titles) {
    return scanBlocks(data, size, begin, end, carry, titles,
                      [data](std::size_t base) { return data + base; });
}

}  // namespace quarnel
