#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "library/cp936.h"

// The encoder's inner loop in its versions for different processors, apart so that each can be
// held to the same results.
namespace quarnel::cp936 {

// Encodes eight units at a time from `p` with `table` (character -> its bytes, lead byte low;
// 0 where there is no code) into `dst`, which has room for two bytes per unit, while eight are
// left before `stop`. Stops before eight units of which one has no code (or is NUL, which the
// table leaves to the caller as well); `p` and `dst` end where it stopped.
// The versions are the kernel table's (kernels.h); encodeAppend takes the run's.
using EncodeBlocks = void (*)(const char16_t*& p, const char16_t* stop, char*& dst,
                              const std::uint16_t* table);
void encodeBlocksPlain(const char16_t*& p, const char16_t* stop, char*& dst,
                       const std::uint16_t* table);
void encodeBlocksSse2(const char16_t*& p, const char16_t* stop, char*& dst,
                      const std::uint16_t* table);
// Built with SSSE3 enabled (where the compiler can); reached only where the processor has it.
void encodeBlocksSsse3(const char16_t*& p, const char16_t* stop, char*& dst,
                       const std::uint16_t* table);

// encodeAppend with the given version of the inner loop.
std::optional<Unencodable> encodeAppendWith(EncodeBlocks blocks, std::u16string_view text,
                                            std::string& out, Escapes escapes);

}  // namespace quarnel::cp936
