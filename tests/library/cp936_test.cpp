/*
 * Holds the conversion between code page 936 bytes and UTF-16 to a lossless round trip: a lead
 * byte without a trail decodes to the lone surrogate 0xDC00 plus its value, and encodes back only
 * under Escapes::Restore. The first tests sweep codes, single bytes and broken pairs through
 * decode and back through encodeOrFail. Others pin the refusals of encodeAppend, which names the
 * first character it cannot store and leaves the output as it was. The last ones compare long
 * texts with short pieces converted alone, and run decodeToWith on each kernel set against
 * decodeByteByByte.
 */
#include "library/cp936.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "library/cp936_blocks.h"
#include "library/kernels.h"

namespace cp936 = quarnel::cp936;
using cp936::Escapes;

namespace {

// Takes the byte as 0 to 255; a plain char above 0x7F can be negative and would miss both ranges.
// The ranges hold 63 and 127 values, so each of the 126 lead bytes has 190 trails, with 0x7F and
// 0xFF left out.
bool isTrail(int b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
}

std::string bytesOf(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

std::string encodeOrFail(std::u16string_view text, Escapes escapes) {
    std::string out;
    const auto error = cp936::encodeAppend(text, out, escapes);
    EXPECT_FALSE(error) << "unencodable U+" << std::hex << static_cast<unsigned>(error->character);
    return out;
}

// The plain definition, one character at a time, each decoded alone (too short for blocks):
// a lead byte with a trail byte after it is one character, any other byte is one.
std::u16string decodeByteByByte(std::string_view bytes) {
    std::u16string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const int b = static_cast<unsigned char>(bytes[i]);
        // The length check comes before the read of the next byte, so a lead byte at the end
        // counts as single. With 0x81 0x7F the first byte goes alone and 0x7F is looked at afresh
        // in the next step.
        const bool pair = b >= 0x81 && b <= 0xFE && i + 1 < bytes.size() &&
                          isTrail(static_cast<unsigned char>(bytes[i + 1]));
        out += cp936::decode(bytes.substr(i, pair ? 2 : 1));
        i += pair ? 2 : 1;
    }
    return out;
}

}  // namespace

TEST(Cp936, everyTwoByteCode_decodesToOneDistinctCharacterAndEncodesBack) {
    std::set<char16_t> seen;
    std::string all;  // every code in one text, each after an ASCII byte, decoded in blocks
    std::u16string allDecoded;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (!isTrail(trail)) continue;
            const std::string bytes = bytesOf({lead, trail});
            const std::u16string text = cp936::decode(bytes);
            ASSERT_EQ(text.size(), 1u) << std::hex << lead << trail;
            const char16_t c = text[0];
            // 0x20AC and 0xF8F5 belong to the single bytes 0x80 and 0xFF, and surrogates to the
            // escapes; a pair that decoded to one of them could not encode back to its own two
            // bytes.
            EXPECT_TRUE(c >= 0x80 && c != 0x20AC && c != 0xF8F5 && (c < 0xD800 || c > 0xDFFF))
                << std::hex << lead << trail << " -> " << static_cast<unsigned>(c);
            seen.insert(c);
            EXPECT_EQ(encodeOrFail(text, Escapes::Refuse), bytes);
            // Roughly one code in three gets an 'a' in front: 0x81 0x42 sums to 195, a multiple of
            // three, while 0x81 0x40 sums to 193. The letters move the pairs between even and odd
            // offsets, and both texts must use the same condition to stay in step.
            all += (lead + trail) % 3 ? "" : "a";
            allDecoded += (lead + trail) % 3 ? u"" : u"a";
            all += bytes;
            allDecoded += c;
        }
    }
    // 126 lead bytes times 190 trails; a smaller set would mean that two codes share a character.
    EXPECT_EQ(seen.size(), 23940u);
    EXPECT_EQ(cp936::decode(all), allDecoded);
    EXPECT_EQ(encodeOrFail(allDecoded, Escapes::Refuse), all);
}

TEST(Cp936, knownCodes_decodeToTheirCharacters) {
    const struct {
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"\xD6\xD0\xCE\xC4", u"中文"},
        {"\xB0\xA1", u"啊"},
        {"\xA1\xA1", u"\u3000"},
        {"\x81\x40", u"\u4E02"},
        {"\xAA\xA1", u"\uE000"},  // user-defined areas go to the
                                  // Private Use Area
        {"\xF8\xA1", u"\uE234"},
        {"\xA1\x40", u"\uE4C6"},
        {"\x80", u"\u20AC"},
        {"\xFF", u"\uF8F5"},
        {"a-b\r\n", u"a-b\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp936::decode(c.bytes), c.text);
        EXPECT_EQ(encodeOrFail(c.text, Escapes::Refuse), c.bytes);
    }
}

TEST(Cp936, everySingleByte_decodesAloneAndEncodesBack) {
    for (int b = 0; b < 256; ++b) {
        const std::string bytes = bytesOf({b});
        const std::u16string text = cp936::decode(bytes);
        // Bytes 0x81 to 0xFE are no characters by themselves, so 0xD6 becomes 0xDCD6. Restore is
        // needed below because Refuse turns such units away.
        const char16_t expected = b < 0x80    ? char16_t(b)
                                  : b == 0x80 ? u'\u20AC'
                                  : b == 0xFF ? u'\uF8F5'
                                              : char16_t(0xDC00 + b);
        EXPECT_EQ(text, std::u16string(1, expected)) << b;
        EXPECT_EQ(encodeOrFail(text, Escapes::Restore), bytes) << b;
    }
}

TEST(Cp936, leadByteWithoutValidTrail_escapesOnlyTheLeadByte) {
    // Every lead byte followed by every byte that cannot be a trail: the next byte is kept.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int next = 0; next < 256; ++next) {
            // Leaves 0x00 to 0x3F, 0x7F and 0xFF. For 0x81 0x7F the text is 0xDC81 followed by
            // 0x7F; swallowing the second byte could lose a line end after a damaged character.
            if (isTrail(next)) continue;
            const std::string bytes = bytesOf({lead, next});
            const std::u16string text = cp936::decode(bytes);
            EXPECT_EQ(text, char16_t(0xDC00 + lead) + cp936::decode(bytesOf({next})))
                << std::hex << lead << " " << next;
            EXPECT_EQ(encodeOrFail(text, Escapes::Restore), bytes);
        }
    }
    EXPECT_EQ(cp936::decode("a\xD6"), u"a\xDCD6");  // lone lead byte at the end
    EXPECT_EQ(cp936::decode("\xD6\r\n"), u"\xDCD6\r\n");
    EXPECT_EQ(cp936::decode("\x80\x41\xFF\x41"),
              u"\u20AC"
              u"A\uF8F5"
              u"A");  // never leads
}

TEST(Cp936, randomBytes_surviveDecodeAndEncode) {
    std::mt19937 random(936);
    for (int round = 0; round < 50; ++round) {
        std::string bytes(1 + random() % 5000, '\0');
        // Even rounds draw about seven bytes in eight from ASCII, with stray high bytes between
        // them; odd rounds draw from all 256 values, where pairs and broken pairs are dense.
        const bool mostlyAscii = round % 2 == 0;
        for (auto& b : bytes)
            b = static_cast<char>(mostlyAscii && random() % 8 ? random() % 0x80 : random() % 256);
        std::string out = "kept";
        ASSERT_FALSE(cp936::encodeAppend(cp936::decode(bytes), out, Escapes::Restore));
        ASSERT_EQ(out, "kept" + bytes);
    }
}

TEST(Cp936, decodeAppend_keepsWhatIsAlreadyThere) {
    std::u16string out = u"标题";
    cp936::decodeAppend("\xD6\xD0x", out);
    EXPECT_EQ(out, u"标题中x");
}

TEST(Cp936, unencodableText_reportsFirstCharacterAndPositionAndLeavesOutput) {
    const struct {
        std::u16string text;
        Escapes escapes;
        char32_t character;
        // Counted in UTF-16 units from the start of the text: the two characters before the emoji
        // put it at 2.
        std::size_t position;
    } cases[] = {
        {u"标题😀x", Escapes::Restore, U'😀', 2},
        {u"😀", Escapes::Refuse, U'😀', 0},
        {u"ab\U000E0001", Escapes::Restore, 0xE0001, 2},  // tag character
        {u"x\xD83D", Escapes::Restore, 0xD83D, 1},        // lone high surrogate at the end
        {u"\xD83Dy", Escapes::Restore, 0xD83D, 0},
        {u"a\xDC41", Escapes::Restore, 0xDC41, 1},  // low surrogate outside the escapes
        {u"中\xDC81", Escapes::Refuse, 0xDC81, 1},  // an escape in typed text
        {u"a\u200B", Escapes::Restore, 0x200B, 1},  // invisible characters are not dropped
        {u"\uFEFFa", Escapes::Restore, 0xFEFF, 0},
        {u"a\u00ADb", Escapes::Restore, 0x00AD, 1},
        {u"a\u00A0b", Escapes::Restore, 0x00A0, 1},  // no best fit to a space
        {u"한", Escapes::Restore, U'한', 0},
    };
    for (const auto& c : cases) {
        // Text in front of the bad character, such as the "ab" of the tag case, could be encoded,
        // but none of it may reach out.
        std::string out = "kept";
        const auto error = cp936::encodeAppend(c.text, out, c.escapes);
        ASSERT_TRUE(error) << static_cast<unsigned>(c.character);
        EXPECT_EQ(error->character, c.character);
        EXPECT_EQ(error->position, c.position) << static_cast<unsigned>(c.character);
        EXPECT_EQ(out, "kept");
    }
}

TEST(Cp936, escapes_areRestoredOnlyWhenAllowed) {
    // 0xDCFF is accepted too, although decode gives 0xF8F5 for 0xFF, so two different units encode
    // to that byte.
    EXPECT_EQ(encodeOrFail(u"a\xDC81\xDCFF"
                           u"b",
                           Escapes::Restore),
              "a\x81\xFF"
              "b");
    std::string out;
    EXPECT_TRUE(cp936::encodeAppend(u"\xDC81", out, Escapes::Refuse));
}

TEST(Cp936, shapesAtEveryOffset_decodeAsTheirPiecesAlone) {
    // Long texts are decoded in blocks; each shape decoded alone (too short for a block) is
    // the reference, placed at every offset across the first block ends.
    const std::string shapes[] = {
        "\x81\x81\x81\x81\x81\r",         // an odd run of lead bytes: the last one is alone
        "\xB0\xA1\xB0\xA1\r",             // whole characters
        "\x81\x7F\x81\x41\xFF\x80\r",     // an escape, a character, the two bytes that never lead
        std::string(31, '\x81') + "A\r",  // a run of 32 that pairs up, ending on an ASCII trail
        std::string(32, '\x81') + "A\r",  // 33: the ASCII byte stands alone
        "\xD6\xD0\x00\xD6\r",
    };
    // Neither '\n' nor '\r' is a trail byte and 'a' is no lead byte, so no character crosses a
    // joint and the three pieces may be decoded apart.
    const std::string tail(150, '\n');
    for (const auto& shape : shapes) {
        for (std::size_t offset = 0; offset < 140; ++offset) {
            const std::string head(offset, 'a');
            EXPECT_EQ(cp936::decode(head + shape + tail),
                      cp936::decode(head) + cp936::decode(shape) + cp936::decode(tail))
                << "offset " << offset << " shape size " << shape.size();
        }
    }
}

TEST(Cp936, characterWithoutCodeOrEscapeAtEveryOffset_encodesOrReportsAsAlone) {
    const std::u16string around(40, u'\u4E2D');
    for (const char16_t odd : {u'\xDC81', u'\0', u'\xDC7F', u'\u20AC', u'\uF8F5'}) {
        for (std::size_t at = 0; at <= around.size(); ++at) {
            std::u16string text = around;
            text.insert(at, 1, odd);
            const std::u16string alone(1, odd);
            std::string whole;
            std::string piece;
            const auto error = cp936::encodeAppend(text, whole, Escapes::Restore);
            // The unit converted alone says whether an error is due and which bytes to expect, so
            // the test needs no table of its own.
            const auto pieceError = cp936::encodeAppend(alone, piece, Escapes::Restore);
            ASSERT_EQ(error.has_value(), pieceError.has_value()) << at;
            if (error) {
                EXPECT_EQ(error->position, at);
                EXPECT_EQ(whole, "");
            } else {
                // The text around it holds no escapes, hence Refuse for both halves; at the last
                // place the second half is empty.
                EXPECT_EQ(whole, encodeOrFail(around.substr(0, at), Escapes::Refuse) + piece +
                                     encodeOrFail(around.substr(at), Escapes::Refuse));
            }
        }
    }
}

TEST(Cp936, randomBytesOfEveryMixAndLength_decodeAsByteByByteOnEveryPath) {
    std::mt19937 random(20261224);
    const auto below = [&random](unsigned n) { return static_cast<int>(random() % n); };
    const auto pick = [&below](std::initializer_list<int> bytes) {
        return *(bytes.begin() + below(static_cast<unsigned>(bytes.size())));
    };
    // Each mix appends a piece (a byte or a character) to the text.
    const struct {
        const char* name;
        std::function<void(std::string&)> piece;
    } mixes[] = {
        {"ASCII, a Chinese character now and then",
         [&](std::string& s) {
             // Non-zero about fifteen times in sixteen, and the return ends the piece there.
             // Otherwise a pair follows, with lead 0xB0 to 0xF7 and trail 0xA1 to 0xFE.
             if (below(16)) return s.push_back(static_cast<char>(below(0x80)));
             s += static_cast<char>(0xB0 + below(0x48));
             s += static_cast<char>(0xA1 + below(0x5E));
         }},
        {"Chinese text",
         [&](std::string& s) {
             if (below(10) < 3) return s.push_back(static_cast<char>('a' + below(26)));
             s += static_cast<char>(0x81 + below(0x7E));
             s += static_cast<char>(0x40 + below(0xBF));  // 0x7F and 0xFF stand alone
         }},
        {"any byte", [&](std::string& s) { s += static_cast<char>(below(256)); }},
        {"lead bytes among bytes that may trail them",
         [&](std::string& s) {
             // 0x40, 0x7E and 'a' can trail but not lead, so the pairing depends on the whole run
             // before them: 0x81 0x81 0x40 is a character and '@', 0x81 0x81 0x81 0x40 is two
             // characters.
             s += static_cast<char>(pick({0x81, 0xA1, 0xFE, 0x40, 0x7E, 'a'}));
         }},
        {"bytes at the edges of the classes",
         [&](std::string& s) {
             s += static_cast<char>(
                 pick({0x00, 0x3F, 0x40, 0x7E, 0x7F, 0x80, 0x81, 0xA0, 0xA1, 0xFE, 0xFF, '\r'}));
         }},
        {"long runs of ASCII, of Chinese text (maybe ending on a lead byte, whose trail may be "
         "the next run's first letter) and of bytes that never lead",
         [&](std::string& s) {
             const int kind = below(3);
             for (int n = below(150); n > 0; --n) {
                 if (kind == 0) s += static_cast<char>('a' + below(26));
                 if (kind == 1) s += static_cast<char>(0xB0 + below(0x48));
                 if (kind == 1) s += static_cast<char>(0xA1 + below(0x5E));
                 if (kind == 2) s += static_cast<char>(pick({0x80, 0xFF}));
             }
             if (kind == 1 && below(2)) s += static_cast<char>(0x81 + below(0x7E));
         }},
        {"long runs of lead bytes",
         [&](std::string& s) {
             // One lead byte repeated 0 to 89 times. After an odd run 'A', 0xB0 or 0x80 completes
             // the last pair; after an even run they start afresh. '\n' and 0xFF never complete
             // one.
             s.append(static_cast<std::size_t>(below(90)), static_cast<char>(0x81 + below(0x7E)));
             s += static_cast<char>(pick({'A', '\n', 0xB0, 0x80, 0xFF}));
         }},
    };
    for (const auto& mix : mixes) {
        for (int round = 0; round < 400; ++round) {
            // Every length to past four blocks, then longer texts.
            const std::size_t length = round < 300       ? round
                                       : round % 10 == 0 ? 8000 + below(12000)
                                                         : 300 + below(4000);
            std::string text;
            while (text.size() < length) mix.piece(text);
            // A piece can overshoot the length, and the cut may fall inside a character, which
            // leaves a lone lead byte at the end.
            text.resize(length);
            const std::u16string expected = decodeByteByByte(text);
            // Exactly as long as needed, so that the sanitizer sees any step past either end.
            const auto bytes = std::make_unique<char[]>(length);
            std::copy(text.begin(), text.end(), bytes.get());
            for (const quarnel::Kernels& set : quarnel::kernelSetsHere()) {
                // One unit per byte is the most a decode can give, since a pair shrinks to one
                // unit, so length units are enough room.
                const auto out = std::make_unique<char16_t[]>(length);
                char16_t* const end =
                    cp936::decodeToWith(set, std::string_view(bytes.get(), length), out.get());
                ASSERT_EQ(std::u16string(out.get(), end), expected)
                    << mix.name << ", " << length << " bytes, kernels " << set.name;
            }
            std::u16string appended = u"kept";
            cp936::decodeAppend(text, appended);
            ASSERT_EQ(appended, u"kept" + expected) << mix.name << ", " << length << " bytes";
        }
    }
}
