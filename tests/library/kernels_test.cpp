// Which kernel set a run takes, and that a forced set is the one every pass then uses.
#include "library/kernels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "library/cp936_encode.h"

namespace quarnel {
namespace {

// Checks how a request string and a processor description lead to a kernel set, and that the sets
// offered for a processor are whole and can run there. The first two tests pass made-up
// processors, so they do not depend on the processor they run on. The last one looks at the
// running process instead: it works out the expected set from QUARNEL_KERNELS and the list for
// this machine, then compares it with the set in use. The order of a list matters throughout, as
// plain comes first and the best set last.
constexpr Processor kEverything{true, true, true};
constexpr Processor kSse2Only{true, false, false};
constexpr Processor kNoAvx2{true, true, false};

// Taken from the list rather than written out, because a build may lack a set. back() needs a list
// that is not empty; the plain set in front sees to that.
std::string bestFor(const Processor& processor) {
    return kernelSetsFor(processor).back().name;
}

TEST(Kernels, request_takesTheSetNamedOrSaysWhichItTakesInstead) {
    const struct {
        const char* scenario;
        const char* request;
        Processor processor;
        std::string set;
        std::string notice;  // empty: none
    } cases[] = {
        {"nothing asked: the best", nullptr, kEverything, bestFor(kEverything), ""},
        {"an empty request: the best", "", kEverything, bestFor(kEverything), ""},
        {"plain", "plain", kEverything, "plain", ""},
        {"AVX2 on a processor without it", "avx2", kNoAvx2, bestFor(kNoAvx2),
         "QUARNEL_KERNELS=avx2: this build or processor cannot run it; using " + bestFor(kNoAvx2)},
        {"SSE2 on a processor without it", "sse2", Processor{}, "plain",
         "QUARNEL_KERNELS=sse2: this build or processor cannot run it; using plain"},
        {"no such set", "AVX2", kEverything, bestFor(kEverything),
         "QUARNEL_KERNELS=AVX2: no such set (plain, sse2, avx2); using " + bestFor(kEverything)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        // Starts non-empty, so the cases that expect no notice also prove that an old one is
        // cleared.
        std::string notice = "left over";
        const Kernels chosen = chooseKernels(c.request, c.processor, notice);
        EXPECT_EQ(chosen.name, c.set);
        EXPECT_EQ(notice, c.notice);
    }
}

// Every set is whole, and none holds code the processor cannot run.
TEST(Kernels, setsOfAProcessor_onlyWhatItRuns) {
    for (const Processor& processor : {Processor{}, kSse2Only, kNoAvx2, kEverything}) {
        const std::vector<Kernels> sets = kernelSetsFor(processor);
        ASSERT_FALSE(sets.empty());
        EXPECT_EQ(std::string(sets.front().name), "plain");
        for (const Kernels& set : sets) {
            SCOPED_TRACE(set.name);
            EXPECT_TRUE(set.scanBlocks && set.compactBlocks && set.mixBlocks && set.decodeBlocks &&
                        set.encodeBlocks);
            EXPECT_TRUE(set.set != KernelSet::Avx2 || processor.avx2);
            EXPECT_TRUE(set.set != KernelSet::Sse2 || processor.sse2);
        }
        if (!processor.sse2) {
            EXPECT_EQ(sets.size(), 1u);
        }
#if defined(__SSE2__) || defined(_M_X64)
        if (processor.sse2 && !processor.ssse3) {
            EXPECT_EQ(sets.back().encodeBlocks, &cp936::encodeBlocksSse2);  // not the SSSE3 one
        }
#endif
    }
}

// ctest runs the engine's tests with QUARNEL_KERNELS set to each set the build has.
TEST(Kernels, thisRun_takesTheSetAskedFor) {
    const char* request = std::getenv("QUARNEL_KERNELS");
    const std::vector<Kernels>& here = kernelSetsHere();
    ASSERT_FALSE(here.empty());
    // A request that matches no set by its exact name leaves the last set expected, the same
    // fallback chooseKernels makes.
    std::string expected = here.back().name;
    if (request)
        for (const Kernels& set : here)
            if (set.name == std::string(request)) expected = set.name;
    EXPECT_EQ(kernels().name, expected);
    std::printf("kernels of this run: %s\n", kernels().name);
}

}  // namespace
}  // namespace quarnel
