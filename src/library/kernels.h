#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The engine's inner loops over whole blocks and the searches' byte search, in one table per set of
// processor instructions, so that one choice, made once, decides which code every pass of a run
// takes.
namespace quarnel {

struct CompactCursor;
namespace cp936 {
struct DecodeTable;
}

enum class KernelSet { Plain, Sse2, Avx2 };

struct Kernels {
    KernelSet set = KernelSet::Plain;
    const char* name = "plain";  // as QUARNEL_KERNELS names it

    // The compactness scan and compaction over 64-byte blocks (line_masks.h).
    std::uint32_t* (*scanBlocks)(const char* p, std::size_t blocks, std::size_t base,
                                 std::uint32_t* out, bool& faulty) = nullptr;
    void (*compactBlocks)(const char* p, std::size_t blocks, const char* outBegin,
                          CompactCursor& cursor) = nullptr;
    // scanBlocks over blocks that StreamHash's lanes take too, in the same pass: the 64-byte
    // blocks are the hash's blocks of 32 bytes from number `index` (even) on, in their chunk.
    std::uint32_t* (*scanMixBlocks)(const char* p, std::size_t blocks, std::size_t base,
                                    std::uint32_t* out, bool& faulty, std::uint64_t (&lanes)[4],
                                    std::uint64_t index) = nullptr;
    // StreamHash's mixing of `count` blocks of 32 bytes from block number `index` on.
    void (*mixBlocks)(std::uint64_t (&lanes)[4], const unsigned char* blocks, std::size_t count,
                      std::uint64_t index) = nullptr;
    // The decoder's loop over `blocks` blocks of 64 bytes (64 * blocks + 1 to read).
    char16_t* (*decodeBlocks)(const cp936::DecodeTable& table, const unsigned char* p,
                              std::size_t blocks, char16_t* dst, std::uint64_t& carry) = nullptr;
    // The encoder's loop over eight units at a time (cp936_encode.h).
    void (*encodeBlocks)(const char16_t*& p, const char16_t* stop, char*& dst,
                         const std::uint16_t* table) = nullptr;
    // The searches' byte search (byte_search.h).
    const char* (*findBytes)(const char* haystack, std::size_t size, const char* needle,
                             std::size_t n) = nullptr;
};

// What the processor running this can do, as far as the kernels care.
struct Processor {
    bool sse2 = false;
    bool ssse3 = false;
    bool avx2 = false;  // with POPCNT and the system saving the AVX state
};
Processor thisProcessor();

// The sets this build has that `processor` runs, plainest first (the encoder of the SSE2 set
// is the SSSE3 one where the processor has it).
std::vector<Kernels> kernelSetsFor(const Processor& processor);

// The set a run takes: the best `processor` runs, or the one `request` (QUARNEL_KERNELS:
// plain, sse2 or avx2) names. A request this build or processor cannot run, or one of no set,
// gets the best set it can run instead, and `notice` says so; else `notice` is left empty.
Kernels chooseKernels(const char* request, const Processor& processor, std::string& notice);

// The set of this run: chosen once, at the first call, from QUARNEL_KERNELS and this
// processor; a notice of a request that could not be met goes to stderr.
const Kernels& kernels();

// Every set this build has that this processor runs, plainest first: for the tests, which hold
// each to the same results.
const std::vector<Kernels>& kernelSetsHere();

}  // namespace quarnel
