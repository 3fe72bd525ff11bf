// Writing the library on Windows: compaction and rewrite replace it in place, keeping its
// archive attribute and never leaving it hidden or read-only; a read-only library, one held
// open by another program and a failed write (also of an append) leave the old file as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "library/library_file.h"
#include "windows_folder.h"
#include "write_fault.h"

namespace quarnel {
namespace {

using test::attributesOf;
using test::readBytes;
using test::setAttributes;
using test::WindowsFolder;
using test::writeBytes;

const std::string kLoose = "\r\n----------A\r\na1\r\n\r\na2\r\n----------B\r\nb1";
const std::string kCompact = "----------A\r\na1\r\na2\r\n----------B\r\nb1\r\n";
const std::string kRewritten = "\r\n----------B\r\n\r\nb1\r\n";  // entry A deleted

constexpr DWORD kNeverLeft = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY |
                             FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;

// One operation that writes the library, from a file in the state it needs.
struct WriteCase {
    const char* name;
    Operation operation;
    std::string before;  // the file before the operation
    std::string after;   // the file after it succeeds
};

const WriteCase kCompaction{"compaction", Operation::Compact, kLoose, kCompact};
const WriteCase kRewrite{"rewrite", Operation::Rewrite, kCompact, kRewritten};
const WriteCase kAppend{"append", Operation::Append, kCompact,
                        kCompact + "\r\n----------N\r\nn1\r\n"};

// A library in a fresh folder; for a rewrite or an append it is opened first, as the
// program has done by then.
struct Library {
    WindowsFolder folder;
    std::filesystem::path path = folder / L"lib.txt";
    LibraryFile file{path};
    EntryTable table;

    explicit Library(const WriteCase& write) {
        writeBytes(path, write.before);
        if (write.operation != Operation::Compact) {
            EXPECT_TRUE(file.openLibrary(table).ok());
            table.blank(0);
        }
    }

    // A tidy that could not be written (the library opens from memory) is the compaction's
    // outcome.
    Status run(const WriteCase& write) {
        switch (write.operation) {
            case Operation::Compact: {
                const Status opened = file.openLibrary(table);
                if (opened && file.unsavedTidy()) return *file.unsavedTidy();
                return opened;
            }
            case Operation::Rewrite:
                return file.rewriteLibrary(table);
            default:
                return file.appendEntry(u"N", u"n1");
        }
    }
    std::vector<std::wstring> names() const { return folder.names(); }
};

class LibraryWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(LibraryWrite, archivedLibrary_writtenInPlaceArchiveKeptNoTemporary) {
    const WriteCase& w = GetParam();
    Library lib(w);
    ASSERT_TRUE(setAttributes(lib.path, FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_TRUE(lib.run(w).ok());
    EXPECT_EQ(readBytes(lib.path), w.after);
    EXPECT_EQ(lib.names(), std::vector<std::wstring>{L"lib.txt"});
    const DWORD attributes = attributesOf(lib.path);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_FALSE(attributes & kNeverLeft) << std::hex << attributes;
}

TEST_P(LibraryWrite, readOnlyLibrary_refusedAndUnchanged) {
    const WriteCase& w = GetParam();
    Library lib(w);
    ASSERT_TRUE(setAttributes(lib.path, FILE_ATTRIBUTE_READONLY));
    const Status status = lib.run(w);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().operation, w.operation);
    EXPECT_EQ(status.error().code, EACCES);
    EXPECT_FALSE(status.error().reason.empty());
    EXPECT_EQ(readBytes(lib.path), w.before);
    EXPECT_EQ(lib.names(), std::vector<std::wstring>{L"lib.txt"});
    EXPECT_EQ(attributesOf(lib.path) & FILE_ATTRIBUTE_READONLY, DWORD{FILE_ATTRIBUTE_READONLY});
}

TEST_P(LibraryWrite, writeFailsPartWay_oldFileAndAttributesKept) {
    const WriteCase& w = GetParam();
    for (const std::size_t after : {0u, 5u}) {
        Library lib(w);
        ASSERT_TRUE(setAttributes(lib.path, FILE_ATTRIBUTE_ARCHIVE));
        testing::failWritesAfter(after);
        const Status status = lib.run(w);
        testing::clearWriteFault();
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().code, ENOSPC);
        EXPECT_EQ(readBytes(lib.path), w.before);
        EXPECT_EQ(lib.names(), std::vector<std::wstring>{L"lib.txt"});
        EXPECT_EQ(attributesOf(lib.path), DWORD{FILE_ATTRIBUTE_ARCHIVE});
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, LibraryWrite, ::testing::Values(kCompaction, kRewrite, kAppend),
                         [](const auto& info) { return std::string(info.param.name); });

// A library hidden while the program ran comes back visible from a replace: a hidden
// library would count as missing at the next start.
TEST(ReplaceHidden, hiddenLibrary_replacedVisibleArchiveKept) {
    for (const WriteCase& w : {kCompaction, kRewrite}) {
        Library lib(w);
        ASSERT_TRUE(setAttributes(lib.path, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
        ASSERT_TRUE(lib.run(w).ok()) << w.name;
        EXPECT_EQ(readBytes(lib.path), w.after) << w.name;
        EXPECT_EQ(attributesOf(lib.path), DWORD{FILE_ATTRIBUTE_ARCHIVE}) << w.name;
        EXPECT_EQ(lib.names(), std::vector<std::wstring>{L"lib.txt"}) << w.name;
    }
}

// Whether `text` is well-formed UTF-8, which is how the message box reads the reason.
bool isUtf8(const std::string& text) {
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                               static_cast<int>(text.size()), nullptr, 0) > 0;
}

// An editor that keeps the library open without delete sharing blocks the rename: the
// replace fails with a reason the user can act on (in UTF-8 also on a Chinese system, whose
// own messages are GBK), and works once the file is closed.
TEST(ReplaceHeldOpen, openElsewhere_refusedAsBusyUnchangedThenReplaced) {
    for (const WriteCase& w : {kCompaction, kRewrite}) {
        Library lib(w);
        const HANDLE other =
            CreateFileW(lib.path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        const Status status = lib.run(w);
        CloseHandle(other);
        ASSERT_FALSE(status.ok()) << w.name;
        EXPECT_EQ(status.error().operation, w.operation);
        EXPECT_TRUE(status.error().code == EBUSY || status.error().code == EACCES)
            << w.name << ": " << status.error().code << " " << status.error().reason;
        EXPECT_TRUE(isUtf8(status.error().reason)) << w.name << ", code page " << GetACP();
        EXPECT_EQ(readBytes(lib.path), w.before) << w.name;
        EXPECT_EQ(lib.names(), std::vector<std::wstring>{L"lib.txt"}) << w.name;

        ASSERT_TRUE(lib.run(w).ok()) << w.name;
        EXPECT_EQ(readBytes(lib.path), w.after) << w.name;
    }
}

// A temporary left by a run killed mid-replace is removed at the next start; other files
// that only look alike stay.
TEST(StaleTemporary, leftByKilledRun_removedAtCompaction) {
    WindowsFolder folder;
    const auto path = folder / L"代码.txt";
    writeBytes(path, kCompact);
    writeBytes(folder / L".代码.txt.quarnel-a1b2c3d4", "old");
    writeBytes(folder / L".代码.txt.quarnel-short", "keep");
    writeBytes(folder / L".其他.txt.quarnel-a1b2c3d4", "keep");
    LibraryFile file(path);
    EntryTable table;
    ASSERT_TRUE(file.openLibrary(table).ok());
    EXPECT_EQ(folder.names(),
              (std::vector<std::wstring>{L".代码.txt.quarnel-short", L".其他.txt.quarnel-a1b2c3d4",
                                         L"代码.txt"}));
    EXPECT_EQ(readBytes(path), kCompact);
}

// A tidy and a deletion keep the library's alternate data streams (ReplaceFileW), where the
// file system has them (wine's has none: skipped there).
TEST(ReplaceKeeps, alternateDataStream_keptThroughTidyAndDeletion) {
    for (const WriteCase& w : {kCompaction, kRewrite}) {
        Library lib(w);
        const std::wstring stream = lib.path.native() + L":note";
        const HANDLE h = CreateFileW(stream.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no alternate data streams here";
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(h, "kept", 4, &written, nullptr));
        CloseHandle(h);
        ASSERT_TRUE(lib.run(w).ok()) << w.name;
        EXPECT_EQ(readBytes(lib.path), w.after) << w.name;
        EXPECT_EQ(readBytes(std::filesystem::path(stream)), "kept") << w.name;
    }
}

}  // namespace
}  // namespace quarnel
