#include "library/stream_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "library/kernels.h"

namespace quarnel {
namespace {

TEST(StreamHash, anySplitOfTheBytes_sameDigest) {
    // Past a few hundred bytes: whole runs of blocks take another path than the bytes left
    // over from a piece, and every sixteenth block is scrambled.
    std::string bytes;
    for (int i = 0; i < 1100; ++i) bytes += static_cast<char>(i * 37 + i / 256);
    StreamHash whole;
    whole.update(bytes);
    for (std::size_t a = 0; a <= bytes.size(); a += 7)
        for (std::size_t b = a; b <= bytes.size(); b += 5) {
            StreamHash pieces;
            pieces.update(std::string_view(bytes).substr(0, a));
            pieces.update(std::string_view(bytes).substr(a, b - a));
            pieces.update(std::string_view(bytes).substr(b));
            ASSERT_EQ(pieces.digest(), whole.digest()) << a << " " << b;
        }
}

// Every kernel set mixes whole blocks into the same lanes as the plain one, from any block
// number (every sixteenth block is scrambled).
TEST(StreamHash, everyKernelSet_sameLanesAsThePlainOne) {
    std::mt19937_64 random(20270102);
    std::string bytes(32 * 70, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    const auto* blocks = reinterpret_cast<const unsigned char*>(bytes.data());
    const Kernels& plain = kernelSetsHere().front();
    for (const Kernels& set : kernelSetsHere())
        for (std::uint64_t index : {0u, 1u, 15u, 16u, 31u})
            for (std::size_t count : {0u, 1u, 17u, 70u}) {
                std::uint64_t expected[4] = {1, 2, 3, 4};
                std::uint64_t lanes[4] = {1, 2, 3, 4};
                plain.mixBlocks(expected, blocks, count, index);
                set.mixBlocks(lanes, blocks, count, index);
                for (int i = 0; i < 4; ++i)
                    ASSERT_EQ(lanes[i], expected[i]) << set.name << " " << index << " " << count;
            }
}

TEST(StreamHash, differentBytesOrLength_differentDigest) {
    const std::string inputs[] = {"",  std::string(1, '\0'), std::string(2, '\0'), "a",
                                  "b", "abcdefgh",           "abcdefgi",           "abcdefghi"};
    for (const auto& x : inputs)
        for (const auto& y : inputs) {
            StreamHash hx, hy;
            hx.update(x);
            hy.update(y);
            EXPECT_EQ(hx == hy, x == y) << x << " / " << y;
        }
}

}  // namespace
}  // namespace quarnel
