// Built with AVX2 enabled; reached only through the kernel table, where the processor has it.
// The same arithmetic as mixBlock, four lanes in one register.
#include <immintrin.h>

#include "library/stream_hash_lanes.h"

namespace quarnel {

void mixBlocksAvx2(std::uint64_t (&lanes)[4], const unsigned char* blocks, std::size_t count,
                   std::uint64_t index) {
    __m256i acc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes));
    const __m256i keys = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kHashKeys));
    const __m256i prime = _mm256_set1_epi64x(static_cast<long long>(kHashPrime32));
    for (std::size_t b = 0; b < count; ++b, ++index) {
        const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blocks + 32 * b));
        const __m256i keyed = _mm256_xor_si256(words, keys);
        // lanes[i ^ 1] += words[i]: the 64-bit halves of each 128-bit part swapped.
        acc = _mm256_add_epi64(acc, _mm256_shuffle_epi32(words, _MM_SHUFFLE(1, 0, 3, 2)));
        acc = _mm256_add_epi64(acc, _mm256_mul_epu32(keyed, _mm256_srli_epi64(keyed, 32)));
        if (index % kScrambleBlocks == kScrambleBlocks - 1) {
            const __m256i x =
                _mm256_xor_si256(_mm256_xor_si256(acc, _mm256_srli_epi64(acc, 47)), keys);
            // x * prime in 64 bits: low half times prime, plus the high half's product shifted.
            const __m256i low = _mm256_mul_epu32(x, prime);
            const __m256i high =
                _mm256_slli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(x, 32), prime), 32);
            acc = _mm256_add_epi64(low, high);
        }
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), acc);
}

}  // namespace quarnel
