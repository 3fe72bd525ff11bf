#include "library/stream_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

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

// The scan that hashes as it goes finds what the scan finds and leaves the lanes as the plain
// mixing does, in every set, from any even block number (across the scrambles) and at blocks
// with titles and faults.
TEST(StreamHash, everyKernelSet_scanMixBlocksAsScanThenMix) {
    std::mt19937_64 random(20270103);
    constexpr std::size_t kBlocks = 20;
    // Title lines and content lines, now and then an empty line or a lone CR.
    const char* const pieces[] = {"----------T\r\n", "----------\r\n", "cc\r\n",
                                  "c\r\n",           "\r\n",           "\r"};
    std::string bytes = "\r\n";  // readable before the blocks
    while (bytes.size() < 2 + 64 * kBlocks + 16) {
        const auto r = static_cast<std::size_t>(random() % 60);
        bytes += pieces[r < 58 ? r % 4 : 4 + r % 2];
    }
    const char* const p = bytes.data() + 2;
    const Kernels& plain = kernelSetsHere().front();
    for (const Kernels& set : kernelSetsHere())
        for (std::uint64_t index : {0u, 2u, 14u, 16u, 30u})
            for (std::size_t blocks : {std::size_t{0}, std::size_t{1}, std::size_t{7},
                                       std::size_t{8}, std::size_t{9}, kBlocks}) {
                std::vector<std::uint32_t> expected(64 * kBlocks + 1);
                std::vector<std::uint32_t> found(64 * kBlocks + 1);
                bool expectedFaulty = false;
                bool faulty = false;
                std::uint64_t expectedLanes[4] = {1, 2, 3, 4};
                std::uint64_t lanes[4] = {1, 2, 3, 4};
                const std::uint32_t* const expectedEnd =
                    plain.scanBlocks(p, blocks, 64, expected.data(), expectedFaulty);
                plain.mixBlocks(expectedLanes, reinterpret_cast<const unsigned char*>(p),
                                2 * blocks, index);
                const std::uint32_t* const end =
                    set.scanMixBlocks(p, blocks, 64, found.data(), faulty, lanes, index);
                SCOPED_TRACE(std::string(set.name) + " " + std::to_string(index) + " " +
                             std::to_string(blocks));
                ASSERT_EQ(end - found.data(), expectedEnd - expected.data());
                for (std::ptrdiff_t i = 0; i < end - found.data(); ++i)
                    EXPECT_EQ(found[i], expected[i]);
                EXPECT_EQ(faulty, expectedFaulty);
                for (int i = 0; i < 4; ++i) EXPECT_EQ(lanes[i], expectedLanes[i]);
            }
}

// Past several chunks, so that pieces and parts cross the chunks' edges.
std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// As a writer hands its bytes over: in pieces of any size, across the chunks' edges.
StreamHash inRandomPieces(std::string_view bytes, StreamHash hash, std::mt19937& random) {
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t piece = std::min<std::size_t>(bytes.size() - at, random() % 300000);
        hash.update(bytes.substr(at, piece));
        at += piece;
    }
    return hash;
}

TEST(StreamHash, anyPiecesAndAnyNumberOfParts_sameDigestAsOnePass) {
    const std::size_t chunk = StreamHash::kChunk;
    const std::string bytes = randomBytes(5 * chunk + 777, 20270103);
    StreamHash whole;
    whole.update(bytes);
    std::mt19937 random(7);
    for (int round = 0; round < 4; ++round)
        EXPECT_TRUE(inRandomPieces(bytes, StreamHash(), random) == whole) << round;
    // Parts as a scan on several cores takes them: each from a chunk's start, joined in order.
    const std::size_t chunks = bytes.size() / chunk + 1;
    for (std::size_t parts = 1; parts <= 6; ++parts) {
        StreamHash joined;
        for (std::size_t k = 0; k < parts; ++k) {
            const std::size_t begin = chunks * k / parts * chunk;
            const std::size_t end = std::min(chunks * (k + 1) / parts * chunk, bytes.size());
            const std::string_view part = std::string_view(bytes).substr(begin, end - begin);
            ASSERT_TRUE(joined.join(inRandomPieces(part, StreamHash::startingAt(begin), random)));
        }
        EXPECT_TRUE(joined == whole) << parts;
        // And goes on as one pass would, as an append continues the hash of what was read.
        StreamHash more = whole;
        more.update("tail");
        joined.update("tail");
        EXPECT_TRUE(joined == more) << parts;
    }
}

TEST(StreamHash, aPartNotStartingWhereTheHashEnds_isNotJoined) {
    StreamHash first;
    first.update(randomBytes(StreamHash::kChunk, 1));
    const StreamHash before = first;
    EXPECT_FALSE(first.join(StreamHash::startingAt(2 * StreamHash::kChunk)));
    EXPECT_FALSE(first.join(StreamHash()));
    EXPECT_TRUE(first == before);
    StreamHash unaligned;
    unaligned.update("abc");
    EXPECT_FALSE(unaligned.join(StreamHash::startingAt(3)));
}

// The check decides by the digest whether another program changed the file: a change of any
// one byte, anywhere in any chunk, and chunks changing places, change it.
TEST(StreamHash, anyOneByteChangedOrChunksSwapped_differentDigest) {
    const std::size_t chunk = StreamHash::kChunk;
    const std::string bytes = randomBytes(3 * chunk + 45, 20270104);
    StreamHash whole;
    whole.update(bytes);
    for (const std::size_t at : {std::size_t{0}, std::size_t{31}, std::size_t{32}, chunk - 1, chunk,
                                 chunk + 1000, 3 * chunk - 1, 3 * chunk, bytes.size() - 1})
        for (const unsigned flip : {0x01u, 0x80u, 0xFFu}) {
            std::string changed = bytes;
            changed[at] = static_cast<char>(changed[at] ^ flip);
            StreamHash other;
            other.update(changed);
            EXPECT_FALSE(other == whole) << at << " " << flip;
        }
    std::string swapped = bytes;
    std::swap_ranges(swapped.begin(), swapped.begin() + chunk, swapped.begin() + chunk);
    StreamHash other;
    other.update(swapped);
    EXPECT_FALSE(other == whole);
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
