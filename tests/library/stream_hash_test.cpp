#include "library/stream_hash.h"

#include <gtest/gtest.h>

#include <string>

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
