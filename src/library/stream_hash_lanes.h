#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The block mixing of StreamHash, shared by its plain and its AVX2 translation unit; internal
// linkage throughout, so that code built for AVX2 is never shared with the other.
//
// Multiply-accumulate in the manner of XXH3: each 64-bit lane takes the product of the two
// halves of its keyed word and the plain word of its neighbour (so no word can cancel out),
// and is scrambled every kScrambleBlocks blocks of 32 bytes.
namespace quarnel {
namespace {

constexpr std::uint64_t kHashKeys[4] = {0xBE4BA423396CFEB8ull, 0x1CAD21F72C81017Cull,
                                        0xDB979083E96DD4DEull, 0x1F67B3B7A4A44072ull};
constexpr std::uint64_t kHashPrime32 = 0x9E3779B1ull;
constexpr std::uint64_t kScrambleBlocks = 16;

// Block number `index` of the stream; the lanes are the caller's locals (the input may alias
// anything, so lanes kept in an object would be stored and loaded after every block).
inline void mixBlock(std::uint64_t (&lanes)[4], const unsigned char* block, std::uint64_t index) {
    std::uint64_t words[4];
    std::memcpy(words, block, sizeof words);  // native byte order: compared only locally
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t keyed = words[i] ^ kHashKeys[i];
        lanes[i ^ 1] += words[i];
        lanes[i] += (keyed & 0xFFFFFFFFu) * (keyed >> 32);
    }
    if (index % kScrambleBlocks == kScrambleBlocks - 1)
        for (int i = 0; i < 4; ++i)
            lanes[i] = (lanes[i] ^ (lanes[i] >> 47) ^ kHashKeys[i]) * kHashPrime32;
}

}  // namespace

// `count` whole blocks from block number `index` on: the kernels of the kernel table
// (kernels.h), the AVX2 one built with AVX2 enabled (stream_hash_avx2.cpp).
void mixBlocksPlain(std::uint64_t (&lanes)[4], const unsigned char* blocks, std::size_t count,
                    std::uint64_t index);
void mixBlocksAvx2(std::uint64_t (&lanes)[4], const unsigned char* blocks, std::size_t count,
                   std::uint64_t index);

}  // namespace quarnel
