// SIGKILL at random moments while a child process appends a large entry to a library.
// A torn append (the kernel may stop a large write between pages when the process is killed)
// is shown as what it is: the old bytes stay as they were, the part that reached the disk
// reads back as lines of the library. No old entry loses a byte.
#include "kill_support.h"
#include "library/cp936.h"

namespace {

using namespace faults;

TEST(KillMidWrite, append_leavesOldFileWithAPrefixOfTheEntry) {
    const faults::GeneratedLibrary lib = faults::generateLibrary(10000, 0);
    const std::u16string title = u"追加的条目";
    std::u16string content;
    for (int i = 0; i < 40000; ++i) content += u"一行内容 line of the appended entry\r\n";
    content += u"最后一行";
    quarnel::test::TempFolder folder(quarnel::test::fastTemporaryFolder());
    const auto path = folder / "library.txt";

    // The bytes a whole append adds, taken from one run that is not killed.
    writeBytes(path, lib.compacted);
    ASSERT_TRUE(quarnel::LibraryFile(path).appendEntry(title, content).ok());
    const std::string whole = readBytes(path);
    ASSERT_EQ(whole.compare(0, lib.compacted.size(), lib.compacted), 0);
    const std::string added = whole.substr(lib.compacted.size());

    killRepeatedly(
        folder, [&] { writeBytes(path, lib.compacted); },
        [&] { return quarnel::LibraryFile(path).appendEntry(title, content).ok(); },
        [&](Outcomes& outcomes, bool startAgain) {
            const std::string now = readBytes(path);
            ASSERT_GE(now.size(), lib.compacted.size()) << "old bytes were lost";
            ASSERT_EQ(now.compare(0, lib.compacted.size(), lib.compacted), 0);
            const std::string tail = now.substr(lib.compacted.size());
            ASSERT_EQ(added.compare(0, tail.size(), tail), 0) << "a tail that was never written";
            if (tail.empty()) {
                ++outcomes.old;
            } else if (tail == added) {
                ++outcomes.fresh;
            } else {
                ++outcomes.torn;
            }
            if (!startAgain && tail == added) return;
            quarnel::EntryTable table;
            nextStartSucceeds(folder, path, table);
            ASSERT_GE(table.entryCount(), 10000);
            for (std::size_t i = 0; i < lib.titles.size(); i += 997)
                EXPECT_EQ(table.titles()[i], quarnel::cp936::decode(lib.titles[i]));
            if (tail == added) {
                ASSERT_EQ(table.entryCount(), 10001);
                EXPECT_EQ(table.titles()[10000], title);
            }
        });
}

}  // namespace
