// SIGKILL at random moments while a child process rewrites a library of several MB after a
// deletion: the file afterwards is the old or the rewritten content, and the next start
// removes what is left.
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

}  // namespace
