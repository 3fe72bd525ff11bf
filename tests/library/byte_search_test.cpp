// The byte search's kernels, and where a needle's bytes count as whole characters.
#include "library/byte_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "library/cp936.h"
#include "library/kernels.h"

namespace quarnel {
namespace {

// Every kernel this processor runs finds the first place a plain search finds: haystacks
// of every length around the 16 and 64 places a vector step tests, the needle's bytes
// scattered in them (first and last bytes alone too), needles of 1 to 70 bytes.
TEST(ByteSearch, everyKernelFindsTheFirstPlaceAPlainSearchFinds) {
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 24;
    };
    for (const Kernels& set : kernelSetsHere()) {
        SCOPED_TRACE(set.name);
        for (std::size_t size = 0; size < 200; ++size) {
            for (const std::size_t n : {1u, 2u, 3u, 15u, 17u, 33u, 63u, 70u}) {
                std::string needle(n, 'a');
                for (char& c : needle) c = static_cast<char>("ab\xB0"[next() % 3]);
                std::string haystack(size, 'x');
                for (char& c : haystack) c = static_cast<char>("abx\xB0"[next() % 4]);
                if (size >= n && next() % 2) haystack.replace(size - n, n, needle);  // at the end
                const std::size_t expected = haystack.find(needle);
                const char* found =
                    set.findBytes(haystack.data(), haystack.size(), needle.data(), n);
                ASSERT_EQ(
                    found ? static_cast<std::size_t>(found - haystack.data()) : std::string::npos,
                    expected)
                    << "size " << size << ", needle " << n;
            }
        }
    }
}

TEST(ByteSearch, findBytes_startsWhereAsked) {
    EXPECT_EQ(findBytes("abcabc", "bc", 0), 1u);
    EXPECT_EQ(findBytes("abcabc", "bc", 2), 4u);
    EXPECT_EQ(findBytes("abcabc", "bc", 5), std::string::npos);
    EXPECT_EQ(findBytes("abc", "bc", 9), std::string::npos);
    EXPECT_EQ(findBytes("abc", "abcd", 0), std::string::npos);
}

// 啊 is B0 A1; 丄 is 81 41, its second byte an "A"; a lone B0 or A1 is an escape.
TEST(CharacterNeedle, countsOnlyMatchesThatAreWholeCharacters) {
    const struct {
        std::string text;
        std::string needle;
        std::size_t found;
    } cases[] = {
        {"\x81\x41\x41", "A", 2},                             // not the second byte of 丄
        {"\xB0\xA1\xB0\xA1", "\xA1\xB0", std::string::npos},  // a second byte, then a lead
        {"\xB0\xA1", "\xB0", std::string::npos},              // a lone lead that would take the A1
        {"a\xB0", "\xB0", 1},                                 // a lone lead at the end
        {"\xB0 \xB0\xA1", "\xB0", 0},                         // a lone lead before a space
        {"\xB0\xA1x", "\xB0\xA1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CharacterNeedle(c.needle).findIn(c.text), c.found);
    }
}

TEST(EncodeForSearch, refusesTextNoBytesCanHold) {
    std::string bytes = "kept";
    EXPECT_FALSE(encodeForSearch(u"\U0001F600", bytes));  // no code in the code page
    // An escaped lead byte before a byte that would be its second one: B0 41 reads back as
    // one character, so no bytes hold the two.
    EXPECT_FALSE(encodeForSearch(cp936::decode("\xB0") + u"A", bytes));
    EXPECT_EQ(bytes, "kept");
    ASSERT_TRUE(encodeForSearch(u"啊" + cp936::decode("\xB0"), bytes));
    EXPECT_EQ(bytes, "\xB0\xA1\xB0");
}

}  // namespace
}  // namespace quarnel
