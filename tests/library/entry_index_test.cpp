// The block scans that check compactness, compact and find the title lines, and the title
// search over undecoded bytes, at every position of the 64-byte blocks they work in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "library/compaction.h"
#include "library/cp936.h"
#include "library/entry_table.h"
#include "library/kernels.h"
#include "library/library_file.h"
#include "library/line_masks.h"
#include "temp_folder.h"

namespace quarnel {
namespace {

// The plain definition: every line non-empty and ended by CR LF, title lines start with ten
// hyphens.
bool referenceIsCompact(std::string_view bytes, TitleStarts& titles) {
    titles.clear();
    for (std::size_t p = 0; p < bytes.size();) {
        const std::size_t cr = bytes.find('\r', p);
        if (cr == std::string_view::npos || cr == p || cr + 1 == bytes.size() ||
            bytes[cr + 1] != '\n')
            return false;
        if (bytes.substr(p, TitleMarker.size()) == TitleMarker) titles.push_back(p);
        p = cr + 2;
    }
    return true;
}

// Each shape is moved across block boundaries by a content line in front of it that grows one
// byte at a time.
TEST(CompactScan, everyShapeAtEveryOffset_sameAnswerAsThePlainDefinition) {
    const std::string shapes[] = {
        "----------T\r\nc\r\n",         // compact
        "----------\r\n---------\r\n",  // ten hyphens, then nine (content)
        "----------T\r\n\r\nc\r\n",     // an empty line
        "----------T\rc\r\n",           // a lone CR
        "----------T\r\nc\n\r\n",       // an LF alone is a character
        "----------T\r\nc",             // no final line end
        "----------T\r\nc\r",           // a final lone CR
        "c\r\n----------\xB0\r\n",      // a title whose last byte is a lead byte
        " ----------\r\n-----------\r\n",
    };
    for (const std::string& shape : shapes)
        for (std::size_t pad = 1; pad < 140; ++pad) {
            const std::string bytes = std::string(pad, 'x') + "\r\n" + shape;
            TitleStarts expected;
            TitleStarts found;
            const bool compact = referenceIsCompact(bytes, expected);
            StreamHash hash;
            ASSERT_EQ(isCompact(bytes, found, &hash), compact) << pad << " " << shape;
            StreamHash whole;  // of all the bytes, compact or not
            whole.update(bytes);
            EXPECT_TRUE(hash == whole) << pad << " " << shape;
            if (!compact) continue;
            EXPECT_EQ(found, expected) << pad << " " << shape;
        }
    TitleStarts titles;
    EXPECT_TRUE(isCompact("", titles));
    EXPECT_FALSE(isCompact("\r\n", titles));  // an empty first line
    EXPECT_FALSE(isCompact(std::string(200, '-'), titles));
}

// Lone CRs before runs of hyphens put what looks like a title start at every byte that follows
// a CR two bytes before: more than one per shortest title line. None may be written past the
// room for the titles of a compact file of that size (the sanitizers see it), and none is a
// title: each is preceded by a CR LF.
TEST(CompactScan, denseLoneCrsBeforeHyphens_notCompactWithinTheRoom) {
    const std::string marker(TitleMarker);
    for (const std::size_t repeats : {1u, 7u, 100u, 400u, 30000u}) {
        std::string bytes;
        for (std::size_t k = 0; k < repeats; ++k) bytes += "\r\r" + marker + "-";
        bytes += "\r\n";
        const auto copy = std::make_unique<char[]>(bytes.size());
        std::memcpy(copy.get(), bytes.data(), bytes.size());
        const std::string_view view(copy.get(), bytes.size());
        TitleStarts titles;
        StreamHash hash;
        EXPECT_FALSE(isCompact(view, titles)) << repeats;
        EXPECT_FALSE(isCompact(view, titles, &hash)) << repeats;
        EXPECT_TRUE(titles.empty());
        // Compaction finds one title line per repeat, after the empty line of the second CR.
        const Bytes compacted = compact(view, titles);
        ASSERT_EQ(titles.size(), repeats);
        EXPECT_EQ(compacted.size, (marker.size() + 3) * repeats);
    }
}

// Random files of lines made of the pieces the scan looks for, most of them compact and the
// rest with one fault, from a few bytes to past the chunks the scan works in. Each is held in
// a buffer of exactly its size, so that a read past the end shows under the sanitizers.
TEST(CompactScan, randomFiles_sameAnswerAsThePlainDefinition) {
    std::mt19937 random(20261224);
    const auto below = [&random](std::size_t n) { return std::size_t{random()} % n; };
    const std::string_view pieces[] = {"----------", "---------", "-", "x", "\n", "\xB0\xA1"};
    int compactOnes = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::size_t limits[] = {80, 300, 5000, round % 300 == 0 ? 300000u : 9000u};
        const std::size_t target = below(limits[below(4)]);
        std::string bytes;
        while (bytes.size() < target) {
            for (std::size_t n = 1 + below(5); n > 0; --n)
                bytes += pieces[below(std::size(pieces))];
            bytes += "\r\n";
        }
        const std::size_t at = below(bytes.size() + 1);
        switch (below(8)) {
            case 0:
                bytes.insert(at, "\r");
                break;
            case 1:
                bytes.insert(at, "\r\n");
                break;  // an empty line where `at` starts a line
            case 2:
                bytes.insert(at, "----------\r\n");
                break;
            case 3:
                bytes.resize(at);
                break;
            default:
                break;
        }
        const auto copy = std::make_unique<char[]>(bytes.size());
        std::memcpy(copy.get(), bytes.data(), bytes.size());
        const std::string_view view(copy.get(), bytes.size());
        TitleStarts expected;
        TitleStarts found;
        TitleStarts hashed;
        StreamHash hash;
        const bool compact = referenceIsCompact(view, expected);
        ASSERT_EQ(isCompact(view, found), compact) << bytes;
        ASSERT_EQ(isCompact(view, hashed, &hash), compact) << bytes;
        StreamHash whole;
        whole.update(view);
        EXPECT_TRUE(hash == whole);
        if (!compact) continue;
        ++compactOnes;
        ASSERT_EQ(found, expected) << bytes;
        ASSERT_EQ(hashed, expected) << bytes;
    }
    EXPECT_GT(compactOnes, 1000);
}

// A large file is scanned in parts on several cores at once (as many as the process may use,
// up to four), each into its own room: a fault anywhere, or just either side of a chunk's edge or
// of a part's, still makes the whole file not compact, and a compact one gives its title starts
// in order; the parts' hashes, joined, are that of the whole file, past a fault too.
TEST(CompactScan, largeFileOnSeveralCores_sameAnswerAsThePlainDefinition) {
    std::mt19937 random(20261225);
    const auto below = [&random](std::size_t n) { return std::size_t{random()} % n; };
    const std::string_view pieces[] = {"----------", "---------", "x", "\xB0\xA1", "yy"};
    std::string lines;
    while (lines.size() < (std::size_t{33} << 20)) {
        for (std::size_t n = 1 + below(4); n > 0; --n) lines += pieces[below(std::size(pieces))];
        lines += "\r\n";
    }
    const auto chunkEdge = [&lines](std::size_t eighths) {
        return lines.size() * eighths / 8 / (std::size_t{1} << 18) * (std::size_t{1} << 18);
    };
    const struct {
        const char* scenario;
        std::size_t at;  // where an empty line goes in; npos: none
    } cases[] = {
        {"compact", std::string::npos},
        {"fault at the start", 0},
        {"fault just after a chunk's edge in the first quarter", chunkEdge(1) + 1},
        {"fault just before a chunk's edge in the second quarter", chunkEdge(3) - 1},
        {"fault just before the first quarter's end", chunkEdge(2) - 1},
        {"fault just before the middle", chunkEdge(4) - 1},
        {"fault just after the middle", chunkEdge(4) + 1},
        {"fault just after a chunk's edge in the third quarter", chunkEdge(5) + 1},
        {"fault just after the third quarter's end", chunkEdge(6) + 1},
        {"fault just before a chunk's edge in the last quarter", chunkEdge(7) - 1},
        {"fault at the end", lines.size() - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        std::string bytes = lines;
        if (c.at != std::string::npos) {
            // At the start of the line that holds `at`, so that it makes an empty line.
            const std::size_t lineStart = bytes.rfind('\n', c.at);
            bytes.insert(lineStart == std::string::npos ? 0 : lineStart + 1, "\r\n");
        }
        TitleStarts expected;
        TitleStarts found;
        TitleStarts hashed;
        StreamHash hash;
        const bool compact = referenceIsCompact(bytes, expected);
        ASSERT_EQ(compact, c.at == std::string::npos);
        ASSERT_EQ(isCompact(bytes, found), compact);
        ASSERT_EQ(isCompact(bytes, hashed, &hash), compact);
        StreamHash whole;  // hashed on as the parts go on past a fault
        whole.update(bytes);
        EXPECT_TRUE(hash == whole);
        if (compact) {
            EXPECT_EQ(found, expected);
            EXPECT_EQ(hashed, expected);
        }
    }
}

// The plain definition: each non-empty line ended by CR LF, and where each title line starts
// in the result. A line ends at CR LF or at a lone CR; an LF alone is an ordinary character; a
// final line end adds no empty line.
std::string referenceCompact(std::string_view bytes, TitleStarts& titles) {
    std::string out;
    titles.clear();
    const auto keep = [&](std::string_view line) {
        if (line.empty()) return;
        if (line.starts_with(TitleMarker)) titles.push_back(out.size());
        out += line;
        out += "\r\n";
    };
    for (std::size_t p = 0; p < bytes.size();) {
        const std::size_t cr = bytes.find('\r', p);
        if (cr == std::string_view::npos) {
            keep(bytes.substr(p));
            break;
        }
        keep(bytes.substr(p, cr - p));
        p = cr + 1;
        if (p < bytes.size() && bytes[p] == '\n') ++p;
    }
    return out;
}

// Each held in a buffer of exactly its size, so that a read past the end shows under the
// sanitizers; compacted at once and in pieces.
void expectCompactAsThePlainDefinition(const std::string& bytes) {
    const auto copy = std::make_unique<char[]>(bytes.size());
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    TitleStarts expected;
    TitleStarts found;
    const std::string reference = referenceCompact(bytes, expected);
    const Bytes compacted = compact(std::string_view(copy.get(), bytes.size()), found);
    ASSERT_EQ(compacted.view(), reference) << testing::PrintToString(bytes);
    ASSERT_EQ(found, expected) << testing::PrintToString(bytes);
    std::string inPieces;  // as the output is written to a file, a chunk at a time
    TitleStarts written;   // which the open takes for the file written instead of a scan
    compactTo(
        std::string_view(copy.get(), bytes.size()),
        [&inPieces](std::string_view piece) { inPieces += piece; }, nullptr, &written);
    ASSERT_EQ(inPieces, reference) << testing::PrintToString(bytes);
    ASSERT_EQ(written, expected) << testing::PrintToString(bytes);
}

// Line ends of every kind, empty lines, title lines and lone LFs, moved across the block
// boundaries by a line in front of them that grows a byte at a time.
TEST(Compaction, everyShapeAtEveryOffset_sameAsThePlainDefinition) {
    const std::string shapes[] = {
        "",
        "\r",
        "\n",
        "\r\n",
        "\r\r\n\n\r",
        "\r\n\r\n----------T\r\nc\r\n",    // as appends leave it
        "----------T\rc\r\r----------\n",  // lone CRs, a title ending in an LF
        "c\n\r\n\n----------",             // lone LFs; an unterminated title line
        "----------",
        "---------\r-----------\r\n",
    };
    for (const std::string& shape : shapes)
        for (std::size_t pad = 0; pad < 200; ++pad) {
            expectCompactAsThePlainDefinition(std::string(pad, 'x') + "\r\n" + shape);
            expectCompactAsThePlainDefinition(std::string(pad, '\r') + shape);
            expectCompactAsThePlainDefinition(shape + std::string(pad, '\n'));
        }
}

// Random files of the pieces compaction looks at, in any order: from nothing to past the
// blocks read in place.
TEST(Compaction, randomFiles_sameAsThePlainDefinition) {
    std::mt19937 random(20261225);
    const auto below = [&random](std::size_t n) { return std::size_t{random()} % n; };
    const std::string_view pieces[] = {
        "\r",        "\n", "\r\n", "\r\n\r\n", "----------",
        "---------", "-",  "x",    "\xB0\xA1", "abcdefghijklmnopqrstuvwxyz0123456789"};
    for (int round = 0; round < 4000; ++round) {
        const std::size_t limits[] = {8, 130, 700, round % 400 == 0 ? 300000u : 5000u};
        const std::size_t target = below(limits[below(4)] + 1);
        std::string bytes;
        while (bytes.size() < target) bytes += pieces[below(std::size(pieces))];
        expectCompactAsThePlainDefinition(bytes);
    }
}

// Every kernel set's block scan and block compaction give what the plain set gives (which the
// tests above hold to the plain definition under QUARNEL_KERNELS=plain), block by block, on
// random blocks of the bytes they look at, whatever lies before and after them.
TEST(BlockKernels, everySet_sameAsThePlainSet) {
    std::mt19937 random(20270102);
    const auto below = [&random](std::size_t n) { return std::size_t{random()} % n; };
    const std::string_view pieces[] = {"\r", "\n", "\r\n",     std::string_view(TitleMarker),
                                       "-",  "x",  "\xB0\xA1", std::string_view("\0", 1)};
    const Kernels& plain = kernelSetsHere().front();
    for (int round = 0; round < 3000; ++round) {
        const std::size_t blocks = 1 + below(4);
        std::string bytes;
        while (bytes.size() < 2 + 64 * blocks + 128) bytes += pieces[below(std::size(pieces))];
        const char* const p = bytes.data() + 2;
        const std::size_t base = 64 * below(1000);
        std::vector<std::uint32_t> expectedStarts(64 * blocks + 2);
        bool expectedFaulty = false;
        expectedStarts.resize(static_cast<std::size_t>(
            plain.scanBlocks(p, blocks, base, expectedStarts.data(), expectedFaulty) -
            expectedStarts.data()));
        std::string expectedOut(3 * 64 * blocks + 64, '\0');
        std::vector<std::uint32_t> expectedTitles(64 * blocks + 2);
        CompactCursor expected;
        expected.out = expectedOut.data();
        expected.titles = expectedTitles.data();
        plain.compactBlocks(p, blocks, expectedOut.data(), expected);
        for (const Kernels& set : kernelSetsHere()) {
            SCOPED_TRACE(testing::Message() << set.name << ", round " << round);
            std::vector<std::uint32_t> starts(64 * blocks + 2);
            bool faulty = false;
            starts.resize(static_cast<std::size_t>(
                set.scanBlocks(p, blocks, base, starts.data(), faulty) - starts.data()));
            ASSERT_EQ(starts, expectedStarts);
            ASSERT_EQ(faulty, expectedFaulty);
            std::string out(expectedOut.size(), '\0');
            std::vector<std::uint32_t> titles(expectedTitles.size());
            CompactCursor cursor;
            cursor.out = out.data();
            cursor.titles = titles.data();
            set.compactBlocks(p, blocks, out.data(), cursor);
            ASSERT_EQ(
                std::string_view(out.data(), static_cast<std::size_t>(cursor.out - out.data())),
                std::string_view(expectedOut.data(),
                                 static_cast<std::size_t>(expected.out - expectedOut.data())));
            ASSERT_EQ(std::vector<std::uint32_t>(titles.data(), cursor.titles),
                      std::vector<std::uint32_t>(expectedTitles.data(), expected.titles));
            ASSERT_EQ(cursor.crBefore, expected.crBefore);
            ASSERT_EQ(cursor.lfBefore, expected.lfBefore);
        }
    }
}

// The title list is sized for the most titles a file can hold, far more than it gets: its
// large blocks come straight from the system, and keep their elements as the list grows.
TEST(PageAllocator, largeBlocks_keepTheirElementsWhenTheListGrows) {
    const std::size_t n = std::size_t{1} << 19;  // 4 MiB
    std::vector<std::size_t, PageAllocator<std::size_t>> titles(n, 7);
    titles.back() = 2;
    titles.push_back(3);  // into a larger block
    titles.resize(n / 2 * 3, 5);
    titles.shrink_to_fit();  // into a smaller one
    EXPECT_EQ(std::count(titles.begin(), titles.begin() + n - 1, 7u), n - 1);
    EXPECT_EQ(titles[n - 1], 2u);
    EXPECT_EQ(titles[n], 3u);
    EXPECT_EQ(std::count(titles.begin() + n + 1, titles.end(), 5u), n / 2 - 1);
}

// Starts past 4 GiB, appended or written as the scans write them: a span of positions at a
// time, the low parts only, and a spare store past the last. Spans of the scan's aligned
// chunks, spans that end on a boundary, and spans of compaction's output that cross one.
TEST(TitleStarts, startsPast4GiB_readBackAsAppendedOrScanned) {
    constexpr std::size_t G = std::size_t{1} << 32;
    const std::vector<std::size_t> cases[] = {
        {},
        {0, 12, G - 12},             // below 4 GiB
        {G - 12, G, G + 12},         // about the first boundary
        {5, 3 * G + 7, 3 * G + 19},  // a gap across two boundaries
        {4 * G + 1},                 // the first start past four
        {0, G - 1, 2 * G - 1, 2 * G, 5 * G + 3, 6 * G + 300},
    };
    for (const std::vector<std::size_t>& starts : cases) {
        TitleStarts appended;
        for (const std::size_t start : starts) appended.push_back(start);
        for (const std::size_t span : {std::size_t{1} << 18, G / 2, 3 * G / 4 + 1}) {
            TitleStarts scanned;
            TitleStarts::Low* const low = scanned.prepare(starts.size() + 1);
            std::size_t count = 0;
            // Past the last start and a boundary more, as a scan goes on to the end of its file.
            const std::size_t last = starts.empty() ? 0 : starts.back();
            for (std::size_t begin = 0; begin < last + G + span; begin += span) {
                const std::size_t from = count;
                for (; count < starts.size() && starts[count] < begin + span; ++count)
                    low[count] = static_cast<TitleStarts::Low>(starts[count]);
                low[count] = 0xFFFFFFFF;  // the spare store
                scanned.noteSpan(from, count, begin, begin + span);
            }
            scanned.finish(count);
            ASSERT_EQ(scanned.size(), starts.size());
            for (std::size_t i = 0; i < starts.size(); ++i)
                ASSERT_EQ(scanned[i], starts[i]) << i << " " << span;
            EXPECT_TRUE(scanned == appended) << span;
        }
        ASSERT_EQ(appended.size(), starts.size());
        EXPECT_EQ(appended.empty(), starts.empty());
        for (std::size_t i = 0; i < starts.size(); ++i) EXPECT_EQ(appended[i], starts[i]) << i;
        if (!starts.empty()) {
            EXPECT_EQ(appended.front(), starts.front());
        }
    }
}

struct Opened {
    test::TempFolder folder;
    LibraryFile file{folder / "lib.txt"};
    EntryTable table;
    explicit Opened(const std::string& bytes) {
        test::writeBytes(folder / "lib.txt", bytes);
        EXPECT_TRUE(file.openLibrary(table).ok());
    }
};

// The search looks for the text's bytes and then decodes the title they fall in, so bytes
// that match across a character boundary, or outside a title, must not count.
TEST(EntryTable, findTitle_matchesCharactersNotBytes) {
    // 啊 B0A1, 埃 B0A3; "\xA1\xB0" spans two characters of 啊啊; A1 alone is an escape.
    Opened lib(
        "----------\xB0\xA1\xB0\xA1x\r\n"  // 0: 啊啊x
        "\xB0\xA3 in the content\r\n"      //    埃 only in a content line
        "----------ab\xB0\r\n"             // 1: ab, then a lone lead byte
        "----------\xB0\xA3\r\n"           // 2: 埃
        "----------\xA1\r\n");             // 3: the escape of A1
    const EntryTable& t = lib.table;
    const struct {
        std::u16string text;
        std::size_t slot;
    } cases[] = {
        {u"啊啊", 0},
        {u"啊x", 0},
        {u"埃", 2},  // not the content line of slot 0
        {cp936::decode("\xA1\xB0"), t.slotCount()},
        {cp936::decode("\xA1"), 3},  // the escape, not the trail byte of 啊
        {u"b" + cp936::decode("\xB0"), 1},
        {u"x\r\n", t.slotCount()},  // a title never holds its line end
        {u"😀", t.slotCount()},      // no code for it: in no title
        {u"-", t.slotCount()},      // the marker is not part of the title
    };
    for (const auto& c : cases) EXPECT_EQ(t.findTitle(c.text), c.slot) << c.slot;
}

// A title decodes when it is asked for, from the bytes the file holds.
TEST(EntryTable, titlesAndContents_decodedFromTheFile) {
    const std::string title = "\xB4\xF2\xBF\xAA\x80\xFF\x81";  // 打开, 0x80, 0xFF, a lone lead
    Opened lib("----------" + title + "\r\nline\r\n----------B\r\n");
    EXPECT_EQ(lib.table.titles()[0], cp936::decode(title));
    EXPECT_EQ(lib.table.contents()[0], u"\r\nline");
    EXPECT_EQ(lib.table.titles()[1], u"B");
    EXPECT_EQ(lib.table.contents()[1], u"");
    EXPECT_EQ(lib.table.titles()[2], u"");  // past the last slot
}

// What a row shows of a long title: its start, decoded from the start of its bytes only, the
// same as the start of the whole title whatever character the bytes are cut in.
TEST(EntryTable, titleStart_sameAsTheStartOfTheWholeTitle) {
    const std::string pieces[] = {"\xB4\xF2", "a", "\x80", "\xFF", "\xB4"};  // 打, ASCII, bad
    std::mt19937 random(20261224);
    std::string library;
    std::vector<std::string> titles;
    for (int t = 0; t < 40; ++t) {
        std::string title;
        const std::size_t length = t < 4 ? static_cast<std::size_t>(t) : 1 + random() % 3000;
        while (title.size() < length) title += pieces[random() % std::size(pieces)];
        titles.push_back(title);
        library += "----------" + title + "\r\nc\r\n";
    }
    Opened lib(library);
    for (std::size_t t = 0; t < titles.size(); ++t) {
        const std::u16string whole = lib.table.titles()[t];
        ASSERT_EQ(whole, cp936::decode(titles[t]));
        for (const std::size_t units : {0u, 1u, 2u, 7u, 1001u})
            ASSERT_EQ(lib.table.titles().start(t, units), whole.substr(0, units))
                << t << " " << units;
    }
    EXPECT_EQ(lib.table.titles().start(titles.size(), 5), u"");  // past the last slot
}

}  // namespace
}  // namespace quarnel
