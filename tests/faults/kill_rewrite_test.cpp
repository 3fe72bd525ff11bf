// SIGKILL at random moments while a child process rewrites a library of several MB after a
// deletion: the file afterwards is the old or the rewritten content, and the next start
// removes what is left.
#include <unistd.h>

#include "kill_support.h"

namespace {

using namespace faults;

TEST(KillMidWrite, rewrite_leavesOldOrRewrittenFile) {
    const faults::GeneratedLibrary lib = faults::generateLibrary(30000, 3);
    ASSERT_GT(lib.compacted.size(), 3u << 20);
    quarnel::test::TempFolder folder(quarnel::test::fastTemporaryFolder());
    const auto path = folder / "library.txt";
    // Opened as a run opens it, every third entry deleted, before the children are forked:
    // each child inherits this state and only rewrites.
    writeBytes(path, lib.compacted);
    quarnel::LibraryFile file(path);
    quarnel::EntryTable table;
    ASSERT_TRUE(file.openLibrary(table).ok());
    for (std::size_t i = 0; i < table.slotCount(); i += 3) table.blank(i);
    killRepeatedly(
        folder, [&] { writeBytes(path, lib.compacted); },
        [&] { return file.rewriteLibrary(table).ok(); },
        [&](Outcomes& outcomes, bool startAgain) {
            const std::string now = readBytes(path);
            if (now == lib.compacted) {
                ++outcomes.old;
            } else {
                ASSERT_EQ(now, lib.rewritten) << "neither the old nor the rewritten file";
                ++outcomes.fresh;
            }
            if (!startAgain) return;
            quarnel::EntryTable reread;
            nextStartSucceeds(folder, path, reread);
            EXPECT_EQ(reread.entryCount(), now == lib.compacted ? 30000 : 20000);
        });
}

// The same for a hard-linked library, which is written in place: whatever a kill leaves, the
// next start (which finishes a cut-off in-place write) leaves both names holding the old or
// the rewritten entries, and nothing beside them.
TEST(KillMidWrite, rewriteInPlace_nextStartLeavesOldOrRewrittenUnderEveryName) {
    const faults::GeneratedLibrary lib = faults::generateLibrary(30000, 3);
    std::string tidied;  // the rewritten file without its empty lines
    for (std::size_t at = 0; at < lib.rewritten.size();) {
        const std::size_t end = lib.rewritten.find("\r\n", at) + 2;
        if (end - at > 2) tidied.append(lib.rewritten, at, end - at);
        at = end;
    }
    quarnel::test::TempFolder folder(quarnel::test::fastTemporaryFolder());
    const auto path = folder / "library.txt";
    const auto other = folder / "other.txt";
    writeBytes(path, lib.compacted);
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    quarnel::LibraryFile file(path);
    quarnel::EntryTable table;
    ASSERT_TRUE(file.openLibrary(table).ok());
    for (std::size_t i = 0; i < table.slotCount(); i += 3) table.blank(i);
    killRepeatedly(
        folder, [&] { writeBytes(path, lib.compacted); },
        [&] { return file.rewriteLibrary(table).ok(); },
        [&](Outcomes& outcomes, bool) {
            quarnel::LibraryFile next(path);
            quarnel::EntryTable reread;
            ASSERT_TRUE(next.openLibrary(reread).ok());
            if (const auto& found = next.interruptedWrite()) {
                EXPECT_TRUE(found->finished) << "never kept aside: nothing else wrote";
            }
            const std::string now = readBytes(path);
            if (now == lib.compacted) {
                ++outcomes.old;
            } else {
                ASSERT_EQ(now, tidied) << "neither the old nor the rewritten entries";
                ++outcomes.fresh;
            }
            EXPECT_EQ(readBytes(other), now);
            EXPECT_EQ(folder.names(), (std::vector<std::string>{"library.txt", "other.txt"}));
        });
}

}  // namespace
