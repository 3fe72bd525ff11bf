// Whole-process figures of the real program, started as a user starts it, on libraries of
// 100,000, 1,000,000 and 3,000,000 entries:
//   launch_1M, launch_3M  start -> the filled list's first paint, vs the floor: a minimal Qt
//                         program with the same name dialog and an empty window, plus the
//                         open floor (map the file, one pass finding its line ends)
//   rss_1M, rss_3M        peak resident memory above that Qt program's, vs the file's size
//                         (pages of a mapped file count)
// Both programs run with the hook of launch_hook.cpp preloaded, which answers the dialog, and
// right after that paint reports the time and ends the process.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace qb = quarnel::bench;

struct Run {
    double seconds = 0;
    double peakBytes = 0;
};

const fs::path& report() {
    static const fs::path path = qb::workDir() / "launch-peak.txt";
    return path;
}

// Starts `program` beside the libraries (it looks for them in its own folder), answering the
// name dialog with `name`; returns when the process has ended.
Run launch(const fs::path& program, const std::string& name) {
    std::vector<std::string> settings = {"LD_PRELOAD=" QUARNEL_LAUNCH_HOOK,
                                         "QT_QPA_PLATFORM=offscreen", "QUARNEL_LAUNCH_NAME=" + name,
                                         "QUARNEL_LAUNCH_REPORT=" + report().string()};
    std::vector<char*> env;
    for (std::string& s : settings) env.push_back(s.data());
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0 &&
            std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
            env.push_back(*e);
    env.push_back(nullptr);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (::posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, env.data()) != 0)
        throw std::runtime_error("cannot start " + path);
    int status = 0;
    if (::waitpid(child, &status, 0) != child) throw std::runtime_error("lost " + path);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(path + " did not reach its first paint (status " +
                                 std::to_string(status) + ")");
    double peak = 0;
    long long paintedNanoseconds = 0;
    if (FILE* in = std::fopen(report().c_str(), "r")) {
        if (std::fscanf(in, "%lf %lld", &peak, &paintedNanoseconds) != 2) peak = 0;
        std::fclose(in);
    }
    if (peak <= 0) throw std::runtime_error(path + " did not report its peak memory");
    fs::remove(report());
    // Up to the moment after the first paint that the program reported, not to the end of the
    // wait: releasing a large library's memory at exit is no part of a launch.
    const std::chrono::steady_clock::time_point painted{
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::nanoseconds(paintedNanoseconds))};
    if (painted < start || painted > end)
        throw std::runtime_error(path + " reported a paint outside its run");
    return {std::chrono::duration<double>(painted - start).count(), peak};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A copy of `program` in the work folder, so that it finds the libraries beside itself.
fs::path besideLibraries(const fs::path& program) {
    const fs::path copy = qb::workDir() / program.filename();
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    return copy;
}

}  // namespace

int main() {
    try {
        const fs::path program = besideLibraries(QUARNEL_PROGRAM);
        const fs::path floorProgram = besideLibraries(QUARNEL_QT_FLOOR);
        for (const std::size_t entries : {100'000u, 1'000'000u, 3'000'000u}) {
            const fs::path library = qb::benchLibrary(entries);
            const std::string name = library.stem().string();
            const int repetitions = 25;  // the machine's noise is large next to a launch
            launch(program, name);       // the file and both programs in the page cache
            launch(floorProgram, name);
            std::vector<double> real, qtFloor, openFloor, realPeak, qtPeak;
            for (int i = 0; i < repetitions; ++i) {  // in turns, so that all share the noise
                const Run r = launch(program, name);
                const Run q = launch(floorProgram, name);
                real.push_back(r.seconds);
                realPeak.push_back(r.peakBytes);
                qtFloor.push_back(q.seconds);
                qtPeak.push_back(q.peakBytes);
                openFloor.push_back(qb::openFloorSeconds(library));
            }
            const double fileBytes = static_cast<double>(fs::file_size(library));
            const double launchRatio = median(real) / (median(qtFloor) + median(openFloor));
            const double rssRatio = (median(realPeak) - median(qtPeak)) / fileBytes;
            std::printf(
                "info: launch %zu entries (%.0f MB): %.0f ms, Qt floor %.0f ms + open floor %.0f "
                "ms; "
                "peak RSS %.0f MB, Qt floor %.0f MB\n",
                entries, fileBytes / 1e6, median(real) * 1e3, median(qtFloor) * 1e3,
                median(openFloor) * 1e3, median(realPeak) / 1e6, median(qtPeak) / 1e6);
            if (entries == 100'000u) continue;  // shown for the growth; no goal of its own
            const std::string size = entries == 1'000'000u ? "1M" : "3M";
            qb::printFigure("launch_" + size, launchRatio, 1.5);
            qb::printFigure("rss_" + size, rssRatio, 1.2);
        }
        fs::remove(program);
        fs::remove(floorProgram);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_launch: %s\n", e.what());
        return 1;
    }
}
