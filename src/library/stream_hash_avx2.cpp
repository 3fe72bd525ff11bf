// Built with AVX2 enabled; reached only through the kernel table, where the processor has it.
// The same arithmetic as mixBlock, four lanes in one register.
#include <immintrin.h>

#include "library/stream_hash_lanes.h"

namespace quarnel {

namespace {

// What block `words` adds to the lanes: lanes[i ^ 1] += words[i] (the 64-bit halves of each
// 128-bit part swapped) and lanes[i] += the product of the halves of its keyed word.
inline __m256i blockTerm(const unsigned char* block, __m256i keys) {
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
    const __m256i keyed = _mm256_xor_si256(words, keys);
    return _mm256_add_epi64(_mm256_shuffle_epi32(words, _MM_SHUFFLE(1, 0, 3, 2)),
                            _mm256_mul_epu32(keyed, _mm256_srli_epi64(keyed, 32)));
}

}  // namespace

// Sums wrap, so the blocks' terms between two scrambles can be added up apart, in two sums, and
// then to the lanes: the same lanes as adding each in turn, without a chain of two additions
// per block through them (which made the hash take the time of those additions, not of its
// reads).
void mixBlocksAvx2(std::uint64_t (&lanes)[4], const unsigned char* blocks, std::size_t count,
                   std::uint64_t index) {
    __m256i acc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes));
    const __m256i keys = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kHashKeys));
    const __m256i prime = _mm256_set1_epi64x(static_cast<long long>(kHashPrime32));
    while (count != 0) {
        // The blocks up to the next scramble, or to the end.
        const std::uint64_t toScramble = kScrambleBlocks - index % kScrambleBlocks;
        const std::size_t run = count < toScramble ? count : static_cast<std::size_t>(toScramble);
        __m256i even = _mm256_setzero_si256();
        __m256i odd = _mm256_setzero_si256();
        std::size_t b = 0;
        for (; b + 2 <= run; b += 2) {
            even = _mm256_add_epi64(even, blockTerm(blocks + 32 * b, keys));
            odd = _mm256_add_epi64(odd, blockTerm(blocks + 32 * (b + 1), keys));
        }
        if (b < run) even = _mm256_add_epi64(even, blockTerm(blocks + 32 * b, keys));
        acc = _mm256_add_epi64(acc, _mm256_add_epi64(even, odd));
        blocks += 32 * run;
        count -= run;
        index += run;
        if (run == toScramble) {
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
