// Compaction, parse, append and rewrite of the library file, checked byte for byte.
#include "library/library_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "library/entry_table_storage.h"
#include "library_on_disk.h"
#include "temp_folder.h"

namespace quarnel {
namespace {

using test::Library;
using test::readBytes;
using test::TempFolder;
using test::writeBytes;

// Opens, appends to and rewrites library files in temporary folders, then compares the bytes on
// disk and the table in memory with expected values. Opening tidies the file, dropping empty lines
// and ending lines in CR LF, and fills the table of slots. Blanking a slot and rewriting then puts
// an empty line where that entry stood. An append goes straight to the file and does not touch the
// table. A rewrite depends on what was read at the open: without a successful open, or after a
// change from outside, it is refused.
struct ParseCase {
    const char* name;
    std::string file;
    std::string compacted;
    std::vector<std::u16string> titles;  // every slot, the spare slot included
    // Each content line is stored with its CR LF in front, not behind: "\r\na1\r\na2" is the two
    // lines a1 and a2, and an entry without content lines is the empty string.
    std::vector<std::u16string> contents;
    // Leaves out the spare slot, so it can be one less than the size of titles.
    int entryCount;
};

// A spare slot follows when the last line of the file is content: A with the line a1 gives the
// titles "A" and "", but one entry. A file that ends in a title line has none, so A directly
// followed by B gives two slots and two entries. A lone CR ends a line, while a lone LF is an
// ordinary character and stays in the title or content.
const ParseCase kParseCases[] = {
    {"emptyFile_noSlots", "", "", {}, {}, 0},
    {"onlyEmptyLines_zeroBytes", "\r\n\r\n\r\r\n", "", {}, {}, 0},
    {"tenHyphens_emptyTitle", "----------\r\n", "----------\r\n", {u""}, {u""}, 1},
    {"elevenHyphensX_titleHyphenX", "-----------x\r\n", "-----------x\r\n", {u"-x"}, {u""}, 1},
    {"nineHyphensOrSpaceFirst_contentLines",
     "----------A\r\n---------\r\n ----------\r\n",
     "----------A\r\n---------\r\n ----------\r\n",
     {u"A", u""},
     {u"\r\n---------\r\n ----------", u""},
     1},
    {"spacesOnlyLine_content",
     "----------A\r\n  \t\r\n",
     "----------A\r\n  \t\r\n",
     {u"A", u""},
     {u"\r\n  \t", u""},
     1},
    {"twoTitlesInARow_emptyContent",
     "----------A\r\n----------B\r\n",
     "----------A\r\n----------B\r\n",
     {u"A", u"B"},
     {u"", u""},
     2},
    {"lfOnly_oneLine",
     "----------A\na1\na2\n",
     "----------A\na1\na2\n\r\n",
     {u"A\na1\na2\n"},
     {u""},
     1},
    {"loneCr_lineEnds",
     "----------A\ra1\ra2\r",
     "----------A\r\na1\r\na2\r\n",
     {u"A", u""},
     {u"\r\na1\r\na2", u""},
     1},
    {"missingFinalLineEnd_gainsCrLf",
     "----------A\r\na1",
     "----------A\r\na1\r\n",
     {u"A", u""},
     {u"\r\na1", u""},
     1},
    {"twoAppendsExample_fiveLines",
     "\r\n----------A\r\na1\r\na2\r\n\r\n----------B\r\nb1\r\n",
     "----------A\r\na1\r\na2\r\n----------B\r\nb1\r\n",
     {u"A", u"B", u""},
     {u"\r\na1\r\na2", u"\r\nb1", u""},
     2},
    {"emptyLinesInsideContent_removed",
     "\r\n----------A\r\n\r\na1\r\n\r\n\r\na2\r\n\r\n",
     "----------A\r\na1\r\na2\r\n",
     {u"A", u""},
     {u"\r\na1\r\na2", u""},
     1},
    {"contentBeforeFirstTitle_titlelessEntry",
     "x1\r\n\r\nx2\r\n----------A\r\n",
     "x1\r\nx2\r\n----------A\r\n",
     {u"", u"A"},
     {u"\r\nx1\r\nx2", u""},
     2},
    {"chineseEudcInvalid_decodedLosslessly",
     "----------\xD6\xD0\xCE\xC4\r\n\xAA\xA1\x80\xFF\x81\r\n",
     "----------\xD6\xD0\xCE\xC4\r\n\xAA\xA1\x80\xFF\x81\r\n",
     {u"中文", u""},
     {std::u16string(u"\r\n\uE000\u20AC\uF8F5") + char16_t{0xDC81}, u""},
     1},
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, openedFile_compactsAndLoadsAsStated) {
    const ParseCase& c = GetParam();
    Library lib(c.file);
    // A file replaced by a new one gets another inode, so an equal number after the open shows
    // that the old file is still in place.
    const auto inodeBefore = test::statOf(lib.path).st_ino;
    lib.open();
    EXPECT_EQ(lib.bytes(), c.compacted);
    // Cases whose input is already compact must not cause a replacement; for the others the inode
    // is free to change.
    if (c.file == c.compacted) {
        EXPECT_EQ(test::statOf(lib.path).st_ino, inodeBefore);
    }
    EXPECT_EQ(lib.folder.names(), std::vector<std::string>{"lib.txt"});

    EXPECT_EQ(lib.table.entryCount(), c.entryCount);
    // Fatal on a mismatch, because the loop below indexes the table by the expected number of
    // slots.
    ASSERT_EQ(lib.table.slotCount(), c.titles.size());
    for (std::size_t i = 0; i < c.titles.size(); ++i) {
        EXPECT_EQ(lib.table.titles()[i], c.titles[i]) << "slot " << i;
        EXPECT_EQ(lib.table.contents()[i], c.contents[i]) << "slot " << i;
        // The emptiness test is a separate way to ask the table, and must agree with the text that
        // contents() gives.
        EXPECT_EQ(EntryTableAccess::contentIsEmpty(lib.table, i), c.contents[i].empty())
            << "slot " << i;
    }
}

// The case name becomes part of the test name, so it must be unique in the list and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ParseTest, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The inode shows a replacement by a new file, and the modification time, down to the nanosecond,
// shows a write in place. Both must stay as they were.
TEST(CompactLibrary, alreadyCompactFile_isNotWritten) {
    Library lib("----------A\r\na1\r\n----------B\r\n");
    const struct stat before = test::statOf(lib.path);
    lib.open();
    const struct stat after = test::statOf(lib.path);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST(CompactLibrary, missingFile_readError) {
    TempFolder folder;
    LibraryFile file(folder / "gone.txt");
    EntryTable table;
    const Status status = file.openLibrary(table);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().operation, Operation::Read);
    EXPECT_EQ(status.error().code, ENOENT);
    EXPECT_NE(status.error().path.find("gone.txt"), std::string::npos);
    EXPECT_FALSE(status.error().reason.empty());
    // Nothing was read: no table to rewrite from, and no file made.
    EXPECT_EQ(table.slotCount(), 0u);
    // The open failed, so a rewrite has to be refused here; a success would write an empty library
    // from the empty table.
    EXPECT_FALSE(file.rewriteLibrary(table).ok());
    EXPECT_FALSE(std::filesystem::exists(folder / "gone.txt"));
}

// Opening a FIFO for reading normally waits for a writer. None ever comes here, so an open that
// blocks would show as a hanging test rather than a failed check.
TEST(CompactLibrary, fifoInPlaceOfTheLibrary_refusedWithoutBlocking) {
    TempFolder folder;
    ASSERT_EQ(::mkfifo((folder / "lib.txt").c_str(), 0600), 0);
    LibraryFile file(folder / "lib.txt");
    EntryTable table;
    const Status status = file.openLibrary(table);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().reason, "not an ordinary file");
}

TEST(CompactLibrary, staleTemporaryOfThisLibrary_removed) {
    Library lib("----------A\r\n");
    // A leftover belongs to this library when its own file name stands between the leading dot and
    // ".quarnel-". The second file differs just in that part and has to survive the open.
    writeBytes(lib.folder / ".lib.txt.quarnel-abcd1234", "half");
    writeBytes(lib.folder / ".other.txt.quarnel-abcd1234", "not ours");
    lib.open();
    EXPECT_EQ(lib.folder.names(),
              (std::vector<std::string>{".other.txt.quarnel-abcd1234", "lib.txt"}));
}

// 32767 is the largest signed 16-bit number, so slot 32768 is the first that such an index could
// not reach. Each title is its own slot number, which makes a shifted or wrapped slot visible.
TEST(CompactLibrary, titleLinesBeyond32768_allLoad) {
    std::string file;
    for (int i = 0; i < 40000; ++i) file += "----------" + std::to_string(i) + "\r\n";
    Library lib(file);
    lib.open();
    ASSERT_EQ(lib.table.entryCount(), 40000);
    EXPECT_EQ(lib.table.titles()[32768], u"32768");
    EXPECT_EQ(lib.table.titles()[39999], u"39999");
}

// A large loose library (appends leave an empty line before each entry) is compacted on a
// second core a block ahead of the writes, where the process may use two: the same bytes as on
// one, and the hash of what was written is that of the file (the rewrite's check, the times
// still young, compares it).
TEST(CompactLibrary, largeLooseFile_tidiedAndKnownToTheCheck) {
    std::string loose;
    std::string compact;
    // Builds both forms side by side until the compact one reaches 20 MiB. The loose form differs
    // by one empty line before each entry, so the tidy has something to remove all through the
    // file.
    for (int i = 0; compact.size() < (std::size_t{20} << 20); ++i) {
        const std::string entry = "----------" + std::to_string(i) + "\r\n    code();\r\n";
        loose += "\r\n" + entry;
        compact += entry;
    }
    Library lib(loose);
    lib.open();
    // Compared inside ASSERT_TRUE so that a failure does not print two strings of 20 MiB each.
    ASSERT_TRUE(lib.bytes() == compact);
    // Each entry is two lines, the title and one line of code, so half the number of line feeds is
    // the number of entries.
    ASSERT_EQ(static_cast<std::size_t>(lib.table.entryCount()),
              static_cast<std::size_t>(std::count(compact.begin(), compact.end(), '\n') / 2));
    // The title starts the tidy noted as it wrote are those a scan of the file finds (on
    // several cores, at this size).
    LibraryFile fresh(lib.path);
    // The file is compact by now, so this second open has nothing to tidy and must find the title
    // starts by scanning.
    EntryTable scanned;
    ASSERT_TRUE(fresh.openLibrary(scanned).ok());
    EXPECT_TRUE(*EntryTableAccess::storage(lib.table)->titleStarts ==
                *EntryTableAccess::storage(scanned)->titleStarts);
    // The rewrite goes ahead only if the file still matches what the open noted, so its success
    // confirms the hash taken while the tidy was writing.
    lib.table.blank(0);
    EXPECT_TRUE(lib.file.rewriteLibrary(lib.table).ok());
}

// appendEntry: the exact bytes added, whatever the file held.
struct AppendCase {
    const char* name;
    // Tells a missing file, which the append must create, from an existing one of zero bytes;
    // before is empty in both cases.
    bool fileExists;
    std::string before;
    std::vector<std::pair<std::u16string, std::u16string>> entries;
    std::string after;
};

// An append writes CR LF, ten hyphens and the title, CR LF, the content, CR LF. The leading CR LF
// ends a last line that has no end of its own, as after "x"; otherwise it makes an empty line,
// which the next open removes. Content that already ends in CR LF is not trimmed, so "c\r\n"
// leaves an empty line at the end.
const AppendCase kAppendCases[] = {
    {"twoAppendsToEmptyFile_exampleBytes",
     true,
     "",
     {{u"A", u"a1\r\na2"}, {u"B", u"b1"}},
     "\r\n----------A\r\na1\r\na2\r\n\r\n----------B\r\nb1\r\n"},
    {"missingFile_created", false, "", {{u"T", u"c"}}, "\r\n----------T\r\nc\r\n"},
    {"lastLineWithoutEnd_endedByLeadingCrLf",
     true,
     "----------X\r\nx",
     {{u"T", u"c"}},
     "----------X\r\nx\r\n----------T\r\nc\r\n"},
    {"contentEndingInCrLf_writtenVerbatim",
     true,
     "",
     {{u"T", u"c\r\n"}},
     "\r\n----------T\r\nc\r\n\r\n"},
    {"chineseText_encoded",
     true,
     "",
     {{u"中文", u"代码"}},
     "\r\n----------\xD6\xD0\xCE\xC4\r\n\xB4\xFA\xC2\xEB\r\n"},
};

class AppendTest : public ::testing::TestWithParam<AppendCase> {};

TEST_P(AppendTest, appendedEntries_exactBytesAtTheEnd) {
    const AppendCase& c = GetParam();
    TempFolder folder;
    const auto path = folder / "lib.txt";
    if (c.fileExists) writeBytes(path, c.before);
    // The library is not opened first: an append needs neither a table nor an earlier read.
    LibraryFile file(path);
    for (const auto& [title, content] : c.entries)
        ASSERT_TRUE(file.appendEntry(title, content).ok());
    EXPECT_EQ(readBytes(path), c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, AppendTest, ::testing::ValuesIn(kAppendCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Positions count UTF-16 units from the start of the field: after "ab" the character is at 2, and
// after "a\r\n" at 3, as CR and LF count one each. A surrogate pair is reported as the one
// character it forms, 0x1F600. The unit 0xDC80 has the form that reading gives to a byte it cannot
// decode, as 0x81 becomes 0xDC81 in the parse cases, yet in new text it is refused.
TEST(AppendEntry, unencodableCharacter_refusedFileUntouched) {
    struct Case {
        std::u16string title, content;
        Field field;
        char32_t character;
        std::size_t position;
    };
    const Case cases[] = {
        {u"ab\U0001F600", u"c", Field::Title, 0x1F600, 2},
        {u"T", std::u16string{u'x', char16_t{0xDC80}}, Field::Content, 0xDC80,
         1},  // an escape is never typed text
        {u"T", u"a\r\n\u0E01", Field::Content, 0xE01, 3},
    };
    for (const Case& c : cases) {
        Library lib("----------A\r\n");
        const Status status = lib.file.appendEntry(c.title, c.content);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().operation, Operation::Encode);
        EXPECT_EQ(status.error().field, c.field);
        EXPECT_EQ(status.error().character, c.character);
        EXPECT_EQ(status.error().position, c.position);
        // Encoding has to fail before anything reaches the disk, so not even the leading CR LF may
        // be there.
        EXPECT_EQ(lib.bytes(), "----------A\r\n");
    }
}

// A rewrite writes the title line, then the stored content, then CR LF. As the content starts with
// its own CR LF, an empty line follows each title: A gives "----------A\r\n", "\r\na1\r\na2" and
// "\r\n". The blanked slot 1 gives a single CR LF, and B without content gives its title line and
// one empty line.
TEST(RewriteLibrary, deletedMiddleSlot_exampleBytesAndReadBack) {
    Library lib("----------A\r\na1\r\na2\r\n----------C\r\nc1\r\n----------B\r\n");
    lib.open();
    ASSERT_EQ(lib.table.entryCount(), 3);
    lib.table.blank(1);
    ASSERT_TRUE(lib.file.rewriteLibrary(lib.table).ok());
    EXPECT_EQ(lib.bytes(), "----------A\r\n\r\na1\r\na2\r\n\r\n----------B\r\n\r\n");
    EXPECT_EQ(lib.table.entryCount(), 3);  // the table is not changed by the rewrite

    // A second open drops the empty lines the rewrite left. The blanked entry disappears with
    // them, and B moves from slot 2 to slot 1.
    LibraryFile next(lib.path);
    EntryTable table;
    ASSERT_TRUE(next.openLibrary(table).ok());
    EXPECT_EQ(readBytes(lib.path), "----------A\r\na1\r\na2\r\n----------B\r\n");
    ASSERT_EQ(table.entryCount(), 2);
    EXPECT_EQ(table.titles()[0], u"A");
    EXPECT_EQ(table.contents()[0], u"\r\na1\r\na2");
    EXPECT_EQ(table.titles()[1], u"B");
}

struct RewriteCase {
    const char* name;
    std::string file;
    // Slot numbers as they are after the open. Blanking does not shift the later slots, so they
    // hold for the whole list.
    std::vector<std::size_t> blanked;
    std::string rewritten;
};

// A blanked slot still costs one CR LF, so two deleted entries leave "\r\n\r\n", whereas no
// entries at all leave zero bytes. An entry with an empty title keeps its ten hyphens. The entry
// without a title line is written without the CR LF its stored content starts with, or the file
// would gain an empty first line.
const RewriteCase kRewriteCases[] = {
    {"everySlotDeleted_oneEmptyLineEach",
     "----------A\r\na\r\n----------B\r\n",
     {0, 1},
     "\r\n\r\n"},
    {"noEntries_zeroBytes", "\r\n", {}, ""},
    {"emptyTitleWithContent_keepsBareTitleLine",
     "----------A\r\n----------\r\nc\r\n",
     {},
     "----------A\r\n\r\n----------\r\n\r\nc\r\n"},
    {"titlelessLeadingEntry_writtenAsItWas",
     "x1\r\nx2\r\n----------A\r\n",
     {},
     "x1\r\nx2\r\n----------A\r\n\r\n"},
    {"titlelessLeadingEntryDeleted_emptyLine",
     "x1\r\n----------A\r\n",
     {0},
     "\r\n----------A\r\n\r\n"},
};

class RewriteTest : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteTest, rewrite_exactBytes) {
    const RewriteCase& c = GetParam();
    Library lib(c.file);
    lib.open();
    for (std::size_t i : c.blanked) lib.table.blank(i);
    ASSERT_TRUE(lib.file.rewriteLibrary(lib.table).ok());
    EXPECT_EQ(lib.bytes(), c.rewritten);
    EXPECT_EQ(lib.folder.names(), std::vector<std::string>{"lib.txt"});
}

INSTANTIATE_TEST_SUITE_P(Cases, RewriteTest, ::testing::ValuesIn(kRewriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Appended entries are not in the table, so a rewrite from the table alone would lose them. They
// follow the table's entries with the bytes the append wrote: N1 has its content directly below
// the title, while B, which comes from the table, has an empty line there.
TEST(RewriteLibrary, entriesAppendedThisRun_keptAfterTheTable) {
    Library lib("----------A\r\na\r\n----------B\r\n");
    lib.open();
    ASSERT_TRUE(lib.file.appendEntry(u"N1", u"n1").ok());
    ASSERT_TRUE(lib.file.appendEntry(u"N2", u"n2").ok());
    lib.table.blank(0);
    ASSERT_TRUE(lib.file.rewriteLibrary(lib.table).ok());
    const std::string expected =
        "\r\n----------B\r\n\r\n\r\n----------N1\r\nn1\r\n\r\n----------N2\r\nn2\r\n";
    EXPECT_EQ(lib.bytes(), expected);
    // Slot 1 is B, so both table slots are now blank and give "\r\n\r\n"; the third CR LF is the
    // one the append of N1 began with.
    lib.table.blank(1);  // a second rewrite in the same run still keeps them
    ASSERT_TRUE(lib.file.rewriteLibrary(lib.table).ok());
    EXPECT_EQ(lib.bytes(), "\r\n\r\n\r\n----------N1\r\nn1\r\n\r\n----------N2\r\nn2\r\n");
}

// The first text has the same length as the original, so comparing sizes would miss it and the
// bytes have to be compared. The second differs in length as well.
TEST(RewriteLibrary, fileChangedOutside_refusedFileUntouched) {
    const std::string changed[] = {
        "----------A\r\nb\r\n",          // same size, other bytes
        "----------A\r\na\r\nmore\r\n",  // grown
    };
    for (const std::string& outside : changed) {
        Library lib("----------A\r\na\r\n");
        lib.open();
        writeBytes(lib.path, outside);
        lib.table.blank(0);
        const Status status = lib.file.rewriteLibrary(lib.table);
        ASSERT_FALSE(status.ok());
        EXPECT_TRUE(status.error().changedOutside);
        EXPECT_EQ(status.error().operation, Operation::Rewrite);
        // What was written from outside must survive; the refused rewrite may not put the older
        // text back.
        EXPECT_EQ(lib.bytes(), outside);
    }
}

// A missing file counts as changed outside, and the refusal must not bring it back from the table
// in memory.
TEST(RewriteLibrary, fileRemovedOutside_refusedNotRecreated) {
    Library lib("----------A\r\na\r\n");
    lib.open();
    std::filesystem::remove(lib.path);
    const Status status = lib.file.rewriteLibrary(lib.table);
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.error().changedOutside);
    EXPECT_FALSE(std::filesystem::exists(lib.path));
}

TEST(RewriteLibrary, checkReadFails_reportedAsTheRewriteNothingWritten) {
    Library lib("----------A\r\na\r\n");
    lib.open();
    // Replaced by a folder: the read that checks the file fails before anything is written.
    std::filesystem::remove(lib.path);
    // A folder under the library's name cannot be read as a file, which is a failed check and not
    // a detected change. So changedOutside stays false, and the error names the rewrite the user
    // asked for instead of the read inside it.
    std::filesystem::create_directory(lib.path);
    lib.table.blank(0);
    const Status status = lib.file.rewriteLibrary(lib.table);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().operation, Operation::Rewrite);
    EXPECT_FALSE(status.error().changedOutside);
    EXPECT_EQ(status.error().reason, "not an ordinary file");
    EXPECT_TRUE(std::filesystem::is_directory(lib.path));
    EXPECT_EQ(lib.folder.names(), std::vector<std::string>{"lib.txt"});
}

// An append adds to whatever the file holds and does not ask whether it changed. It must not hide
// the change either: the table still comes from the old text with A, and a rewrite from it would
// drop Z.
TEST(RewriteLibrary, appendAfterOutsideChange_appendsButRewriteRefused) {
    Library lib("----------A\r\n");
    lib.open();
    writeBytes(lib.path, "----------Z\r\n");
    ASSERT_TRUE(lib.file.appendEntry(u"N", u"n").ok());
    EXPECT_EQ(lib.bytes(), "----------Z\r\n\r\n----------N\r\nn\r\n");
    const Status status = lib.file.rewriteLibrary(lib.table);
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.error().changedOutside);
    EXPECT_EQ(lib.bytes(), "----------Z\r\n\r\n----------N\r\nn\r\n");
}

TEST(RewriteLibrary, symlinkedLibrary_linkKeptTargetReplacedPermissionsKept) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "real");
    const auto target = folder / "real" / "target.txt";
    writeBytes(target, "\r\n----------A\r\na\r\n----------B\r\n");
    // A mode set on purpose, to show that it is carried over both times the file is replaced, by
    // the tidy at the open and by the rewrite.
    std::filesystem::permissions(target, std::filesystem::perms(0640));
    const auto link = folder / "lib.txt";
    std::filesystem::create_symlink(target, link);

    LibraryFile file(link);
    EntryTable table;
    ASSERT_TRUE(file.openLibrary(table).ok());
    EXPECT_EQ(readBytes(target), "----------A\r\na\r\n----------B\r\n");
    table.blank(0);
    ASSERT_TRUE(file.rewriteLibrary(table).ok());

    // Putting the new file in place under the link's own name would turn the link into an ordinary
    // file and leave the target old. The replacement therefore has to happen at the target.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), target);
    EXPECT_EQ(readBytes(target), "\r\n----------B\r\n\r\n");
    // The mask 07777 keeps the permission bits and drops the file type that st_mode also carries.
    EXPECT_EQ(test::statOf(target).st_mode & 07777, 0640u);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"lib.txt", "real"}));
    // One name in the target's folder means that no temporary file was left beside the target; the
    // check above covers the link's folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "real"),
                            std::filesystem::directory_iterator()),
              1);
}

#ifndef _WIN32
// Files in `folder` this process holds open that no name leads to any more: only those, since
// the process may have been handed other such files by whoever started it.
int replacedFilesHeld(const std::filesystem::path& folder) {
    int held = 0;
    // Each entry here is a link named after a descriptor and leading to its file. Linux adds "
    // (deleted)" to the path once the name is gone, which also happens when another file is
    // renamed over it.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // A descriptor may be closed between listing and reading it, so a failed read is skipped
        // rather than thrown.
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        // Joining with an empty name adds the final separator, so a folder whose name merely
        // starts the same does not match.
        if (!error && target.starts_with((folder / "").string()) && target.ends_with(" (deleted)"))
            ++held;
    }
    return held;
}

// The let-go closes the file on another core where there is one: it is gone once that ends.
int replacedFilesHeldOnceLetGo(const std::filesystem::path& folder) {
    // The limit keeps a file that is never closed from hanging the test. The count is taken anew
    // at the end, so running out of time returns a number other than zero and the caller's check
    // fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (replacedFilesHeld(folder) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return replacedFilesHeld(folder);
}

// The file a tidy or a rewrite replaced stays open until the window let go of it, so that the
// system frees it while no one waits; the bytes on disk are the new ones all along.
TEST(RewriteLibrary, replacedFile_heldUntilLetGoOrTheEnd) {
    TempFolder folder;
    const auto path = folder / "lib.txt";
    writeBytes(path, "\r\n----------A\r\na\r\n----------B\r\nb\r\n");
    // Confirms the starting point, since the counts below are meant as exact numbers.
    ASSERT_EQ(replacedFilesHeld(folder.path()), 0);
    {
        LibraryFile file(path);
        EntryTable table;
        ASSERT_TRUE(file.openLibrary(table).ok());  // tidied: the old file replaced
        EXPECT_EQ(replacedFilesHeld(folder.path()), 1);
        EXPECT_EQ(readBytes(path), "----------A\r\na\r\n----------B\r\nb\r\n");
        file.letGoOfReplaced();
        EXPECT_EQ(replacedFilesHeldOnceLetGo(folder.path()), 0);
        table.blank(0);
        ASSERT_TRUE(file.rewriteLibrary(table).ok());
        // The file let go of above was the one the tidy replaced; this one was replaced by the
        // rewrite.
        EXPECT_EQ(replacedFilesHeld(folder.path()), 1);
        table.blank(1);
        // No letGoOfReplaced call comes between the two rewrites, so the count of one below shows
        // that replaced files do not pile up.
        ASSERT_TRUE(file.rewriteLibrary(table).ok());  // the one before let go of meanwhile
        EXPECT_EQ(replacedFilesHeld(folder.path()), 1);
        EXPECT_EQ(readBytes(path), "\r\n\r\n");
    }
    // Checked without waiting: once the LibraryFile is destroyed, the last replaced file has to be
    // closed already.
    EXPECT_EQ(replacedFilesHeld(folder.path()), 0);
}
#endif

TEST(EntryTable, titlelessLeadingEntry_onlySlotWithoutTitleLine) {
    Library lib("x1\r\n----------\r\nc\r\n");
    lib.open();
    ASSERT_EQ(lib.table.entryCount(), 2);
    EXPECT_FALSE(EntryTableAccess::hasTitleLine(lib.table, 0));
    EXPECT_TRUE(EntryTableAccess::hasTitleLine(
        lib.table, 1));  // ten hyphens: an empty title, still a title line
    // An empty title alone does not mean deleted. The rewrite must tell the two apart, since this
    // slot keeps its line of ten hyphens and a blanked one leaves just an empty line.
    EXPECT_FALSE(EntryTableAccess::isBlanked(lib.table, 1));
}

TEST(EntryTable, copiesDoNotShareBlanking) {
    Library lib("----------A\r\na\r\n----------B\r\n");
    lib.open();
    // Copied before the blanking, so that the copy would show it if the two shared their marks.
    const EntryTable copy = lib.table;
    lib.table.blank(0);
    EXPECT_TRUE(EntryTableAccess::isBlanked(lib.table, 0));
    EXPECT_EQ(lib.table.titles()[0], u"");
    EXPECT_EQ(lib.table.contents()[0], u"");
    EXPECT_FALSE(EntryTableAccess::isBlanked(copy, 0));
    EXPECT_EQ(copy.titles()[0], u"A");
}

// Empty titles (the title-less entry, ten hyphens, a blanked slot, the spare slot) never match.
TEST(EntryTable, findTitle_firstNonEmptyTitleContainingTheText) {
    // Slot 0 is the entry without a title line, 1 has the empty title, 2 is ABC, 3 is xabc and 4
    // is the spare. No match is reported as the slot count, here 5.
    Library lib("x1\r\n----------\r\n----------ABC\r\n----------xabc\r\nc\r\n");
    lib.open();
    const EntryTable& table = lib.table;
    ASSERT_EQ(table.slotCount(), 5u);  // the spare slot after the trailing content line
    EXPECT_EQ(table.findTitle(u""), 2u);
    // The case of letters counts: "abc" passes over ABC in slot 2 and is found inside xabc.
    EXPECT_EQ(table.findTitle(u"abc"), 3u);
    EXPECT_EQ(table.findTitle(u"ab"), 3u);
    EXPECT_EQ(table.findTitle(u"A"), 2u);
    // Contents hold CR LF, as in "\r\nx1", but no title does, so this shows that only titles are
    // searched.
    EXPECT_EQ(table.findTitle(u"\r\n"), 5u);
    // From a later slot on (the search for the next title).
    EXPECT_EQ(table.findTitle(u"ab", 3), 3u);
    EXPECT_EQ(table.findTitle(u"A", 3), 5u);
    EXPECT_EQ(table.findTitle(u"", 4), 5u);
    // A start beyond the last slot also gives 5, not the start itself, so a caller has one value
    // to test for.
    EXPECT_EQ(table.findTitle(u"", 9), 5u);
    lib.table.blank(2);
    // The reference sees the blanking of slot 2, and even the empty text, which fits any title
    // that is not empty, now goes on to slot 3.
    EXPECT_EQ(table.findTitle(u""), 3u);
    EXPECT_EQ(table.findTitle(u"ABC"), 5u);
    EXPECT_EQ(EntryTable().findTitle(u""), 0u);  // an empty library: nothing to walk
}

}  // namespace
}  // namespace quarnel
