// Built with AVX2 enabled; reached only through the kernel table, where the processor has it.
// The same arithmetic as mixBlock, four lanes in one register.
#include <immintrin.h>

#include "library/stream_hash_lanes.h"

namespace quarnel {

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
        if (run == toScramble) acc = scrambled(acc, keys, prime);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), acc);
}

}  // namespace quarnel
