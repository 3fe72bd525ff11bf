// What opening and appending report in the cases where the honest answer is not plain
// success or failure: files that are not a library in the code page, the longest file names,
// and an append whose flush or close fails after its bytes were written.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "library/library_file.h"
#include "temp_folder.h"
#include "write_fault.h"

namespace quarnel {
namespace {

using namespace std::string_literals;
using test::readBytes;
using test::TempFolder;
using test::writeBytes;

struct FaultClearer {
    ~FaultClearer() { testing::clearWriteFault(); }
};

// Lines of 36 Chinese characters (never a NUL in UTF-16) each ending in CR LF: 2.6 % NULs,
// under the share that marks a file as binary.
std::string utf16Chinese(bool bigEndian) {
    std::string units;
    const auto put = [&](char high, char low) {
        units += bigEndian ? high : low;
        units += bigEndian ? low : high;
    };
    for (int line = 0; line < 60; ++line) {
        for (int i = 0; i < 36; ++i) put('\x4E', static_cast<char>(0x2D + i));
        put('\0', '\r');
        put('\0', '\n');
    }
    return units;
}

struct ForeignRow {
    const char* row;
    std::string bytes;
    Foreign kind;  // None: opens, bytes kept
};

const ForeignRow kForeignRows[] = {
    {"utf16le", "\xFF\xFE-\0-\0A\0\r\0\n\0"s, Foreign::Utf16},
    {"utf16be", "\xFE\xFF\0-\0-\0A\0\r\0\n"s, Foreign::Utf16},
    // Without a mark: recognised by where its NULs fall and by its line ends.
    {"utf16leUnmarked", utf16Chinese(false), Foreign::Utf16},
    {"utf16beUnmarked", utf16Chinese(true), Foreign::Utf16},
    {"utf32le", "\xFF\xFE\0\0-\0\0\0A\0\0\0"s, Foreign::Utf32},
    {"utf32be", "\0\0\xFE\xFF\0\0\0-\0\0\0A"s, Foreign::Utf32},
    {"manyNuls", "PK\x03\x04"s + std::string(40, '\0') + "data"s, Foreign::Binary},
    {"nulsInAnEntry", "----------A\r\n"s + std::string(40, '\0') + "\r\n"s, Foreign::None},
    {"strayNul", "----------A\r\na\0b\r\n"s + std::string(200, 'x') + "\r\n"s, Foreign::None},
    {"utf8Bom", "\xEF\xBB\xBF----------A\r\na\r\n"s, Foreign::None},
};

class ForeignFile : public ::testing::TestWithParam<ForeignRow> {};

TEST_P(ForeignFile, notTextInTheCodePage_refusedNothingWritten) {
    const ForeignRow& r = GetParam();
    TempFolder folder;
    const auto path = folder / "lib.txt";
    writeBytes(path, r.bytes);
    LibraryFile file(path);
    EntryTable table;
    const Status status = file.openLibrary(table);
    if (r.kind == Foreign::None) {
        ASSERT_TRUE(status.ok());
    } else {
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().operation, Operation::Read);
        EXPECT_EQ(status.error().foreign, r.kind);
        EXPECT_NE(status.error().path.find("lib.txt"), std::string::npos);
    }
    EXPECT_EQ(readBytes(path), r.bytes);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"lib.txt"});
}

INSTANTIATE_TEST_SUITE_P(, ForeignFile, ::testing::ValuesIn(kForeignRows),
                         [](const auto& info) { return std::string(info.param.row); });

// A name of 255 bytes, the limit, is tidied and rewritten like any other: the temporary and
// lock files beside it never outgrow the limit. (On Windows the whole path's limit of 260
// comes first.)
TEST(LongestName, tidiedRewrittenAndAppended) {
    TempFolder folder;
    std::size_t length = 251;
#ifdef _WIN32
    length = std::min(length, 259 - folder.path().native().size() - 1 - 4);
#endif
    const auto path = folder / (std::string(length, 'n') + ".txt");
    writeBytes(path, "\r\n----------A\r\na\r\n----------B\r\nb\r\n");
    LibraryFile file(path);
    EntryTable table;
    ASSERT_TRUE(file.openLibrary(table).ok());
    EXPECT_FALSE(file.unsavedTidy().has_value())
        << (file.unsavedTidy() ? file.unsavedTidy()->reason : "");
    EXPECT_EQ(readBytes(path), "----------A\r\na\r\n----------B\r\nb\r\n");
    ASSERT_TRUE(file.appendEntry(u"C", u"c").ok());
    table.blank(0);
    ASSERT_TRUE(file.rewriteLibrary(table).ok());
    EXPECT_EQ(readBytes(path), "\r\n----------B\r\n\r\nb\r\n\r\n----------C\r\nc\r\n");
    EXPECT_EQ(folder.names().size(), 1u);
}

// After its bytes were written, an append either removes exactly them and says nothing was
// saved, or says they may have been saved: never "not saved" with the entry in the file.
struct LateFailureRow {
    const char* row;
    std::vector<testing::Step> failing;
    bool mayBeSaved;
};

const LateFailureRow kLateFailureRows[] = {
    {"flushFails_cutBack", {testing::Step::Flush}, false},
    {"flushAndCutBackFail", {testing::Step::Flush, testing::Step::Truncate}, true},
    {"closeFails_afterFlush", {testing::Step::Close}, true},
};

class LateFailure : public ::testing::TestWithParam<LateFailureRow> {};

TEST_P(LateFailure, append_outcomeMatchesTheFile) {
    const LateFailureRow& r = GetParam();
    FaultClearer clearer;
    TempFolder folder;
    const auto path = folder / "lib.txt";
    const std::string before = "----------A\r\na\r\n";
    const std::string added = "\r\n----------N\r\nn\r\n";
    writeBytes(path, before);
    LibraryFile file(path);
    EntryTable table;
    ASSERT_TRUE(file.openLibrary(table).ok());
    for (const testing::Step step : r.failing) testing::failStep(step, EIO);
    const Status status = file.appendEntry(u"N", u"n");
    testing::clearWriteFault();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().operation, Operation::Append);
    EXPECT_EQ(status.error().mayBeSaved, r.mayBeSaved);
    EXPECT_EQ(readBytes(path), r.mayBeSaved ? before + added : before);
    // This run no longer knows the file when the entry may be in it: a deletion would
    // otherwise write it a second time or drop it.
    table.blank(0);
    EXPECT_EQ(file.rewriteLibrary(table).ok(), !r.mayBeSaved);
}

INSTANTIATE_TEST_SUITE_P(, LateFailure, ::testing::ValuesIn(kLateFailureRows),
                         [](const auto& info) { return std::string(info.param.row); });

// While one copy writes, another that cannot get the library's write lock in time says so and
// writes nothing; the lock is gone with the write, and no lock file stays behind.
TEST(WriteLock, heldByAnotherCopy_otherReportsBusyWritesNothing) {
    FaultClearer clearer;
    TempFolder folder;
    const auto path = folder / "lib.txt";
    const std::string before = "----------A\r\na\r\n";
    writeBytes(path, before);
    LibraryFile writing(path);
    LibraryFile other(path, std::chrono::milliseconds(100));
    EntryTable table;
    EntryTable otherTable;
    ASSERT_TRUE(writing.openLibrary(table).ok());
    ASSERT_TRUE(other.openLibrary(otherTable).ok());
    otherTable.blank(0);
    std::vector<Status> refused;
    testing::onMoment(testing::Moment::Locked, [&] {
        testing::onMoment(testing::Moment::Locked, {});
        refused.push_back(other.appendEntry(u"B", u"b"));
        refused.push_back(other.rewriteLibrary(otherTable));
    });
    ASSERT_TRUE(writing.appendEntry(u"N", u"n").ok());
    ASSERT_EQ(refused.size(), 2u);
    for (const Status& status : refused) {
        ASSERT_FALSE(status.ok());
        EXPECT_TRUE(status.error().otherCopyWriting);
    }
    EXPECT_EQ(readBytes(path), before + "\r\n----------N\r\nn\r\n");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"lib.txt"});
    EXPECT_TRUE(other.appendEntry(u"B", u"b").ok()) << "free again once the write is done";
}

#ifndef _WIN32  // the seam interrupts POSIX opens only
// An open interrupted by a signal is tried again: the start goes on.
TEST(InterruptedOpen, atStart_triedAgainAndTheLibraryOpens) {
    FaultClearer clearer;
    TempFolder folder;
    const auto path = folder / "lib.txt";
    writeBytes(path, "----------A\r\na\r\n");
    testing::failStep(testing::Step::Open, EINTR, 3);
    LibraryFile file(path);
    EntryTable table;
    ASSERT_TRUE(file.openLibrary(table).ok());
    EXPECT_EQ(table.entryCount(), 1);
}

// After this run's own read or write of the library failed, a deletion is refused as one
// whose outcome cannot be checked, naming that failure: never as another program's change.
TEST(OwnFailure, laterDeletionNamesItNotAnotherProgram) {
    using testing::Moment;
    using testing::Step;
    const struct {
        const char* row;
        bool tidy;  // the failure is in the start's tidy, else in an append
        std::function<void()> inject;
    } rows[] = {
        // After the tidy's last check (the identity, the bytes, the identity again) and the
        // folder's flush, the read-back.
        {"read-back after the tidy", true,
         [] {
             testing::onMoment(Moment::Replacing, [] { testing::failStep(Step::Open, EIO, 1, 4); });
         }},
        {"identity after an append", false,
         [] {
             testing::onMoment(Moment::Appended, [] { testing::failStep(Step::Open, EIO, 1); });
         }},
        {"close after an append", false, [] { testing::failStep(Step::Close, EIO); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        FaultClearer clearer;
        TempFolder folder;
        const auto path = folder / "lib.txt";
        writeBytes(path, r.tidy ? "\r\n----------A\r\na\r\n" : "----------A\r\na\r\n");
        LibraryFile file(path);
        EntryTable table;
        if (r.tidy) r.inject();
        ASSERT_TRUE(file.openLibrary(table).ok());
        if (!r.tidy) {
            r.inject();
            (void)file.appendEntry(u"N", u"n");
        }
        testing::clearWriteFault();
        table.blank(0);
        const Status status = file.rewriteLibrary(table);
        ASSERT_FALSE(status.ok());
        EXPECT_FALSE(status.error().changedOutside);
        EXPECT_TRUE(status.error().notKnown);
        EXPECT_EQ(status.error().code, r.tidy || r.row[0] == 'c' ? EIO : 0);
    }
}
#endif

// The flush that makes a replace's rename last (the folder's; on Windows the replaced file's)
// is never skipped without a word: when it fails, the deletion says its bytes are in the file
// but not confirmed on the disk. The same for an append that makes a missing library.
TEST(Durability, renameNotConfirmed_saidWrittenNotConfirmed) {
    FaultClearer clearer;
    TempFolder folder;
    const auto path = folder / "lib.txt";
    writeBytes(path, "----------A\r\na\r\n----------B\r\nb\r\n");
    LibraryFile file(path);
    EntryTable table;
    ASSERT_TRUE(file.openLibrary(table).ok());
    table.blank(0);
    testing::failStep(testing::Step::FolderFlush, EIO);
    const Status rewritten = file.rewriteLibrary(table);
    ASSERT_FALSE(rewritten.ok());
    EXPECT_TRUE(rewritten.error().notDurable);
    EXPECT_TRUE(rewritten.error().mayBeSaved);
    EXPECT_EQ(readBytes(path), "\r\n----------B\r\n\r\nb\r\n");
#ifndef _WIN32  // there the append's own flush takes the new name with it
    std::filesystem::remove(path);
    const Status appended = file.appendEntry(u"N", u"n");
    ASSERT_FALSE(appended.ok());
    EXPECT_TRUE(appended.error().notDurable);
    EXPECT_EQ(readBytes(path), "\r\n----------N\r\nn\r\n");
#endif
    EXPECT_EQ(folder.names(), std::vector<std::string>{"lib.txt"});
}

// Two names of one file, in two folders: a copy writing under one name holds the lock of the
// copy writing under the other too.
TEST(WriteLock, hardLinkedNameInAnotherFolder_waitsForTheCopyWritingTheOther) {
    FaultClearer clearer;
    TempFolder folder;
    const auto path = folder / "lib.txt";
    const std::string before = "----------A\r\na\r\n";
    writeBytes(path, before);
    std::filesystem::create_directory(folder / "elsewhere");
    const auto other = folder / "elsewhere" / "other.txt";
    std::filesystem::create_hard_link(path, other);
    LibraryFile writing(path);
    LibraryFile viaOther(other, std::chrono::milliseconds(100));
    EntryTable table;
    ASSERT_TRUE(writing.openLibrary(table).ok());
    ASSERT_TRUE(viaOther.openLibrary(table).ok());
    std::optional<Status> refused;
    testing::onMoment(testing::Moment::Locked, [&] {
        testing::onMoment(testing::Moment::Locked, {});
        refused = viaOther.appendEntry(u"B", u"b");
    });
    ASSERT_TRUE(writing.appendEntry(u"N", u"n").ok());
    ASSERT_TRUE(refused.has_value());
    ASSERT_FALSE(refused->ok());
    EXPECT_TRUE(refused->error().otherCopyWriting);
    EXPECT_EQ(readBytes(other), before + "\r\n----------N\r\nn\r\n");
    EXPECT_TRUE(viaOther.appendEntry(u"B", u"b").ok()) << "free again once the write is done";
}

// Something under the lock file's name that cannot be the lock file. On Windows, which locks
// that file, nothing is written and the message names the lock file; elsewhere the folder is
// locked and the name means nothing.
TEST(WriteLock, lockFileNameTakenByAFolder_neverAWriteWithoutTheLock) {
    TempFolder folder;
    const auto path = folder / "lib.txt";
    const std::string before = "----------A\r\na\r\n";
    writeBytes(path, before);
    std::filesystem::create_directory(folder / ".lib.txt.lock");
    LibraryFile file(path, std::chrono::milliseconds(100));
    EntryTable table;
    ASSERT_TRUE(file.openLibrary(table).ok());
    const Status appended = file.appendEntry(u"N", u"n");
#ifdef _WIN32
    ASSERT_FALSE(appended.ok());
    EXPECT_NE(appended.error().lockPath.find(".lib.txt.lock"), std::string::npos)
        << appended.error().lockPath;
    EXPECT_FALSE(appended.error().otherCopyWriting);
    EXPECT_EQ(readBytes(path), before);
#else
    ASSERT_TRUE(appended.ok());
    EXPECT_EQ(readBytes(path), before + "\r\n----------N\r\nn\r\n");
#endif
}

}  // namespace
}  // namespace quarnel
