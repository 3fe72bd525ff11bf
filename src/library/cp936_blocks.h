#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "library/kernels.h"
#include "library/line_masks.h"

// The block decoder of code page 936, shared by the plain and the AVX2 translation unit:
// everything built from vector code here has internal linkage, so that code built for AVX2
// is never shared with the other.
namespace quarnel::cp936 {

// Decoding without a branch per character: one table indexed by lead << 8 | trail for the
// first byte of a two-byte character and by the byte itself (row 0, never a lead byte) for a
// character of one byte. Every lead byte 0x81..0xFE with every trail byte makes a character in
// this code page (checked at build, else the plain path), so which bytes start a character
// follows from the byte classes alone, and 64 positions are classed at once.
struct DecodeTable {
    std::uint16_t cell[0x10000];
    bool everyPairMapped = true;
};

// decodeTo with the block loop of `kernels`, which the processor runs; decodeTo takes the
// run's set (kernels.h). Tests hold each set to the plain definition.
char16_t* decodeToWith(const Kernels& kernels, std::string_view bytes, char16_t* out);

// The block loop of each kernel set: decodes `blocks` blocks of 64 bytes at `p` (64 * blocks + 1
// to read) to `dst`, which has room for 64 units a block. The AVX2 one is built with AVX2
// enabled (cp936_avx2.cpp).
char16_t* decodeBlocksPlain(const DecodeTable& table, const unsigned char* p, std::size_t blocks,
                            char16_t* dst, std::uint64_t& carry);
char16_t* decodeBlocksSse2(const DecodeTable& table, const unsigned char* p, std::size_t blocks,
                           char16_t* dst, std::uint64_t& carry);
char16_t* decodeBlocksAvx2(const DecodeTable& table, const unsigned char* p, std::size_t blocks,
                           char16_t* dst, std::uint64_t& carry);

namespace {

// The second bytes of the two-byte characters among 64 positions, given where a lead byte
// meets a trail byte (`pairs`) and whether the block before left its last lead byte's trail at
// position 0 (`carry`, updated for the next block). In a run of such positions the characters
// alternate from the run's first byte, so a run's parity decides: the carry of an addition
// finds the ends of the runs without a loop.
inline std::uint64_t secondBytes(std::uint64_t pairs, std::uint64_t& carry) {
    constexpr std::uint64_t kEven = 0x5555555555555555ull;
    pairs &= ~carry;
    const std::uint64_t follows = pairs << 1 | carry;
    const std::uint64_t oddStarts = pairs & ~kEven & ~follows;
    const std::uint64_t sum = oddStarts + pairs;
    carry = sum < oddStarts;
    return (kEven ^ (sum << 1)) & follows;
}

}  // namespace
}  // namespace quarnel::cp936
