// Two copies of the program (two processes) writing one large library at once, each held
// inside its write at the moments that matter while the other writes: after every round each
// entry a copy reported saved is in the file, and nothing else changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fault_support.h"

namespace {

using quarnel::test::readBytes;
using quarnel::test::TempFolder;
using quarnel::test::writeBytes;

// A library_writer process; commands go in on a pipe, one answer line comes back each.
class Copy {
  public:
    Copy(const std::filesystem::path& library, int lockWaitMs, bool asNobody = false) {
        int in[2], out[2];
        // Not inherited by the other copy, whose writer would keep this one's input open.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            const std::string wait = std::to_string(lockWaitMs);
            ::execl(QUARNEL_LIBRARY_WRITER, QUARNEL_LIBRARY_WRITER, library.c_str(), wait.c_str(),
                    asNobody ? "nobody" : static_cast<char*>(nullptr), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~Copy() {
        ::close(m_in);  // the writer ends at the end of its input
        ::close(m_out);
        ::kill(m_pid, SIGKILL);  // or at once, when a failed check left it held
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    void send(const std::string& line) {
        const std::string text = line + "\n";
        if (::write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            std::abort();
    }
    // The next answer line; a copy that stays silent for long is a failure, not a hang.
    std::string answer() {
        for (;;) {
            if (const std::size_t end = m_pending.find('\n'); end != std::string::npos) {
                std::string line = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                return line;
            }
            pollfd ready{m_out, POLLIN, 0};
            if (::poll(&ready, 1, 30000) != 1) return "(silent)";
            char buffer[256];
            const ssize_t got = ::read(m_out, buffer, sizeof buffer);
            if (got <= 0) return "(ended)";
            m_pending.append(buffer, static_cast<std::size_t>(got));
        }
    }
    std::string ask(const std::string& line) {
        send(line);
        return answer();
    }

  private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_pending;
};

std::string entry(const std::string& title) {
    return "----------" + title + "\r\nc\r\n";
}

// The file's entries in order; a deletion leaves empty lines, which the next start removes.
std::string entriesOf(const std::string& bytes) {
    std::string out;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find("\r\n", pos);
        end = end == std::string::npos ? bytes.size() : end + 2;
        if (end - pos > 2) out.append(bytes, pos, end - pos);
        pos = end;
    }
    return out;
}

class TwoCopies : public ::testing::Test {
  protected:
    void SetUp() override {
        // About 16 MB, so that every read and replace takes real time.
        std::string bytes;
        const std::string body(400, 'b');
        for (int i = 0; bytes.size() < (16u << 20); ++i) {
            m_titles.push_back("Base" + std::to_string(100000 + i));
            bytes += "----------" + m_titles.back() + "\r\n" + body + "\r\n";
        }
        m_expected = bytes;
        writeBytes(m_path, bytes);
    }

    // What the model says the file holds, after `title` was saved or deleted.
    void saved(const std::string& title) { m_expected += entry(title); }
    void deleted(const std::string& title) {
        const std::string line = "----------" + title + "\r\n";
        const std::size_t at = m_expected.find(line);
        ASSERT_NE(at, std::string::npos);
        const std::size_t end = m_expected.find("----------", at + line.size());
        m_expected.erase(at, (end == std::string::npos ? m_expected.size() : end) - at);
    }
    // Compared by hand: a printed difference of two 16 MB texts would take hours.
    void expectFileAsReported(const std::string& round) {
        const std::string actual = entriesOf(readBytes(m_path));
        if (actual != m_expected) {
            const auto at =
                std::mismatch(actual.begin(), actual.end(), m_expected.begin(), m_expected.end());
            const auto offset = static_cast<std::size_t>(at.first - actual.begin());
            FAIL() << round << ": the file differs from what the copies reported from byte "
                   << offset << ": file has \"" << actual.substr(offset, 40) << "\", expected \""
                   << m_expected.substr(offset, 40) << "\"";
        }
        for (const auto& name : m_folder.names())
            ASSERT_EQ(name, "lib.txt") << round << ": left behind";
    }
    std::string base(int i) { return m_titles.at(static_cast<std::size_t>(i)); }

    TempFolder m_folder;
    std::filesystem::path m_path = m_folder / "lib.txt";
    std::vector<std::string> m_titles;
    std::string m_expected;
};

// Lets the held copy go, long after a copy that did not wait for the lock would have
// finished its own write (reading and hashing the library included).
void release(Copy& held) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    held.send("go");
}

void hold(Copy& copy, const std::string& moment, const std::string& write) {
    ASSERT_EQ(copy.ask("hold " + moment), "ready");
    copy.send(write);
    ASSERT_EQ(copy.answer(), "held");
}

TEST_F(TwoCopies, interleavedAtEveryMoment_everySavedEntryInFileNothingElseChanged) {
    Copy a(m_path, 5000);
    Copy b(m_path, 5000);
    for (int round = 0; round < 5; ++round) {
        const std::string n = std::to_string(round);
        ASSERT_EQ(a.ask("open"), "ok");
        ASSERT_EQ(b.ask("open"), "ok");

        // A's deletion is complete beside the library, about to take its place; B appends.
        hold(a, "replacing", "delete " + base(round));
        b.send("append B" + n);
        release(a);
        ASSERT_EQ(a.answer(), "saved");
        deleted(base(round));
        ASSERT_EQ(b.answer(), "saved");
        saved("B" + n);
        expectFileAsReported("append during a deletion, round " + n);

        // A new copy's start-up tidy (the deletion left empty lines) is about to take the
        // library's place; A appends.
        {
            Copy c(m_path, 5000);
            hold(c, "replacing", "open");
            a.send("append A" + n);
            release(c);
            ASSERT_EQ(c.answer(), "ok");
            ASSERT_EQ(a.answer(), "saved");
            saved("A" + n);
        }
        expectFileAsReported("append during a start-up tidy, round " + n);

        // A's append is written and then fails to flush, so A cuts it back; B appends
        // meanwhile: only A's own bytes go.
        ASSERT_EQ(a.ask("fail flush"), "ready");
        hold(a, "appended", "append Lost" + n);
        b.send("append D" + n);
        release(a);
        ASSERT_EQ(a.answer(), "failed");
        ASSERT_EQ(b.answer(), "saved");
        saved("D" + n);
        expectFileAsReported("append during a failing append, round " + n);

        // A new copy starts, removing stale temporaries, while A's replacement waits beside
        // the library: A's temporary is not stale.
        ASSERT_EQ(a.ask("open"), "ok");
        hold(a, "replacing", "delete " + base(100 + round));
        {
            Copy c(m_path, 5000);
            c.send("open");
            release(a);
            ASSERT_EQ(a.answer(), "saved");
            deleted(base(100 + round));
            ASSERT_EQ(c.answer(), "ok");
        }
        expectFileAsReported("start during a deletion, round " + n);
    }
}

// A copy that cannot get the lock in time says so and writes nothing.
TEST_F(TwoCopies, lockHeldBeyondTheWait_otherCopyReportsBusyWritesNothing) {
    Copy a(m_path, 5000);
    Copy b(m_path, 200);
    ASSERT_EQ(a.ask("open"), "ok");
    ASSERT_EQ(b.ask("open"), "ok");
    for (const char* write : {"append Late", "delete Base100003"}) {
        hold(a, "locked", "append Held" + std::string(write).substr(0, 1));
        EXPECT_EQ(b.ask(write), "busy") << write;
        a.send("go");
        ASSERT_EQ(a.answer(), "saved");
        saved("Held" + std::string(write).substr(0, 1));
        expectFileAsReported(write);
    }
}

// A lock file left by another user (umask 077, killed mid-write) that this user cannot
// open: the copy still waits for the one writing, and no entry is lost.
TEST_F(TwoCopies, leftoverLockFileNoCopyCanOpen_copiesStillWaitForEachOther) {
    const std::filesystem::path stale = m_folder / ".lib.txt.lock";
    writeBytes(stale, "");
    // Root opens whatever the mode says: the copies run as an ordinary user, whose library
    // this is, in a folder open to all; the lock file stays root's.
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(::chmod(stale.c_str(), root ? 0600 : 0), 0);
    ASSERT_EQ(::chmod(m_folder.path().c_str(), 0777), 0);
    if (root) {
        ASSERT_EQ(::chown(m_path.c_str(), 65534, 65534), 0);
    }
    Copy a(m_path, 5000, true);
    Copy b(m_path, 5000, true);
    ASSERT_EQ(a.ask("open"), "ok");
    ASSERT_EQ(b.ask("open"), "ok");
    hold(a, "replacing", "delete " + base(1));
    b.send("append B");
    release(a);
    ASSERT_EQ(a.answer(), "saved");
    deleted(base(1));
    ASSERT_EQ(b.answer(), "saved");
    saved("B");
    std::filesystem::remove(stale);
    expectFileAsReported("append during a deletion, lock file unopenable");
}

// Two names of one file, in two folders: the copies writing under each wait for each other.
TEST_F(TwoCopies, hardLinkedNamesInTwoFolders_shareOneLock) {
    const std::filesystem::path elsewhere = m_folder / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    const std::filesystem::path other = elsewhere / "other.txt";
    ASSERT_EQ(::link(m_path.c_str(), other.c_str()), 0);
    Copy a(m_path, 5000);
    Copy b(other, 5000);
    ASSERT_EQ(a.ask("open"), "ok");
    ASSERT_EQ(b.ask("open"), "ok");
    hold(a, "replacing", "delete " + base(2));
    b.send("append B");
    release(a);
    ASSERT_EQ(a.answer(), "saved");
    deleted(base(2));
    ASSERT_EQ(b.answer(), "saved");
    saved("B");
    EXPECT_EQ(readBytes(other), readBytes(m_path));
    std::filesystem::remove(other);
    std::filesystem::remove(elsewhere);
    expectFileAsReported("append under another name during a deletion");
}

}  // namespace
