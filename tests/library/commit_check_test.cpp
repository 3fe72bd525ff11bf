// Another program may write the library at any moment, also while this run writes it: what it
// saved after this run read the file is never overwritten, however late it comes. Its append
// lands here at the last moment before the commit (the rename, or the first byte written in
// place), for a library whose times are young (the bytes decide) and one whose times are old.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "library/library_file.h"
#include "temp_folder.h"
#include "write_fault.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using test::readBytes;
using test::TempFolder;
using test::writeBytes;

const std::string kLoose = "\r\n----------A\r\na1\r\n\r\na2\r\n----------B\r\nb1";
const std::string kCompact = "----------A\r\na1\r\na2\r\n----------B\r\nb1\r\n";
const std::string kOutside = "\r\n----------O\r\no\r\n";

struct Shape {
    const char* name;
    bool inPlace;  // a second name keeps the file's inode: the write goes over its bytes
    bool settled;  // the times alone show a later write
};

const Shape kShapes[] = {
    {"renamedYoungTimes", false, false},
    {"renamedSettled", false, true},
    {"inPlaceYoungTimes", true, false},
    {"inPlaceSettled", true, true},
};

class LastMoment : public ::testing::TestWithParam<Shape> {
  protected:
    ~LastMoment() override { testing::clearWriteFault(); }

    void make(const std::string& bytes) {
        writeBytes(m_path, bytes);
        if (GetParam().inPlace) fs::create_hard_link(m_path, m_folder / "link.txt");
    }
    LibraryFile file() const {
        return LibraryFile(
            m_path, LibraryFile::kLockWait,
            GetParam().settled ? std::chrono::milliseconds(0) : LibraryFile::kSettle);
    }
    // Another program appends an entry at the last moment before each of the next `times`
    // commits.
    void appendOutsideBeforeCommit(int times) {
        testing::onMoment(testing::Moment::Replacing, [this, times] {
            if (m_appended == times) return;
            ++m_appended;
            std::ofstream(m_path, std::ios::binary | std::ios::app) << kOutside;
        });
    }
    // Nothing beside the library: no temporary file, no journal.
    void expectNothingBeside() const {
        std::vector<std::string> names{"lib.txt"};
        if (GetParam().inPlace) {
            names.push_back("link.txt");
            EXPECT_EQ(readBytes(m_folder / "link.txt"), readBytes(m_path));
        }
        EXPECT_EQ(m_folder.names(), names);
    }

    TempFolder m_folder;
    fs::path m_path = m_folder / "lib.txt";
    int m_appended = 0;
};

TEST_P(LastMoment, rewrite_outsideAppendKeptNothingCommitted) {
    make(kCompact);
    LibraryFile library = file();
    EntryTable table;
    ASSERT_TRUE(library.openLibrary(table).ok());
    table.blank(0);
    appendOutsideBeforeCommit(1);
    const Status status = library.rewriteLibrary(table);
    ASSERT_EQ(m_appended, 1);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().operation, Operation::Rewrite);
    EXPECT_TRUE(status.error().changedOutside);
    EXPECT_EQ(readBytes(m_path), kCompact + kOutside);
    expectNothingBeside();
}

TEST_P(LastMoment, tidy_outsideAppendReadAgainAndTidied) {
    make(kLoose);
    appendOutsideBeforeCommit(1);
    LibraryFile library = file();
    EntryTable table;
    ASSERT_TRUE(library.openLibrary(table).ok());
    ASSERT_EQ(m_appended, 1);
    EXPECT_FALSE(library.unsavedTidy().has_value());
    EXPECT_EQ(readBytes(m_path), kCompact + "----------O\r\no\r\n");
    ASSERT_EQ(table.entryCount(), 3);
    EXPECT_EQ(table.titles()[2], u"O");
    expectNothingBeside();
    table.blank(0);  // the run knows the file it wrote
    EXPECT_TRUE(library.rewriteLibrary(table).ok());
}

// A file that changes before every commit is opened from what was read last, says why it was
// not tidied, and is never written: nor is a deletion, since this run does not know it.
TEST_P(LastMoment, tidy_changedBeforeEveryCommit_opensFromMemoryWritesNothing) {
    make(kLoose);
    appendOutsideBeforeCommit(1000);
    LibraryFile library = file();
    EntryTable table;
    ASSERT_TRUE(library.openLibrary(table).ok());
    ASSERT_GE(m_appended, 2);
    std::string expected = kLoose;
    for (int i = 0; i < m_appended; ++i) expected += kOutside;
    EXPECT_EQ(readBytes(m_path), expected);
    ASSERT_TRUE(library.unsavedTidy().has_value());
    EXPECT_EQ(library.unsavedTidy()->operation, Operation::Compact);
    EXPECT_TRUE(library.unsavedTidy()->changedOutside);
    EXPECT_EQ(table.entryCount(), 2 + m_appended - 1) << "the entries of the last read";
    expectNothingBeside();
    testing::clearWriteFault();
    table.blank(0);
    const Status status = library.rewriteLibrary(table);
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.error().changedOutside);
    EXPECT_EQ(readBytes(m_path), expected);
}

// The same table as a fresh open of the file shows, slot by slot.
void expectSameAsFreshOpen(const EntryTable& table, const fs::path& path) {
    LibraryFile fresh(path);
    EntryTable expected;
    ASSERT_TRUE(fresh.openLibrary(expected).ok());
    ASSERT_EQ(table.slotCount(), expected.slotCount());
    for (std::size_t i = 0; i < table.slotCount(); ++i) {
        EXPECT_EQ(table.titles()[i], expected.titles()[i]) << i;
        EXPECT_EQ(table.contents()[i], expected.contents()[i]) << i;
    }
}

// The tidy's read-back takes the title starts the compaction noted only for the file it
// wrote: another program's write just after the rename is shown as it is, as a fresh open
// shows it, and the next rewrite finds it.
TEST(AfterTheTidy, outsideWriteJustAfterTheRename_shownAndFoundBeforeTheRewrite) {
    // As long, with its title lines elsewhere; written later, as the file's times show.
    const std::string sameSize = "----------A\r\n----------B\r\nb1\r\nb2\r\nb3\r\n";
    ASSERT_EQ(sameSize.size(), kCompact.size());
    struct Change {
        const char* name;
        void (*make)(const fs::path& path, const std::string& sameSize);
    };
    const Change changes[] = {
        {"append",
         [](const fs::path& path, const std::string&) {
             std::ofstream(path, std::ios::binary | std::ios::app) << kOutside;
         }},
        {"sameSizeLater",
         [](const fs::path& path, const std::string& bytes) {
             std::fstream(path, std::ios::binary | std::ios::in | std::ios::out) << bytes;
             fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(1));
         }},
    };
    for (const Change& change : changes)
        for (const auto settle : {LibraryFile::kSettle, std::chrono::milliseconds(0)}) {
            SCOPED_TRACE(change.name);
            TempFolder folder;
            const fs::path path = folder / "lib.txt";
            writeBytes(path, kLoose);
            bool changed = false;
            testing::onEverySeamCall([&] {
                std::error_code ec;
                if (changed || fs::file_size(path, ec) != kCompact.size()) return;
                changed = true;  // the tidied file is the library's now
                change.make(path, sameSize);
            });
            LibraryFile library(path, LibraryFile::kLockWait, settle);
            EntryTable table;
            ASSERT_TRUE(library.openLibrary(table).ok());
            testing::clearWriteFault();
            ASSERT_TRUE(changed);
            const std::string outside = readBytes(path);
            const EntryTable shown = table;
            table.blank(0);
            const Status status = library.rewriteLibrary(table);
            ASSERT_FALSE(status.ok());
            EXPECT_TRUE(status.error().changedOutside);
            EXPECT_EQ(readBytes(path), outside);
            expectSameAsFreshOpen(shown, path);
        }
}

// Without a change, the read-back's table is the one a fresh scan of the file gives.
TEST(AfterTheTidy, nothingChanged_sameTableAsAFreshOpen) {
    for (const std::string& loose : {kLoose, "\r\nc\r\n\r\n" + kLoose + "\r\n\r\n"}) {
        TempFolder folder;
        const fs::path path = folder / "lib.txt";
        writeBytes(path, loose);
        LibraryFile library(path);
        EntryTable table;
        ASSERT_TRUE(library.openLibrary(table).ok());
        expectSameAsFreshOpen(table, path);
    }
}

INSTANTIATE_TEST_SUITE_P(, LastMoment, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarnel
