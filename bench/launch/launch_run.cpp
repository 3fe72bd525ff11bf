/*
 * Runs a program once with the hook preloaded and turns the report file it leaves into a Launch.
 * The start is read from the steady clock here and the paint's moment from the same clock in the
 * child, so the two can be subtracted directly. The report is trusted only after the child has
 * exited with status 0.
 */
#include "launch_run.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "bench_support.h"

extern char** environ;

namespace quarnel::bench {

namespace fs = std::filesystem;

namespace {

// One path for all launches, so two must not run at the same time: each removes and rereads this
// file.
const fs::path& report() {
    static const fs::path path = workDir() / "launch-report.txt";
    return path;
}

}  // namespace

Launch launch(const fs::path& program, const std::string& name, const std::string& steps) {
    std::vector<std::string> settings = {"LD_PRELOAD=" QUARNEL_LAUNCH_HOOK,
                                         "QT_QPA_PLATFORM=offscreen", "QUARNEL_LAUNCH_NAME=" + name,
                                         "QUARNEL_LAUNCH_REPORT=" + report().string(),
                                         "QUARNEL_LAUNCH_ACTIONS=" + steps};
    // Holds bare pointers into the strings of `settings`, which must neither grow nor change until
    // the spawn.
    std::vector<char*> env;
    for (std::string& s : settings) env.push_back(s.data());
    // Inherited values of the variables set above are left out, so that no name occurs twice.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0 &&
            std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 &&
            std::strncmp(*e, "QUARNEL_LAUNCH_", 15) != 0)
            env.push_back(*e);
    env.push_back(nullptr);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    // A report left by an earlier launch would otherwise be read as this one's. A missing file is
    // no error.
    fs::remove(report());

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (::posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, env.data()) != 0)
        throw std::runtime_error("cannot start " + path);
    int status = 0;
    if (::waitpid(child, &status, 0) != child) throw std::runtime_error("lost " + path);
    const auto end = std::chrono::steady_clock::now();
    // The message shows the raw wait status: exit status 3 appears as 768, an end by SIGALRM as
    // 14.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(path + " on " + name + " did not get through (status " +
                                 std::to_string(status) + ", steps \"" + steps + "\")");
    Launch result;
    long long paintedNanoseconds = 0;
    if (FILE* in = std::fopen(report().c_str(), "r")) {
        char word[32];
        char step[32];
        double seconds = 0;
        double bytes = 0;
        // Each line is told by its first word; "step click 0.004 1000" fills both maps under
        // "click". A malformed line ends the reading.
        while (std::fscanf(in, "%31s", word) == 1) {
            if (std::strcmp(word, "painted") == 0) {
                if (std::fscanf(in, "%lld", &paintedNanoseconds) != 1) break;
            } else if (std::strcmp(word, "peak") == 0) {
                if (std::fscanf(in, "%lf", &result.peakBytes) != 1) break;
            } else if (std::strcmp(word, "step") == 0) {
                if (std::fscanf(in, "%31s %lf %lf", step, &seconds, &bytes) != 3) break;
                result.stepSeconds[step] = seconds;
                result.stepPeakBytes[step] = bytes;
            } else {
                break;
            }
        }
        std::fclose(in);
    }
    // Also catches a missing or cut-off report, since the hook writes the peak last.
    if (result.peakBytes <= 0) throw std::runtime_error(path + " did not report its peak memory");
    // Up to the moment after the first paint that the program reported, not to the end of the
    // wait: releasing a large library's memory at exit is no part of a launch.
    const std::chrono::steady_clock::time_point painted{
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::nanoseconds(paintedNanoseconds))};
    // Without a "painted" line the moment stays 0, which lies before `start`.
    if (painted < start || painted > end)
        throw std::runtime_error(path + " reported a paint outside its run");
    result.seconds = std::chrono::duration<double>(painted - start).count();
    return result;
}

fs::path besideLibraries(const fs::path& program) {
    const fs::path copy = workDir() / program.filename();
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    return copy;
}

}  // namespace quarnel::bench
