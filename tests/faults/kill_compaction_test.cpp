// SIGKILL at random moments while a child process compacts a library of several MB: the file
// afterwards is the old or the compacted content, and the next start removes what is left.
#include "kill_support.h"

namespace {

using namespace faults;

TEST(KillMidWrite, compaction_leavesOldOrCompactedFile) {
    const faults::GeneratedLibrary lib = faults::generateLibrary(30000, 0);
    ASSERT_GT(lib.untidy.size(), 3u << 20);
    quarnel::test::TempFolder folder(quarnel::test::fastTemporaryFolder());
    const auto path = folder / "library.txt";
    killRepeatedly(
        folder, [&] { writeBytes(path, lib.untidy); },
        [&] {
            quarnel::EntryTable table;
            return quarnel::LibraryFile(path).openLibrary(table).ok();
        },
        [&](Outcomes& outcomes, bool startAgain) {
            const std::string now = readBytes(path);
            if (now == lib.untidy) {
                ++outcomes.old;
            } else {
                ASSERT_EQ(now, lib.compacted) << "neither the old nor the compacted file";
                ++outcomes.fresh;
            }
            if (!startAgain) return;
            quarnel::EntryTable table;
            nextStartSucceeds(folder, path, table);
            EXPECT_EQ(readBytes(path), lib.compacted);
        });
}

}  // namespace
