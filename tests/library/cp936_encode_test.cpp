// Every version of the encoder's inner loop against the code page written one unit at a time.
#include "library/cp936_encode.h"
#include "library/kernels.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace cp936 = quarnel::cp936;
using cp936::Escapes;

namespace {

// The bytes of every character that has a code (empty where none): each two-byte code
// decoded alone, the ASCII bytes (NUL too), 0x80 and 0xFF.
const std::vector<std::string>& codeOf() {
    // The table is built on the first call and shared by all later ones. It is indexed by the
    // UTF-16 unit itself, so 0x10000 entries let any char16_t be looked up without a range check.
    static const std::vector<std::string> codes = [] {
        std::vector<std::string> c(0x10000);
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                // 0x7F is not a second byte in this code page.
                if (trail == 0x7F) continue;
                const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
                const std::u16string text = cp936::decode(bytes);
                // A pair that does not decode to exactly one unit gets no entry. If two pairs
                // decode to the same unit, the later one stays.
                if (text.size() == 1) c[text[0]] = bytes;
            }
        // NUL gets a string of one zero byte, not an empty one, so it counts as having a code.
        for (int b = 0; b < 0x80; ++b) c[b] = std::string(1, static_cast<char>(b));
        c[0x20AC] = "\x80";
        c[0xF8F5] = "\xFF";
        return c;
    }();
    return codes;
}

struct Encoded {
    std::string bytes;
    std::optional<cp936::Unencodable> error;
};

// The definition: each unit's code in turn, an escape's byte where allowed, else the first
// unit that has neither (with the low half of its surrogate pair, if it starts one).
Encoded encodedOneByOne(std::u16string_view text, Escapes escapes) {
    Encoded e;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (!codeOf()[c].empty()) {
            e.bytes += codeOf()[c];
        } else if (escapes == Escapes::Restore && c >= 0xDC80 && c <= 0xDCFF) {
            // 0xDC80 gives the byte 0x80, and 0xDCFF gives 0xFF.
            e.bytes += static_cast<char>(c - 0xDC00);
        } else {
            char32_t character = c;
            // The length is tested before the next unit is read, so a high half at the very end is
            // reported as itself. For 0xD83D 0xDE00 the sum is 0x10000 + 0xF400 + 0x200 = 0x1F600.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                text[i + 1] <= 0xDFFF)
                character = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // The bytes gathered so far are dropped, and the position counts units, pointing at
            // the high half of a pair.
            return {"", cp936::Unencodable{character, i}};
        }
    }
    return e;
}

// The order matters twice: the weights of each mix follow it, and the test picks a fault by adding
// 0 to 2 to kNoCode, so the last three must stay together.
enum Kind { kAscii, kNul, kChinese, kOneByteHigh, kEscape, kNoCode, kPair, kLoneSurrogate };
constexpr int kKinds = 8;

class TextMaker {
  public:
    TextMaker() {
        for (char32_t c = 0x80; c < 0x10000; ++c) {
            // Surrogates have no code either and would land in m_noCode, but they have kinds of
            // their own. The two characters with a one-byte code above ASCII end up in neither
            // list.
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            if (codeOf()[c].size() == 2)
                m_twoByte.push_back(static_cast<char16_t>(c));
            else if (codeOf()[c].empty())
                m_noCode.push_back(static_cast<char16_t>(c));
        }
    }
    void append(Kind kind, std::u16string& text) {
        const auto pick = [this](const std::vector<char16_t>& from) {
            return from[m_random() % from.size()];
        };
        switch (kind) {
            case kAscii:
                text += static_cast<char16_t>(1 + m_random() % 0x7F);
                break;
            case kNul:
                text += u'\0';
                break;
            case kChinese:
                text += pick(m_twoByte);
                break;
            case kOneByteHigh:
                text += m_random() % 2 ? u'\u20AC' : u'\uF8F5';
                break;
            case kEscape:
                text += static_cast<char16_t>(0xDC80 + m_random() % 0x80);
                break;
            case kNoCode:
                text += pick(m_noCode);
                break;
            case kPair:
                text += static_cast<char16_t>(0xD800 + m_random() % 0x400);
                text += static_cast<char16_t>(0xDC00 + m_random() % 0x400);
                break;
            case kLoneSurrogate:
                // This draws from both halves, so it can hit 0xDC80 to 0xDCFF, which Restore turns
                // into a byte, or complete a pair with a neighbouring unit.
                text += static_cast<char16_t>(0xD800 + m_random() % 0x800);
                break;
        }
    }
    std::u16string text(std::size_t units, const int (&weights)[kKinds]) {
        int total = 0;
        for (int w : weights) total += w;
        std::u16string t;
        // A surrogate pair adds two units, so the text can end one unit longer than asked.
        while (t.size() < units) {
            // The roll is walked down the weights. With {30, 0, 70, ...} a roll of 45 leaves 15
            // after the first, passes the zero weight and stops at kind 2. A zero weight is never
            // picked, and the total must not be zero.
            int roll = static_cast<int>(m_random() % static_cast<unsigned>(total));
            int kind = 0;
            while (roll >= weights[kind]) roll -= weights[kind++];
            append(static_cast<Kind>(kind), t);
        }
        return t;
    }
    std::mt19937& random() { return m_random; }

  private:
    // The fixed seed gives the same texts on each run, but every draw moves the sequence on, so a
    // new mix or length changes the texts after it.
    std::mt19937 m_random{936};
    std::vector<char16_t> m_twoByte;
    std::vector<char16_t> m_noCode;
};

}  // namespace

TEST(Cp936Encode, randomTextsOfEveryMix_encodeAsOneUnitAtATimeInEveryVersion) {
    const struct {
        const char* mix;
        Escapes escapes;
        // Ascii, NUL, Chinese, 0x80/0xFF, escape, no code, surrogate pair, lone surrogate.
        int weights[kKinds];
        bool oneFaultPlaced;  // one character without a code put anywhere in the text
    } cases[] = {
        {"code with some Chinese", Escapes::Refuse, {90, 1, 8, 1, 0, 0, 0, 0}, false},
        {"Chinese with ASCII words", Escapes::Refuse, {30, 0, 70, 0, 0, 0, 0, 0}, false},
        {"every character with a code", Escapes::Restore, {20, 5, 40, 20, 15, 0, 0, 0}, false},
        {"escapes in typed text", Escapes::Refuse, {20, 5, 40, 20, 15, 0, 0, 0}, false},
        {"rare characters without a code", Escapes::Restore, {30, 1, 60, 2, 2, 1, 1, 1}, false},
        {"Chinese with one fault anywhere", Escapes::Restore, {30, 1, 60, 2, 2, 0, 0, 0}, true},
        {"code with one fault anywhere", Escapes::Refuse, {95, 0, 5, 0, 0, 0, 0, 0}, true},
    };
    // Every short length, then long ones up to and across the stretches the output is made
    // room for (4096 units).
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 70; ++n) lengths.push_back(n);
    for (std::size_t n : {255, 1000, 2999, 4095, 4096, 4097, 8191, 8192, 8193, 12300})
        lengths.push_back(n);
    TextMaker maker;
    const std::vector<quarnel::Kernels>& sets = quarnel::kernelSetsHere();
    // With no kernel set the inner loop would compare nothing and the test would pass.
    ASSERT_FALSE(sets.empty());
    for (const auto& c : cases) {
        for (int round = 0; round < 3; ++round) {
            for (const std::size_t units : lengths) {
                std::u16string text = maker.text(units, c.weights);
                if (c.oneFaultPlaced) {
                    // Anywhere; near the end of the first stretch; a pair across that end.
                    std::size_t at = maker.random()() % (text.size() + 1);
                    auto kind = static_cast<Kind>(kNoCode + maker.random()() % 3);
                    // Round 0 keeps the random place. The length test keeps the largest forced
                    // place, 4099, inside the text.
                    if (text.size() > 4100 && round > 0) {
                        at = round == 1 ? 4088 + maker.random()() % 12 : 4095;
                        // At 4095 the high half is the last unit of the first 4096 and the low
                        // half the first unit after them.
                        kind = round == 1 ? kind : kPair;
                    }
                    std::u16string fault;
                    maker.append(kind, fault);
                    text.insert(at, fault);
                }
                const Encoded expected = encodedOneByOne(text, c.escapes);
                for (const quarnel::Kernels& set : sets) {
                    // Text already in the output shows that encoding appends, and that a failure
                    // leaves the output as it was.
                    std::string out = "kept";
                    const auto error =
                        cp936::encodeAppendWith(set.encodeBlocks, text, out, c.escapes);
                    SCOPED_TRACE(testing::Message()
                                 << c.mix << ", " << text.size() << " units, kernels " << set.name);
                    // This must stop the test on a mismatch, since both errors are dereferenced
                    // below.
                    ASSERT_EQ(error.has_value(), expected.error.has_value());
                    if (error) {
                        EXPECT_EQ(error->character, expected.error->character);
                        EXPECT_EQ(error->position, expected.error->position);
                        ASSERT_EQ(out, "kept");
                    } else {
                        ASSERT_EQ(out, "kept" + expected.bytes);
                    }
                }
            }
        }
    }
}
