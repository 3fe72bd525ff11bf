// A kill at every call of the write seam (before and after each write, at each flush, close,
// cut, open, reservation and folder flush, at each moment) while a child process opens
// (tidies), appends to or deletes from a library, plain and hard-linked: the file is the old
// or the new bytes at every point, and the next start leaves the old or the new entries under
// every name, with nothing beside them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "fault_support.h"
#include "library/library_file.h"
#include "write_fault.h"

namespace {

using faults::readBytes;
using faults::TempFolder;
using faults::writeBytes;

// Runs `operation` in a child that ends at once at seam call `at`; true when it got there.
bool killedAt(int at, const std::function<void()>& operation) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int calls = 0;
        quarnel::testing::onEverySeamCall([&] {
            if (calls++ == at) ::_exit(9);
        });
        operation();
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 9;
}

std::string withoutEmptyLines(const std::string& bytes) {
    std::string out;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = bytes.find("\r\n", at);
        end = end == std::string::npos ? bytes.size() : end + 2;
        if (end - at > 2) out.append(bytes, at, end - at);
        at = end;
    }
    return out;
}

TEST(KillSweep, everySeamCallOfOpenAppendAndDelete_oldOrNewUnderEveryName) {
    const std::string loose = "\r\n----------A\r\na1\r\n\r\n----------B\r\nb1\r\n----------C\r\nc1";
    const std::string compact = "----------A\r\na1\r\n----------B\r\nb1\r\n----------C\r\nc1\r\n";
    const std::string added = "\r\n----------N\r\nn1\r\n";
    const std::string deleted = "\r\n----------B\r\n\r\nb1\r\n----------C\r\n\r\nc1\r\n";
    const struct {
        const char* operation;
        std::string before, after;
    } operations[] = {
        {"open", loose, compact},
        {"append", compact, compact + added},
        {"delete", compact, deleted},
    };
    for (const bool linked : {false, true}) {
        for (const auto& o : operations) {
            SCOPED_TRACE(std::string(o.operation) + (linked ? ", hard-linked" : ", plain"));
            TempFolder folder;
            const auto path = folder / "lib.txt";
            const auto other = folder / "other.txt";
            writeBytes(path, o.before);
            if (linked) {
                ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
            }
            std::vector<std::string> names = {"lib.txt"};
            if (linked) names.push_back("other.txt");
            // The deletion's run has read the library before the child is forked.
            quarnel::LibraryFile file(path);
            quarnel::EntryTable table;
            if (o.operation[0] == 'd') {
                ASSERT_TRUE(file.openLibrary(table).ok());
                table.blank(0);
            }
            const auto operation = [&] {
                if (o.operation[0] == 'o') {
                    quarnel::EntryTable opened;
                    (void)quarnel::LibraryFile(path).openLibrary(opened);
                } else if (o.operation[0] == 'a') {
                    (void)file.appendEntry(u"N", u"n1");
                } else {
                    (void)file.rewriteLibrary(table);
                }
            };
            int points = 0;
            for (int at = 0; killedAt(at, operation); ++at, ++points) {
                SCOPED_TRACE("killed at seam call " + std::to_string(at));
                const std::string now = readBytes(path);
                if (!linked) {
                    EXPECT_TRUE(now == o.before || now == o.after) << now;
                }
                quarnel::LibraryFile next(path);
                quarnel::EntryTable reread;
                ASSERT_TRUE(next.openLibrary(reread).ok());
                if (const auto& found = next.interruptedWrite()) {
                    EXPECT_TRUE(found->finished) << "nothing else wrote the library";
                }
                const std::string started = readBytes(path);
                EXPECT_TRUE(started == withoutEmptyLines(o.before) ||
                            started == withoutEmptyLines(o.after))
                    << started;
                if (linked) {
                    EXPECT_EQ(readBytes(other), started);
                }
                EXPECT_EQ(folder.names(), names);
                writeBytes(path, o.before);
            }
            EXPECT_GT(points, 3) << "the sweep passed through the write";
            std::printf("%s%s: killed at %d points\n", o.operation, linked ? " (linked)" : "",
                        points);
        }
    }
}

}  // namespace
