// A write that fails part-way (a full disk) leaves the old library byte-identical and no
// temporary file behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/library_file.h"
#include "temp_folder.h"
#include "write_fault.h"

namespace quarnel {
namespace {

using test::readBytes;
using test::TempFolder;
using test::writeBytes;

const std::string kLoose = "\r\n----------A\r\na1\r\n\r\na2\r\n----------B\r\nb1";
const std::string kCompact = "----------A\r\na1\r\na2\r\n----------B\r\nb1\r\n";

struct FaultClearer {
    ~FaultClearer() { testing::clearWriteFault(); }
};

class FailingWrite : public ::testing::TestWithParam<std::size_t> {
  protected:
    void expectUntouched(const Status& status, Operation operation, const std::string& bytes) {
        testing::clearWriteFault();
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().operation, operation);
        EXPECT_EQ(status.error().code, ENOSPC);
        EXPECT_FALSE(status.error().reason.empty());
        EXPECT_EQ(readBytes(m_path), bytes);
        EXPECT_EQ(m_folder.names(), std::vector<std::string>{"lib.txt"});
    }

    TempFolder m_folder;
    std::filesystem::path m_path = m_folder / "lib.txt";
    FaultClearer m_clearer;
};

// The library still opens, from the tidied text in memory, and says why it was not written.
TEST_P(FailingWrite, compaction_opensFromMemoryOldFileKept) {
    writeBytes(m_path, kLoose);
    LibraryFile file(m_path);
    EntryTable table;
    testing::failWritesAfter(GetParam());
    ASSERT_TRUE(file.openLibrary(table).ok());
    ASSERT_TRUE(file.unsavedTidy().has_value());
    expectUntouched(*file.unsavedTidy(), Operation::Compact, kLoose);
    ASSERT_EQ(table.entryCount(), 2);
    table.blank(0);  // once the disk has room, a deletion saves the tidied rest
    ASSERT_TRUE(file.rewriteLibrary(table).ok());
    EXPECT_EQ(readBytes(m_path), "\r\n----------B\r\n\r\nb1\r\n");
}

TEST_P(FailingWrite, append_cutBackToOldLength) {
    writeBytes(m_path, kCompact);
    LibraryFile file(m_path);
    EntryTable table;
    ASSERT_TRUE(file.openLibrary(table).ok());
    testing::failWritesAfter(GetParam());
    expectUntouched(file.appendEntry(u"New", u"n1\r\nn2"), Operation::Append, kCompact);
}

TEST_P(FailingWrite, rewrite_oldFileKept) {
    writeBytes(m_path, kCompact);
    LibraryFile file(m_path);
    EntryTable table;
    ASSERT_TRUE(file.openLibrary(table).ok());
    table.blank(0);
    testing::failWritesAfter(GetParam());
    expectUntouched(file.rewriteLibrary(table), Operation::Rewrite, kCompact);
    ASSERT_TRUE(file.rewriteLibrary(table).ok());  // the failed attempt left the state sound
    EXPECT_EQ(readBytes(m_path), "\r\n----------B\r\n\r\nb1\r\n");
}

// Every N is below the size of each operation's write (20 bytes is one short of the rewrite).
INSTANTIATE_TEST_SUITE_P(AfterBytes, FailingWrite, ::testing::Values(0, 1, 2, 11, 20));

}  // namespace
}  // namespace quarnel
