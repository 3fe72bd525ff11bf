#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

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

// The lanes of a pass that reads 64 bytes at a time, mixed two blocks at a time from an even
// block number on: in plain code, and (below) four lanes in one AVX2 register.
struct PlainLanes {
    std::uint64_t lanes[4];

    explicit PlainLanes(const std::uint64_t (&from)[4]) { std::memcpy(lanes, from, sizeof lanes); }
    void mixPair(const unsigned char* blocks, std::uint64_t index) {
        mixBlock(lanes, blocks, index);
        mixBlock(lanes, blocks + 32, index + 1);
    }
    void store(std::uint64_t (&to)[4]) const { std::memcpy(to, lanes, sizeof lanes); }
};

#if defined(__AVX2__)
// What a block adds to the lanes: lanes[i ^ 1] += words[i] (the 64-bit halves of each 128-bit
// part swapped) and lanes[i] += the product of the halves of its keyed word.
inline __m256i blockTerm(const unsigned char* block, __m256i keys) {
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
    const __m256i keyed = _mm256_xor_si256(words, keys);
    return _mm256_add_epi64(_mm256_shuffle_epi32(words, _MM_SHUFFLE(1, 0, 3, 2)),
                            _mm256_mul_epu32(keyed, _mm256_srli_epi64(keyed, 32)));
}

inline __m256i scrambled(__m256i acc, __m256i keys, __m256i prime) {
    const __m256i x = _mm256_xor_si256(_mm256_xor_si256(acc, _mm256_srli_epi64(acc, 47)), keys);
    // x * prime in 64 bits: low half times prime, plus the high half's product shifted.
    const __m256i low = _mm256_mul_epu32(x, prime);
    const __m256i high = _mm256_slli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(x, 32), prime), 32);
    return _mm256_add_epi64(low, high);
}

struct Avx2Lanes {
    static_assert(kScrambleBlocks % 2 == 0, "a pair of blocks never straddles a scramble");
    __m256i acc;
    __m256i keys = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kHashKeys));
    __m256i prime = _mm256_set1_epi64x(static_cast<long long>(kHashPrime32));

    explicit Avx2Lanes(const std::uint64_t (&from)[4])
        : acc(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from))) {}
    // Sums wrap: the pair's terms added first, then to the lanes, give the same lanes.
    void mixPair(const unsigned char* blocks, std::uint64_t index) {
        acc = _mm256_add_epi64(
            acc, _mm256_add_epi64(blockTerm(blocks, keys), blockTerm(blocks + 32, keys)));
        if (index % kScrambleBlocks == kScrambleBlocks - 2) acc = scrambled(acc, keys, prime);
    }
    void store(std::uint64_t (&to)[4]) const {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), acc);
    }
};
#endif

}  // namespace

// `count` whole blocks from block number `index` on: the kernels of the kernel table
// (kernels.h), the AVX2 one built with AVX2 enabled (stream_hash_avx2.cpp).
void mixBlocksPlain(std::uint64_t (&lanes)[4], const unsigned char* blocks, std::size_t count,
                    std::uint64_t index);
void mixBlocksAvx2(std::uint64_t (&lanes)[4], const unsigned char* blocks, std::size_t count,
                   std::uint64_t index);

}  // namespace quarnel
