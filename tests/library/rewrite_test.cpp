// The rewrite of a table, byte for byte against its rule written out plainly, line by line:
// over a library larger than the writer's block (so that pieces cross blocks, and one entry
// is larger than a block), with deletions, runs of them, changes in place and appends, from a
// table that reads the file as the open left it (through its mapping, on Linux) and from one
// holding its own copy.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "library/block_ring.h"
#include "library/entry_table_storage.h"
#include "library/library_file.h"
#include "library/native_file.h"
#include "library_on_disk.h"
#include "temp_folder.h"
#include "write_fault.h"

namespace quarnel {
namespace {

using test::Library;
using test::readBytes;

constexpr std::size_t kEntries = 12000;
constexpr std::size_t kHuge = 7001;  // the entry whose content line is larger than a block

// A compact library: every line ends with CR LF, no line is empty. Titles of every length
// around the CR search's steps (the bare marker among them), code-page bytes, an LF inside a
// line, entries without content, a content line of nine hyphens; content lines before the
// first title line where `leading`.
std::string generatedLibrary(bool leading) {
    std::string out;
    if (leading) out += "before any title\r\n  second\r\n";
    std::uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (std::size_t i = 0; i < kEntries; ++i) {
        out += TitleMarker;
        const std::size_t titleLength = i % 97;
        for (std::size_t k = 0; k < titleLength; ++k) {
            if (next() % 3 == 0 && k + 1 < titleLength) {
                out += static_cast<char>(0xB0 + next() % 0x40);
                out += static_cast<char>(0xA1 + next() % 0x5E);
                ++k;
            } else {
                out += static_cast<char>('a' + next() % 26);
            }
        }
        if (i % 101 == 5) out += "\nlf inside";
        out += "\r\n";
        const std::size_t lines = i == kHuge ? 1 : next() % 6;
        for (std::size_t l = 0; l < lines; ++l) {
            if (i == kHuge) {
                out += std::string(
                    native::BufferedWriter::kBlock + native::BufferedWriter::kBlock / 2, 'h');
            } else if (l == 2 && i % 7 == 0) {
                out += "---------";
            } else {
                out += "    ";
                for (std::size_t k = next() % 40 + 1; k != 0; --k)
                    out += static_cast<char>('!' + next() % 90);
            }
            out += "\r\n";
        }
    }
    return out;
}

// What the rewrite writes, by its rule: a blanked slot an empty line; a changed one its
// title line, an empty line and its content's lines; any other entry its title line, an empty
// line and its content lines as they were, the content lines before the first title its
// lines as they were; then the entries appended in this run.
std::string plainRewrite(std::string_view compact, const std::set<std::size_t>& blanked,
                         const std::map<std::size_t, EntryTable::EntryBytes>& changed,
                         std::string_view appended) {
    std::vector<std::vector<std::string_view>> entries;
    bool titleless = false;
    for (std::size_t at = 0; at < compact.size();) {
        const std::size_t end = compact.find("\r\n", at);
        const std::string_view line = compact.substr(at, end - at);
        if (line.starts_with(TitleMarker) || entries.empty()) {
            titleless = titleless || (entries.empty() && !line.starts_with(TitleMarker));
            entries.emplace_back();
        }
        entries.back().push_back(line);
        at = end + 2;
    }
    std::string out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (blanked.contains(i)) {
            out += "\r\n";
        } else if (const auto entry = changed.find(i); entry != changed.end()) {
            out += std::string(TitleMarker) + entry->second.title + "\r\n" + entry->second.content +
                   "\r\n";
        } else {
            for (std::size_t l = 0; l < entries[i].size(); ++l) {
                out += entries[i][l];
                out += "\r\n";
                if (l == 0 && !(i == 0 && titleless)) out += "\r\n";
            }
        }
    }
    out += appended;
    return out;
}

std::set<std::size_t> range(std::size_t from, std::size_t to, std::size_t step = 1) {
    std::set<std::size_t> indexes;
    for (std::size_t i = from; i < to; i += step) indexes.insert(i);
    return indexes;
}

struct RewriteCase {
    const char* name;
    bool leading;  // content lines before the first title line: slot 0 has no title line
    std::set<std::size_t> blanked;
    std::map<std::size_t, EntryTable::EntryBytes> changed;
    bool appends;
};

const std::size_t kLast = kEntries - 1;  // in a library without leading lines
const EntryTable::EntryBytes kChange{"\xB8\xC4 changed", "\r\n  new\r\n\xD0\xC2"};
const EntryTable::EntryBytes kEmptied{"emptied", ""};

const RewriteCase kCases[] = {
    {"nothingDeleted", false, {}, {}, false},
    {"firstDeleted", false, {0}, {}, false},
    {"middleDeleted", false, {kEntries / 2}, {}, false},
    {"lastDeleted", false, {kLast}, {}, false},
    {"runOfDeletions", false, range(100, 400), {}, false},
    {"everyThirdDeleted", false, range(1, kEntries, 3), {}, false},
    {"allDeleted", false, range(0, kEntries), {}, false},
    {"hugeEntryDeleted", false, {kHuge}, {}, false},
    {"besideHugeEntryDeleted", false, {kHuge - 1, kHuge + 1}, {}, false},
    {"changedFirstMiddleLast",
     false,
     {},
     {{0, kChange}, {kEntries / 2, kEmptied}, {kLast, kChange}},
     false},
    {"changedBesideDeletions",
     false,
     {kEntries / 2 - 1, kEntries / 2 + 1, kEntries / 2 + 2},
     {{kEntries / 2, kChange}, {kEntries / 2 + 3, kEmptied}},
     false},
    {"changedThenDeleted", false, {50}, {{50, kChange}}, false},
    {"appendsKeptAfterDeletions", false, {0, kLast}, {{1, kChange}}, true},
    {"leadingLinesKept", true, {1}, {}, false},
    {"leadingLinesDeleted", true, {0, 2}, {}, true},
};

class RewriteBytes : public ::testing::TestWithParam<std::tuple<RewriteCase, bool>> {};

TEST_P(RewriteBytes, everyByteAsTheRuleSays_twiceInARun) {
    const auto& [c, ownCopy] = GetParam();
    const std::string compact = generatedLibrary(c.leading);
    Library lib(compact);
    lib.open();
    ASSERT_EQ(readBytes(lib.path), compact);  // compact: opened as it is, nothing tidied
    ASSERT_EQ(lib.table.entryCount(), static_cast<int>(kEntries + (c.leading ? 1 : 0)));
    if (ownCopy) {  // else as the open left it: mapped, where the system maps files
        EntryTableAccess::ownBytes(lib.table);
        ASSERT_NE(EntryTableAccess::storage(lib.table)->bytes->data, nullptr);
    }
    std::string appended;
    if (c.appends) {
        ASSERT_TRUE(lib.file.appendEntry(u"N1", u"n1").ok());
        ASSERT_TRUE(lib.file.appendEntry(u"N2", u"n2\r\nn3").ok());
        appended = readBytes(lib.path).substr(compact.size());
    }
    for (const auto& [i, entry] : c.changed) lib.table.replace(i, entry);
    for (const std::size_t i : c.blanked) lib.table.blank(i);
    ASSERT_TRUE(lib.file.rewriteLibrary(lib.table).ok());
    EXPECT_TRUE(readBytes(lib.path) == plainRewrite(compact, c.blanked, c.changed, appended));

    // Another deletion in the same run writes from the same table again.
    std::set<std::size_t> blanked = c.blanked;
    blanked.insert(3);
    lib.table.blank(3);
    ASSERT_TRUE(lib.file.rewriteLibrary(lib.table).ok());
    EXPECT_TRUE(readBytes(lib.path) == plainRewrite(compact, blanked, c.changed, appended));
    EXPECT_EQ(lib.folder.names(), std::vector<std::string>{"lib.txt"});
}

INSTANTIATE_TEST_SUITE_P(Cases, RewriteBytes,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_ownCopy" : "_asOpened");
                         });

struct FaultClearer {
    ~FaultClearer() { testing::clearWriteFault(); }
};

// A write that fails at any point of a large rewrite, around the writer's blocks and the
// entry larger than one among them, leaves the old library as it was and no temporary.
class FailingLargeRewrite : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FailingLargeRewrite, oldFileKept) {
    FaultClearer clearer;
    const std::string compact = generatedLibrary(false);
    Library lib(compact);
    lib.open();
    lib.table.blank(kEntries / 2);
    testing::failWritesAfter(GetParam());
    const Status status = lib.file.rewriteLibrary(lib.table);
    testing::clearWriteFault();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, ENOSPC);
    EXPECT_TRUE(readBytes(lib.path) == compact);
    EXPECT_EQ(lib.folder.names(), std::vector<std::string>{"lib.txt"});
    ASSERT_TRUE(lib.file.rewriteLibrary(lib.table).ok());
    EXPECT_TRUE(readBytes(lib.path) == plainRewrite(compact, {kEntries / 2}, {}, ""));
}

INSTANTIATE_TEST_SUITE_P(AfterBytes, FailingLargeRewrite,
                         ::testing::Values(0, native::BufferedWriter::kBlock - 1,
                                           native::BufferedWriter::kBlock,
                                           native::BufferedWriter::kBlock + 1,
                                           2 * native::BufferedWriter::kBlock +
                                               native::BufferedWriter::kBlock / 2));

// Pieces made on another core and written on this one come out in order, whole, and hashed as
// one stream: empty ones, ones that end a block exactly, ones of several blocks.
TEST(WriteBeside, piecesWrittenInOrderAndHashed) {
    test::TempFolder folder;
    const auto path = folder / "out.txt";
    test::writeBytes(path, "old");
    constexpr std::size_t kBlock = BlockRing::kBlock;
    const std::size_t sizes[] = {0, 1,      kBlock - 1, 1,          kBlock, 0, 3 * kBlock + 5,
                                 7, kBlock, 2,          kBlock - 9, 9,      0, 1};
    std::string expected;
    std::vector<std::string> pieces;
    for (const std::size_t size : sizes) {
        std::string piece(size, '\0');
        for (std::size_t k = 0; k < size; ++k)
            piece[k] = static_cast<char>('a' + (expected.size() + k) * 7 % 26);
        expected += piece;
        pieces.push_back(std::move(piece));
    }
    StreamHash hash;
    const auto make = [&](auto&& put) {
        for (const std::string& piece : pieces) put(std::string_view(piece));
    };
    ASSERT_FALSE(native::replaceFile(path, [&](native::BufferedWriter& out) {
        if (writeBeside(make, out, hash)) return;
        out.hashInto(hash);  // one core: made here
        make([&](std::string_view piece) { out.put(piece); });
    }));
    EXPECT_TRUE(readBytes(path) == expected);
    StreamHash plain;
    plain.update(expected);
    EXPECT_EQ(hash, plain);
}

}  // namespace
}  // namespace quarnel
