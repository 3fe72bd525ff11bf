/*
 * Detects which instruction sets the processor has and turns that into complete tables of function
 * pointers, one table per set the build and processor both support. Detection feeds the list of
 * sets, the choice picks one entry from that list, and the result is kept for the rest of the run.
 * The list runs from plainest to best, and the choice relies on that order.
 */
#include "library/kernels.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "library/byte_search.h"
#include "library/cp936_blocks.h"
#include "library/cp936_encode.h"
#include "library/line_masks.h"
#include "library/stream_hash_lanes.h"

namespace quarnel {

// Flags start false and stay so for compilers and processors that neither branch covers, which
// leaves only the plain set to run.
Processor thisProcessor() {
    Processor has;
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    has.sse2 = __builtin_cpu_supports("sse2");
    has.ssse3 = __builtin_cpu_supports("ssse3");
    // GCC's and Clang's answer includes whether the system saves the AVX registers.
    has.avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#elif defined(_M_X64)
    has.sse2 = true;  // every x86-64 processor; the other sets are not built with this compiler
#endif
    return has;
}

std::vector<Kernels> kernelSetsFor(const Processor& has) {
    std::vector<Kernels> sets;
    Kernels plain;
    plain.set = KernelSet::Plain;
    plain.name = "plain";
    plain.scanBlocks = scanBlocksPlain;
    plain.scanMixBlocks = scanMixBlocksPlain;
    plain.compactBlocks = compactBlocksPlain;
    plain.mixBlocks = mixBlocksPlain;
    plain.decodeBlocks = cp936::decodeBlocksPlain;
    plain.encodeBlocks = cp936::encodeBlocksPlain;
    plain.findBytes = findBytesPlain;
    sets.push_back(plain);
#if defined(QUARNEL_SSE2)
    if (!has.sse2) return sets;
    // Copying the plain set first means a loop without an SSE2 version keeps a working pointer:
    // mixBlocks stays mixBlocksPlain here.
    Kernels sse2 = plain;
    sse2.set = KernelSet::Sse2;
    sse2.name = "sse2";
    sse2.scanBlocks = scanBlocksSse2;
    sse2.scanMixBlocks = scanMixBlocksSse2;
    sse2.compactBlocks = compactBlocksSse2;
    sse2.decodeBlocks = cp936::decodeBlocksSse2;
    sse2.encodeBlocks = cp936::encodeBlocksSse2;
    sse2.findBytes = findBytesSse2;
#if defined(QUARNEL_HAS_SSSE3_ENCODER)
    if (has.ssse3) sse2.encodeBlocks = cp936::encodeBlocksSsse3;
#endif
    sets.push_back(sse2);
#if defined(QUARNEL_HAS_AVX2_KERNELS)
    if (!has.avx2 || !has.ssse3) return sets;
    Kernels avx2 = sse2;  // the encoder stays the SSSE3 one: its loop gains nothing from AVX2
    avx2.set = KernelSet::Avx2;
    avx2.name = "avx2";
    avx2.scanBlocks = scanBlocksAvx2;
    avx2.scanMixBlocks = scanMixBlocksAvx2;
    avx2.compactBlocks = compactBlocksAvx2;
    avx2.mixBlocks = mixBlocksAvx2;
    avx2.decodeBlocks = cp936::decodeBlocksAvx2;
    avx2.findBytes = findBytesAvx2;
    sets.push_back(avx2);
#endif
#else
    static_cast<void>(has);
#endif
    return sets;
}

Kernels chooseKernels(const char* request, const Processor& processor, std::string& notice) {
    notice.clear();
    const std::vector<Kernels> sets = kernelSetsFor(processor);
    // The plain set is pushed unconditionally, so back() always has an element. Returning by value
    // copies it out before `sets` is destroyed.
    const Kernels& best = sets.back();
    if (!request || !*request) return best;
    const std::string_view wanted = request;
    // The match is exact and case-sensitive, so "AVX2" is reported as no such set.
    for (const Kernels& set : sets)
        if (wanted == set.name) return set;
    // Separates a real name that is unavailable from an unknown one: "avx2" where only SSE2 runs
    // gives "cannot run it; using sse2".
    const bool known = wanted == "plain" || wanted == "sse2" || wanted == "avx2";
    notice =
        "QUARNEL_KERNELS=" + std::string(wanted) +
        (known ? ": this build or processor cannot run it" : ": no such set (plain, sse2, avx2)") +
        "; using " + best.name;
    return best;
}

const Kernels& kernels() {
    // A function-local static is initialised once even if several threads call first together, so
    // later changes to the environment have no effect.
    static const Kernels chosen = [] {
        std::string notice;
        const Kernels set = chooseKernels(std::getenv("QUARNEL_KERNELS"), thisProcessor(), notice);
        if (!notice.empty()) std::fprintf(stderr, "%s\n", notice.c_str());
        return set;
    }();
    return chosen;
}

const std::vector<Kernels>& kernelSetsHere() {
    static const std::vector<Kernels> sets = kernelSetsFor(thisProcessor());
    return sets;
}

}  // namespace quarnel
