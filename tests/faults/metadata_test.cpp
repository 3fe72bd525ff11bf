// What a tidy or a deletion keeps of the library file besides its bytes: mode, owner and
// group, extended attributes and POSIX ACLs, hard links, and old-or-new content after a
// write cut off part-way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fault_support.h"
#include "library/library_file.h"
#include "unprivileged.h"
#include "write_fault.h"

namespace {

using faults::readBytes;
using faults::TempFolder;
using faults::writeBytes;

const std::string kLoose = "\r\n----------A\r\na1\r\n\r\n----------B\r\nb1";
const std::string kCompact = "----------A\r\na1\r\n----------B\r\nb1\r\n";
const std::string kDeleted = "\r\n----------B\r\n\r\nb1\r\n";  // entry A deleted
const std::string kDeletedTidied = "----------B\r\nb1\r\n";

// What an in-place write keeps beside the library first: the new bytes, the old ones and a
// trailer of 32 bytes.
std::size_t journalSize(const std::string& after, const std::string& before) {
    return after.size() + before.size() + 32;
}

// Opens as a start does (the tidy), then deletes the first entry (the rewrite).
void tidyAndDelete(const std::filesystem::path& path) {
    quarnel::LibraryFile file(path);
    quarnel::EntryTable table;
    ASSERT_TRUE(file.openLibrary(table).ok());
    ASSERT_FALSE(file.unsavedTidy().has_value()) << file.unsavedTidy()->reason;
    ASSERT_EQ(readBytes(path), kCompact);
    table.blank(0);
    ASSERT_TRUE(file.rewriteLibrary(table).ok());
    ASSERT_EQ(readBytes(path), kDeleted);
}

std::string attribute(const std::filesystem::path& path, const char* name) {
    char value[256] = {};
    const ssize_t got = ::getxattr(path.c_str(), name, value, sizeof value);
    return got < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(got));
}

std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

TEST(Metadata, modeXattrAndAcl_keptThroughTidyAndDeletion) {
    TempFolder folder;
    const auto path = folder / "lib.txt";
    writeBytes(path, kLoose);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    if (::setxattr(path.c_str(), "user.origin", "notes", 5, 0) != 0)
        GTEST_SKIP() << "this file system keeps no user attributes";
    const std::string grant = "setfacl -m u:65534:rw '" + path.string() + "' 2>&1";
    if (!run(grant).empty()) GTEST_SKIP() << "no setfacl (package acl) or no ACLs here";
    const std::string aclBefore = run("getfacl -c '" + path.string() + "' 2>/dev/null");
    ASSERT_NE(aclBefore.find("user:nobody:rw-"), std::string::npos) << aclBefore;
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    tidyAndDelete(path);

    EXPECT_EQ(attribute(path, "user.origin"), "notes");
    EXPECT_EQ(run("getfacl -c '" + path.string() + "' 2>/dev/null"), aclBefore);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"lib.txt"});
}

// The folder's default ACL would give a new file an ACL the library never had.
TEST(Metadata, folderDefaultAcl_notAddedToTheLibrary) {
    TempFolder folder;
    const auto path = folder / "lib.txt";
    writeBytes(path, kLoose);
    if (!run("setfacl -d -m u:65534:rwx '" + folder.path().string() + "' 2>&1").empty())
        GTEST_SKIP() << "no setfacl (package acl) or no ACLs here";
    const std::string aclBefore = run("getfacl -c '" + path.string() + "' 2>/dev/null");
    tidyAndDelete(path);
    EXPECT_EQ(run("getfacl -c '" + path.string() + "' 2>/dev/null"), aclBefore);
}

TEST(Metadata, hardLinkedLibrary_everyNameSeesTheNewContent) {
    TempFolder folder;
    const auto path = folder / "lib.txt";
    const auto other = folder / "copy-elsewhere.txt";
    writeBytes(path, kLoose);
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    tidyAndDelete(path);
    EXPECT_EQ(readBytes(other), kDeleted);
    struct stat a {
    }, b{};
    ASSERT_EQ(::stat(path.c_str(), &a), 0);
    ASSERT_EQ(::stat(other.c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"copy-elsewhere.txt", "lib.txt"}));
}

// A compact library is read where it lies; a write in place must not change what this run
// still reads from it: the entries on screen and a second deletion stay the run's own.
TEST(Metadata, hardLinkedCompactLibrary_secondDeletionWritesWhatTheRunRead) {
    TempFolder folder;
    const auto path = folder / "lib.txt";
    const auto other = folder / "copy-elsewhere.txt";
    writeBytes(path, "----------A\r\na1\r\n----------B\r\nb1\r\nb2\r\n----------C\r\nc1\r\n");
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    quarnel::LibraryFile file(path);
    quarnel::EntryTable table;
    ASSERT_TRUE(file.openLibrary(table).ok());
    table.blank(0);
    ASSERT_TRUE(file.rewriteLibrary(table).ok());
    EXPECT_EQ(table.titles()[1], u"B");
    EXPECT_EQ(table.contents()[2], u"\r\nc1");
    table.blank(1);
    ASSERT_TRUE(file.rewriteLibrary(table).ok());
    EXPECT_EQ(readBytes(other), "\r\n\r\n----------C\r\n\r\nc1\r\n");
}

// A library owned by someone else, which this user may write: its owner stays.
TEST(Metadata, otherUsersLibrary_ownerKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the library another owner";
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
    const auto path = folder / "lib.txt";
    writeBytes(path, kLoose);
    ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    std::string why;
    const auto outcome = faults::runUnprivileged(
        [&]() -> quarnel::Status {
            quarnel::LibraryFile file(path);
            quarnel::EntryTable table;
            if (quarnel::Status s = file.openLibrary(table); !s) return s;
            if (file.unsavedTidy()) return *file.unsavedTidy();
            table.blank(0);
            return file.rewriteLibrary(table);
        },
        why);
    if (!outcome) GTEST_SKIP() << why;
    ASSERT_TRUE(outcome->ok) << "error code " << outcome->code;
    EXPECT_EQ(readBytes(path), kDeleted);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
}

// A write into a hard-linked library cut off part-way: the complete new bytes wait beside
// it, and the next start puts them in place before it reads.
TEST(Metadata, inPlaceWriteCutOff_nextStartFinishesIt) {
    TempFolder folder;
    const auto path = folder / "lib.txt";
    const auto other = folder / "other.txt";
    writeBytes(path, kCompact);
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    {
        quarnel::LibraryFile file(path);
        quarnel::EntryTable table;
        ASSERT_TRUE(file.openLibrary(table).ok());
        table.blank(0);
        // The journal beside the library first, then 3 bytes of the new ones into it; the
        // old bytes cannot be put back either.
        quarnel::testing::failWritesAfter(journalSize(kDeleted, kCompact) + 3);
        const quarnel::Status status = file.rewriteLibrary(table);
        quarnel::testing::clearWriteFault();
        ASSERT_FALSE(status.ok());
        ASSERT_NE(readBytes(path), kCompact);  // neither old nor new until the next start
    }
    quarnel::LibraryFile next(path);
    quarnel::EntryTable table;
    ASSERT_TRUE(next.openLibrary(table).ok());
    ASSERT_TRUE(next.interruptedWrite().has_value()) << "the start says what it found";
    EXPECT_TRUE(next.interruptedWrite()->finished);
    EXPECT_EQ(readBytes(path), kDeletedTidied);
    EXPECT_EQ(readBytes(other), kDeletedTidied);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"lib.txt", "other.txt"}));
}

// An in-place write cut off leaves its complete bytes beside the library. They are put in
// place once, by the next write of any copy, and never again: what is appended after that stays.
TEST(Metadata, inPlaceWriteCutOff_laterAppendsKept) {
    const std::string kAdded = "\r\n----------N\r\nn1\r\n";
    struct Case {
        const char* name;
        std::string start;     // the library before
        bool deleteFirst;      // the cut-off write is a deletion, else the start-up tidy
        std::string finished;  // the cut-off write's result
    };
    const Case cases[] = {
        {"tidy", kLoose, false, kCompact},
        {"deletion", kCompact, true, kDeleted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto path = folder / "lib.txt";
        const auto other = folder / "other.txt";
        writeBytes(path, c.start);
        ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
        quarnel::LibraryFile file(path);
        quarnel::EntryTable table;
        if (c.deleteFirst) {
            ASSERT_TRUE(file.openLibrary(table).ok());
            table.blank(0);
        }
        quarnel::testing::failWritesAfter(journalSize(c.finished, c.start) + 3);
        const quarnel::Status cut =
            c.deleteFirst ? file.rewriteLibrary(table) : file.openLibrary(table);
        quarnel::testing::clearWriteFault();
        if (c.deleteFirst) {
            ASSERT_FALSE(cut.ok());
            EXPECT_TRUE(cut.error().mayBeSaved);  // the next write finishes it
        }
        // The same run appends: the cut-off write is finished first, then the entry added.
        ASSERT_TRUE(file.appendEntry(u"N", u"n1").ok());
        EXPECT_EQ(readBytes(other), c.finished + kAdded);
        for (int start = 0; start < 2; ++start) {
            quarnel::LibraryFile next(path);
            quarnel::EntryTable again;
            ASSERT_TRUE(next.openLibrary(again).ok());
            EXPECT_NE(readBytes(path).find("----------N\r\nn1\r\n"), std::string::npos);
        }
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"lib.txt", "other.txt"}));
    }
}

// Any failure of an in-place write puts the old bytes back at once: no name of the library is
// ever left cut short, and no journal stays to be put in later.
TEST(Metadata, inPlaceWriteFails_oldBytesBackAtOnceNothingLeftBeside) {
    std::string longer;  // a deletion makes it longer: each entry gains its empty line
    for (int i = 0; i < 200; ++i) longer += "----------T" + std::to_string(i) + "\r\nc\r\n";
    const struct {
        const char* scenario;
        quarnel::testing::Step step;
        int error;
    } cases[] = {
        {"no room for the longer file", quarnel::testing::Step::Reserve, ENOSPC},
        {"the new bytes cannot be cut to length", quarnel::testing::Step::Truncate, EIO},
        {"the new bytes cannot be flushed", quarnel::testing::Step::Flush, EIO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        TempFolder folder;
        const auto path = folder / "lib.txt";
        const auto other = folder / "other.txt";
        writeBytes(path, longer);
        ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
        quarnel::LibraryFile file(path);
        quarnel::EntryTable table;
        ASSERT_TRUE(file.openLibrary(table).ok());
        table.blank(0);
        // The journal's own flush comes first: the in-place one is the second.
        const bool second = c.step == quarnel::testing::Step::Flush;
        if (second) {
            quarnel::testing::onMoment(quarnel::testing::Moment::Replacing,
                                       [&] { quarnel::testing::failStep(c.step, c.error, 1); });
        } else {
            quarnel::testing::failStep(c.step, c.error, 1);
        }
        const quarnel::Status status = file.rewriteLibrary(table);
        quarnel::testing::clearWriteFault();
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().code, c.error);
        EXPECT_FALSE(status.error().mayBeSaved) << "the file holds its old bytes";
        EXPECT_EQ(readBytes(path), longer);
        EXPECT_EQ(readBytes(other), longer);
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"lib.txt", "other.txt"}));
        quarnel::LibraryFile next(path);
        quarnel::EntryTable again;
        ASSERT_TRUE(next.openLibrary(again).ok());
        EXPECT_FALSE(next.interruptedWrite().has_value());
        EXPECT_EQ(again.entryCount(), 200);
    }
}

// A hard-linked library (so its rewrite goes in place) whose deletion of the first entry is cut
// off just after its journal is written: the journal stays beside the library. `file` has
// opened the library and holds the table the deletion wrote.
void leaveJournal(const std::filesystem::path& path, const std::filesystem::path& other,
                  quarnel::LibraryFile& file, quarnel::EntryTable& table) {
    writeBytes(path, kCompact);
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    ASSERT_TRUE(file.openLibrary(table).ok());
    table.blank(0);
    quarnel::testing::failWritesAfter(journalSize(kDeleted, kCompact) + 1);
    ASSERT_FALSE(file.rewriteLibrary(table).ok());
    quarnel::testing::clearWriteFault();
}

// A journal left by a cut-off in-place write, and then another program appends: the library
// no longer holds what the write left, so the journal is not put in; it is kept aside under
// a name the start tells, and the library is read as it is.
TEST(Metadata, journalLeftThenLibraryChanged_keptAsideLibraryLeftAsItIs) {
    TempFolder folder;
    const auto path = folder / "lib.txt";
    const auto other = folder / "other.txt";
    {
        quarnel::LibraryFile file(path);
        quarnel::EntryTable table;
        leaveJournal(path, other, file, table);
        if (HasFatalFailure()) return;
    }
    const std::string added = "\r\n----------Z\r\nz1\r\n";
    const std::string changed = readBytes(path) + added;
    writeBytes(path, changed);  // in place: both names see it
    quarnel::LibraryFile next(path);
    quarnel::EntryTable table;
    ASSERT_TRUE(next.openLibrary(table).ok());
    ASSERT_TRUE(next.interruptedWrite().has_value());
    EXPECT_FALSE(next.interruptedWrite()->finished);
    const std::string kept = (folder / "lib.txt.unfinished-write-1").string();
    EXPECT_EQ(next.interruptedWrite()->keptAside, kept);
    // Read (and tidied) as it was found: the appended entry is there.
    EXPECT_NE(readBytes(path).find("----------Z\r\nz1\r\n"), std::string::npos);
    EXPECT_EQ(table.titles()[static_cast<std::size_t>(table.entryCount() - 1)], u"Z");
    EXPECT_EQ(readBytes(kept).substr(0, kDeleted.size()), kDeleted);
    EXPECT_EQ(folder.names(),
              (std::vector<std::string>{"lib.txt", "lib.txt.unfinished-write-1", "other.txt"}));
    EXPECT_TRUE(next.takeInterruptedWrite().has_value());
    EXPECT_FALSE(next.takeInterruptedWrite().has_value()) << "told once";
}

// The same met by a later write of a running copy instead of a start: the append goes on at
// the end of the library as it is, and the copy has the journal's new name to tell.
TEST(Metadata, journalLeftThenLibraryChanged_aLaterAppendKeepsItAsideToo) {
    TempFolder folder;
    const auto path = folder / "lib.txt";
    const auto other = folder / "other.txt";
    quarnel::LibraryFile file(path);
    quarnel::EntryTable table;
    leaveJournal(path, other, file, table);
    if (HasFatalFailure()) return;
    const std::string changed = readBytes(path) + "\r\n----------Z\r\nz1\r\n";
    writeBytes(path, changed);
    ASSERT_TRUE(file.appendEntry(u"N", u"n1").ok());
    EXPECT_EQ(readBytes(other), changed + "\r\n----------N\r\nn1\r\n");
    const auto found = file.takeInterruptedWrite();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->keptAside, (folder / "lib.txt.unfinished-write-1").string());
}

}  // namespace
