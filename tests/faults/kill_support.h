#pragma once

// Kills a child process at random moments while it runs an engine operation, for the tests
// that show what a killed run leaves of the library.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>

#include "fault_support.h"
#include "library/library_file.h"

// Each round leaves a few MB in AddressSanitizer's quarantine, and every fork copies the page
// tables of all of it: a small quarantine keeps the hundreds of forks quick.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=8";
}
#endif

namespace faults {

inline constexpr int kKills = 200;
inline constexpr unsigned kSeed = 20240601;

// A child that tells the parent it is about to start the operation, runs it and exits 0 on
// success.
struct Child {
    pid_t pid = -1;
    int ready = -1;  // read end: one byte arrives just before the operation starts
};

inline Child spawn(const std::function<bool()>& operation) {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const char byte = 1;
        if (::write(fds[1], &byte, 1) != 1) ::_exit(3);
        ::_exit(operation() ? 0 : 2);
    }
    ::close(fds[1]);
    return Child{pid, fds[0]};
}

inline bool awaitReady(const Child& child) {
    char byte = 0;
    const bool ready = ::read(child.ready, &byte, 1) == 1;
    ::close(child.ready);
    return ready;
}

inline int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

inline void sleepMicroseconds(long us) {
    timespec t{us / 1000000, (us % 1000000) * 1000};
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// How long the operation typically takes, from the ready byte to the child's exit: the
// median of three runs that are not interrupted. Also checks that it succeeds.
inline long typicalMicroseconds(const std::function<void()>& restore,
                                const std::function<bool()>& operation) {
    std::vector<long> runs;
    for (int i = 0; i < 3; ++i) {
        restore();
        const Child child = spawn(operation);
        EXPECT_TRUE(awaitReady(child));
        const auto start = std::chrono::steady_clock::now();
        const int status = reap(child.pid);
        runs.push_back(static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                             std::chrono::steady_clock::now() - start)
                                             .count()));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    std::sort(runs.begin(), runs.end());
    return std::max(runs[1], 1L);
}

struct Outcomes {
    int old = 0, fresh = 0, torn = 0, temporaryLeft = 0;
};

// Kills the operation `kKills` times after a random delay in [0, typical duration] and hands
// each result to `verify`, which says which outcome it was.
template <class Verify>
Outcomes killRepeatedly(const TempFolder& folder, const std::function<void()>& restore,
                        const std::function<bool()>& operation, Verify&& verify) {
    const long typical = typicalMicroseconds(restore, operation);
    std::mt19937 random(kSeed);
    std::uniform_int_distribution<long> delay(0, typical);
    Outcomes outcomes;
    for (int kill = 0; kill < kKills && !::testing::Test::HasFatalFailure(); ++kill) {
        restore();
        const Child child = spawn(operation);
        if (!awaitReady(child)) {
            ADD_FAILURE() << "the child died before the operation";
            reap(child.pid);
            return outcomes;
        }
        sleepMicroseconds(delay(random));
        ::kill(child.pid, SIGKILL);
        const int status = reap(child.pid);
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << "the operation failed";
        }
        // The next start is tried after every kill that left a temporary file, and after
        // every tenth kill besides.
        const bool temporaryLeft = folder.names().size() > 1;
        outcomes.temporaryLeft += temporaryLeft ? 1 : 0;
        verify(outcomes, temporaryLeft || kill % 10 == 0);
    }
    std::printf("typical %ld us; after %d kills: %d old, %d new, %d torn; %d left a temporary\n",
                typical, kKills, outcomes.old, outcomes.fresh, outcomes.torn,
                outcomes.temporaryLeft);
    return outcomes;
}

// The next start: compaction succeeds, removes what a killed run left, and reads the file.
inline void nextStartSucceeds(const TempFolder& folder, const std::filesystem::path& path,
                              quarnel::EntryTable& table) {
    quarnel::LibraryFile file(path);
    ASSERT_TRUE(file.openLibrary(table).ok());
    EXPECT_EQ(folder.names(), std::vector<std::string>{path.filename().string()});
}

}  // namespace faults
