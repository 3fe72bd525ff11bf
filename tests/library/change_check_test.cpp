// How a run tells whether the library still holds what it read or wrote, on every system: by
// the file's identity while it stays the same, and by its bytes once it changes.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "library/change_check.h"
#include "library/library_file.h"
#include "temp_folder.h"

namespace quarnel {
namespace {

using test::readBytes;
using test::TempFolder;
using test::writeBytes;

// A library whose times are long past: the check then trusts them while they stay the same,
// and reads the file only once they change. Small and large libraries alike (the hash of a
// large one is taken after the open).
TEST(ChangeCheck, settledLibraryChangedOutside_seenByItsTimesBytesDecide) {
    struct Shape {
        std::size_t contentSize;
        bool inPlace;  // saved over its own bytes, or as editors save: a new file renamed over it
    };
    // A large library saved in place at once after the open: the hash taken after the open may
    // be in doubt, and then the bytes cannot show it unchanged either; not a case to pin down.
    for (const Shape shape :
         {Shape{1, true}, Shape{1, false}, Shape{std::size_t{3} << 20, false}}) {
        const std::size_t contentSize = shape.contentSize;
        const std::string content(contentSize, 'a');
        const std::string library = "----------A\r\n" + content + "\r\n";
        std::string otherBytes = library;
        otherBytes[otherBytes.size() - 3] = 'b';
        struct Case {
            const std::string& outside;
            bool saved;
        };
        const Case cases[] = {
            {otherBytes, false},  // same size, other bytes
            {library, true},      // the same bytes saved anew
        };
        for (const Case& c : cases) {
            TempFolder folder;
            const auto path = folder / "lib.txt";
            writeBytes(path, library);
            const auto past = std::filesystem::last_write_time(path) - std::chrono::hours(24 * 365);
            std::filesystem::last_write_time(path, past);
            LibraryFile file(path, LibraryFile::kLockWait, std::chrono::milliseconds(0));
            EntryTable table;
            ASSERT_TRUE(file.openLibrary(table).ok());
            if (shape.inPlace) {
                writeBytes(path, c.outside);
            } else {
                writeBytes(folder / "saved.txt", c.outside);
                std::filesystem::rename(folder / "saved.txt", path);
            }
            table.blank(0);
            const Status status = file.rewriteLibrary(table);
            EXPECT_EQ(status.ok(), c.saved) << contentSize;
            EXPECT_TRUE(readBytes(path) == (c.saved ? "\r\n" : c.outside)) << contentSize;
            EXPECT_EQ(folder.names(), std::vector<std::string>{"lib.txt"})
                << "nothing left beside it";
            if (c.saved) {  // what it wrote is known again: a second deletion goes through too
                ASSERT_TRUE(file.appendEntry(u"N", u"n").ok());
                table.blank(0);
                EXPECT_TRUE(file.rewriteLibrary(table).ok());
            }
        }
    }
}

// A large library read while its times were settled is hashed only if they change. Changed in
// place, it shows the change through the mapping this run reads it by, whose bytes then match
// the file whatever this run read: the rewrite is refused.
TEST(ChangeCheck, largeSettledLibraryChangedInPlace_rewriteRefused) {
    const std::string library = "----------A\r\n" + std::string(std::size_t{3} << 20, 'a') + "\r\n";
    std::string other = library;
    other[other.size() - 3] = 'b';
    TempFolder folder;
    const auto path = folder / "lib.txt";
    writeBytes(path, library);
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) - std::chrono::hours(24 * 365));
    LibraryFile file(path, LibraryFile::kLockWait, std::chrono::milliseconds(0));
    EntryTable table;
    ASSERT_TRUE(file.openLibrary(table).ok());
    writeBytes(path, other);
    table.blank(0);
    const Status status = file.rewriteLibrary(table);
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.error().changedOutside);
    EXPECT_TRUE(readBytes(path) == other);
}

// ---- The check itself, against a world it is handed: every branch, deterministically.

using namespace std::chrono_literals;
using Clock = ChangeCheck::Clock;

constexpr std::chrono::milliseconds kWindow = 3000ms;
const Clock::time_point kNow = Clock::time_point(std::chrono::hours(24 * 365 * 50));

std::int64_t nanos(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

native::FileIdentity identityAt(Clock::time_point times, std::uint64_t file = 7,
                                std::uint64_t size = 5) {
    native::FileIdentity identity;
    identity.volume = 1;
    identity.file = file;
    identity.size = size;
    identity.modified = nanos(times);
    identity.changed = nanos(times);
    return identity;
}

StreamHash hashOf(std::string_view bytes) {
    StreamHash hash;
    hash.update(bytes);
    return hash;
}

// The file as the check sees it: its identity now, and, when hashed, its bytes and its identity
// after the read (another write during the read changes it).
struct World {
    Clock::time_point now = kNow;
    native::FileIdentity identity;
    std::string bytes = "bytes";
    std::optional<native::FileIdentity> identityAfterRead;
    int failure = 0;  // errno of every look at the file
    int hashes = 0;
    int looks = 0;

    ChangeCheck::Sources sources() {
        ChangeCheck::Sources s;
        s.now = [this] { return now; };
        s.identity = [this](const std::filesystem::path&,
                            native::FileIdentity& out) -> native::Result {
            if (failure) return native::Failure{failure, std::strerror(failure)};
            ++looks;
            out = identity;
            return {};
        };
        s.hash = [this](const std::filesystem::path&, StreamHash& out,
                        native::FileIdentity& read) -> native::Result {
            if (failure) return native::Failure{failure, std::strerror(failure)};
            ++hashes;
            out = hashOf(bytes);
            read = identity;
            if (identityAfterRead) identity = *identityAfterRead;
            return {};
        };
        return s;
    }
};

// Bytes as read: through a mapping, which shows a later change made in place, or a copy.
std::shared_ptr<const Bytes> readBytesOf(const std::string& text, bool ownCopy) {
    auto bytes = std::make_shared<Bytes>();
    bytes->size = text.size();
    if (ownCopy) {
        bytes->data = std::make_unique<char[]>(text.size());
        std::memcpy(bytes->data.get(), text.data(), text.size());
    } else {
        auto kept = std::make_shared<std::string>(text);
        bytes->begin = kept->data();
        bytes->keeper = kept;
    }
    return bytes;
}

bool holds(ChangeCheck& check) {
    bool result = true;
    EXPECT_FALSE(check.holds("lib.txt", result).has_value());
    return result;
}

TEST(ChangeCheckUnit, nothingKnown_neverHolds) {
    World world;
    ChangeCheck check(kWindow, world.sources());
    EXPECT_FALSE(holds(check));
    EXPECT_EQ(world.hashes, 0);
}

// The identity alone proves the file unchanged only while its times are old enough.
TEST(ChangeCheckUnit, settleWindow_timesDecideOnlyOnceOld) {
    struct Row {
        std::chrono::milliseconds age;  // of the file's times when they were taken
        bool settled;
    };
    for (const Row row :
         {Row{10000ms, true}, Row{3001ms, true}, Row{3000ms, false}, Row{0ms, false}}) {
        SCOPED_TRACE(row.age.count());
        World world;
        world.identity = identityAt(kNow - row.age);
        ChangeCheck check(kWindow, world.sources());
        EXPECT_EQ(check.needsHash(world.identity, kNow), !row.settled);
        check.note(world.identity, kNow, hashOf(world.bytes));
        EXPECT_TRUE(holds(check));
        EXPECT_EQ(world.hashes, row.settled ? 0 : 1);
    }
}

// Whatever the identity shows, the bytes decide when it is not proof: the same bytes hold
// (and their identity is taken from then on), other bytes do not.
TEST(ChangeCheckUnit, bytesDecide_sameBytesHoldOthersDoNot) {
    struct Row {
        const char* name;
        native::FileIdentity read;
        native::FileIdentity now;
        std::string bytes;
        bool holds;
    };
    const native::FileIdentity old = identityAt(kNow - 10s);
    const native::FileIdentity young = identityAt(kNow - 1s);
    const Row rows[] = {
        {"young times, same bytes", young, young, "bytes", true},
        {"young times, other bytes", young, young, "bytez", false},
        {"saved anew, same bytes", old, young, "bytes", true},
        {"other file, same bytes", old, identityAt(kNow - 10s, 8), "bytes", true},
        {"saved anew, other bytes", old, young, "bytez", false},
        {"grown", old, identityAt(kNow - 1s, 7, 6), "bytes!", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World world;
        world.identity = row.read;
        ChangeCheck check(kWindow, world.sources());
        check.note(row.read, kNow, hashOf("bytes"));
        world.identity = row.now;
        world.bytes = row.bytes;
        EXPECT_EQ(holds(check), row.holds);
        EXPECT_EQ(world.hashes, 1);
        if (row.holds) {  // known anew: by the identity alone where its times were old then
            world.now = kNow + 10s;
            EXPECT_TRUE(holds(check));
            EXPECT_EQ(world.hashes, row.now.modified < nanos(kNow - kWindow) ? 1 : 2);
        }
    }
}

// A write while the bytes were read shows in the identity after the read.
TEST(ChangeCheckUnit, changedWhileHashed_doesNotHold) {
    World world;
    world.identity = identityAt(kNow - 1s);
    ChangeCheck check(kWindow, world.sources());
    check.note(world.identity, kNow, hashOf(world.bytes));
    world.identityAfterRead = identityAt(kNow, 7, 5);
    EXPECT_FALSE(holds(check));
}

// Bytes read while the times were settled are hashed only once the identity changes, and
// only where they are still what was read: a mapping of a file changed in place shows the
// change, so its bytes match the file whatever this run read.
TEST(ChangeCheckUnit, keptUnhashed_changedInPlaceThroughAMappingNeverHolds) {
    struct Row {
        const char* name;
        bool ownCopy;
        native::FileIdentity now;
        std::string fileBytes;  // and, through a mapping of the same file, the bytes kept
        bool holds;
    };
    const Row rows[] = {
        {"mapping, unchanged", false, identityAt(kNow - 10s), "bytes", true},
        {"mapping, changed in place", false, identityAt(kNow - 1s), "bytez", false},
        {"mapping, same bytes written in place", false, identityAt(kNow - 1s), "bytes", false},
        {"mapping, replaced by the same bytes", false, identityAt(kNow - 1s, 8), "bytes", true},
        {"mapping, replaced by other bytes", false, identityAt(kNow - 1s, 8), "bytez", false},
        {"copy, same bytes written in place", true, identityAt(kNow - 1s), "bytes", true},
        {"copy, changed in place", true, identityAt(kNow - 1s), "bytez", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World world;
        world.identity = identityAt(kNow - 10s);
        ChangeCheck check(kWindow, world.sources());
        check.noteUnhashed(world.identity, kNow, readBytesOf("bytes", row.ownCopy));
        world.identity = row.now;
        world.bytes = row.fileBytes;
        EXPECT_EQ(holds(check), row.holds);
    }
}

// Before the write the identity is enough: the bytes are left to the check before the commit.
TEST(ChangeCheckUnit, mayHold_leavesTheBytesToTheCommit) {
    World world;
    world.identity = identityAt(kNow - 1s);
    ChangeCheck check(kWindow, world.sources());
    check.note(world.identity, kNow, hashOf(world.bytes));
    bool result = false;
    EXPECT_FALSE(check.mayHold("lib.txt", result).has_value());
    EXPECT_TRUE(result);
    EXPECT_EQ(world.hashes, 0);
    world.bytes = "bytez";
    world.identity = identityAt(kNow, 7, 5);
    EXPECT_FALSE(check.mayHold("lib.txt", result).has_value());
    EXPECT_FALSE(result);
    EXPECT_EQ(world.hashes, 1);
}

// What this run wrote or appended is known from the hash taken while writing, also where the
// bytes before were kept unhashed.
TEST(ChangeCheckUnit, writtenAndAppended_knownByTheirHash) {
    for (const bool unhashed : {false, true}) {
        SCOPED_TRACE(unhashed);
        World world;
        world.identity = identityAt(kNow - 10s);
        ChangeCheck check(kWindow, world.sources());
        if (unhashed)
            check.noteUnhashed(world.identity, kNow, readBytesOf("bytes", false));
        else
            check.note(world.identity, kNow, hashOf("bytes"));
        world.identity = identityAt(kNow, 7, 7);
        ASSERT_TRUE(check.noteAppended("lib.txt", "++"));
        world.bytes = "bytes++";
        EXPECT_TRUE(holds(check));
        ASSERT_TRUE(check.noteWritten("lib.txt", hashOf("new")));
        world.bytes = "new";
        EXPECT_TRUE(holds(check));
        world.bytes = "bytes++";
        EXPECT_FALSE(holds(check));
    }
}

// A file that cannot be looked at is a failure, never a verdict; one whose identity cannot be
// taken after a write is no longer known.
TEST(ChangeCheckUnit, failedLook_reportedAndWrittenFileForgotten) {
    World world;
    world.identity = identityAt(kNow - 10s);
    ChangeCheck check(kWindow, world.sources());
    check.note(world.identity, kNow, hashOf(world.bytes));
    world.failure = EIO;
    bool result = true;
    const native::Result failure = check.holds("lib.txt", result);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code, EIO);
    EXPECT_FALSE(result);
    EXPECT_FALSE(check.noteWritten("lib.txt", hashOf("new")));
    EXPECT_FALSE(check.known());
    world.failure = 0;
    EXPECT_FALSE(holds(check));
}

}  // namespace
}  // namespace quarnel
