// A user's session with the real program, started as a user starts it, on libraries of 1,000,
// 32,768 and 1,000,000 entries: the start, a click on a title, a search for the last title, a
// new entry added and the found entry deleted, each timed as the user waits for it, in the
// program's own process (the hook of launch_hook.cpp works the window). Every session runs on
// its own copy of the library, as it changes it: half of them settled (written seconds
// before, so its times alone show it unchanged), half just written (so the program must take
// its bytes for what they hold); a figure takes the slower of the two. Figures:
//   search_first_1M  the first search of a run, for the last title, vs one memmem() over the
//                    file's bytes, already mapped and read
//   rss_session_1M   peak resident memory over the whole session above a minimal Qt
//                    program's (the same name dialog and an empty window), vs the file's size
//   tidy_start_1M    the start after an append, which tidies the whole file, vs that Qt
//                    program plus a copy of the same bytes into a new file, flushed to disk
//                    (the flushes by their lower quartiles: see tidyStart())
// QUARNEL_SESSION_ONLY=tidy runs only tidy_start_1M (the sessions take minutes).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "launch_run.h"
#include "library/library_file.h"

namespace {

namespace fs = std::filesystem;
namespace qb = quarnel::bench;

constexpr const char* kSteps[] = {"click", "search", "add", "delete"};

struct Felt {
    std::vector<double> start;
    std::map<std::string, std::vector<double>> steps;
    std::vector<double> peak;
    std::map<std::string, std::vector<double>> stepPeaks;

    void add(const qb::Launch& run) {
        start.push_back(run.seconds);
        peak.push_back(run.peakBytes);
        for (const char* step : kSteps) {
            steps[step].push_back(run.stepSeconds.at(step));
            stepPeaks[step].push_back(run.stepPeakBytes.at(step));
        }
    }
    double stepMedian(const char* step) const { return qb::median(steps.at(step)); }
};

void printFelt(std::size_t entries, const char* state, const Felt& felt) {
    std::printf(
        "info: felt %zu entries (%s): start %.1f ms, click %.1f ms, search %.1f ms, add "
        "%.1f ms, delete %.1f ms; peak RSS %.0f MB (after the start %.0f, search %.0f, add "
        "%.0f, delete %.0f)\n",
        entries, state, qb::median(felt.start) * 1e3, felt.stepMedian("click") * 1e3,
        felt.stepMedian("search") * 1e3, felt.stepMedian("add") * 1e3,
        felt.stepMedian("delete") * 1e3, qb::median(felt.peak) / 1e6,
        qb::median(felt.stepPeaks.at("click")) / 1e6, qb::median(felt.stepPeaks.at("search")) / 1e6,
        qb::median(felt.stepPeaks.at("add")) / 1e6, qb::median(felt.stepPeaks.at("delete")) / 1e6);
}

std::string stepList() {
    std::string list;
    for (const char* step : kSteps) list += std::string(list.empty() ? "" : ",") + step;
    return list;
}

fs::path copyName(const std::string& what, std::size_t entries, int i) {
    return qb::workDir() /
           (what + "-" + std::to_string(entries) + "-" + std::to_string(i) + ".txt");
}

// The seconds of one memmem() for the last title line's text over the whole file, whose
// pages are already mapped and read, as a program that opened the file has them.
double memmemSeconds(const fs::path& library) {
    const qb::MappedBytes file(library);
    const std::string_view bytes = file.view();
    const std::size_t line = bytes.rfind("\r\n----------");
    if (line == std::string_view::npos) throw std::runtime_error("no title line");
    const std::size_t title = line + 12;
    const std::string needle(bytes.substr(title, bytes.find("\r\n", title) - title));
    std::vector<double> seconds;
    for (int i = 0; i < 9; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const void* found = ::memmem(bytes.data(), bytes.size(), needle.data(), needle.size());
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (found != bytes.data() + title) throw std::runtime_error("the last title is not unique");
    }
    return qb::median(seconds);
}

// Enough starts that a few seconds of another program's writes to the shared disk do not move
// the lower quartiles.
constexpr int kTidyStarts = 25;

struct Tidy {
    double start = 0;
    double qtFloor = 0;
    double copy = 0;
};

// The start after an append: the library with a new entry as appendEntry() writes it (an
// empty line first, which the next start removes by rewriting the whole file), written and
// flushed before each start; the baseline copies the tidied file's bytes. Both sides flush
// 123 MB to the shared disk, which other work now and then keeps busy for hundreds of
// milliseconds: as for bench_engine's rewrite, both are taken as their lower quartiles, with
// the file system's pending writes flushed before each.
Tidy tidyStart(const fs::path& program, const fs::path& floorProgram, const fs::path& library,
               int repetitions) {
    std::string loose;
    {
        const qb::MappedBytes file(library);
        loose.assign(file.view());
    }
    loose += "\r\n----------\xBB\xF9\xD7\xBC\xB2\xE2\xCA\xD4\r\n    bench();\r\n";  // 基准测试
    const fs::path tidy = qb::workDir() / "tidy-1000000.txt";
    const fs::path copy = qb::workDir() / "tidy-copy.txt";
    const auto settleDisk = [&] {
        qb::syncFileSystem(library);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    std::vector<double> starts, floors, copies;
    for (int i = 0; i < repetitions; ++i) {
        qb::writeSynced(tidy, loose);
        settleDisk();
        starts.push_back(qb::launch(program, tidy.stem().string()).seconds);
        if (fs::file_size(tidy) != loose.size() - 2) throw std::runtime_error("no tidy");
        floors.push_back(qb::launch(floorProgram, library.stem().string()).seconds);
        fs::remove(copy);
        settleDisk();
        const auto begin = std::chrono::steady_clock::now();
        qb::copySynced(tidy, copy);
        copies.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    fs::remove(tidy);
    fs::remove(copy);
    return {qb::quantile(starts, 0.25), qb::median(floors), qb::quantile(copies, 0.25)};
}

}  // namespace

int main() {
    try {
        const fs::path program = qb::besideLibraries(QUARNEL_PROGRAM);
        const fs::path floorProgram = qb::besideLibraries(QUARNEL_QT_FLOOR);
        const std::size_t sizes[] = {1'000u, 32'768u, 1'000'000u};
        const auto repetitionsOf = [](std::size_t entries) { return entries < 1'000'000u ? 7 : 5; };
        // The settled copies written first, then left to settle all at once.
        for (const std::size_t entries : sizes)
            for (int i = 0; i < repetitionsOf(entries); ++i)
                qb::copySynced(qb::benchLibrary(entries), copyName("settled", entries, i));
        std::this_thread::sleep_for(quarnel::LibraryFile::kSettle + std::chrono::milliseconds(200));

        const char* only = std::getenv("QUARNEL_SESSION_ONLY");
        const bool tidyOnly = only != nullptr && std::string_view(only) == "tidy";
        if (tidyOnly) {
            const Tidy tidy =
                tidyStart(program, floorProgram, qb::benchLibrary(1'000'000), kTidyStarts);
            std::printf(
                "info: start after an append %.0f ms, Qt floor %.0f ms + copy and flush "
                "%.0f ms (lower quartiles, but the Qt floor's median)\n",
                tidy.start * 1e3, tidy.qtFloor * 1e3, tidy.copy * 1e3);
            qb::printFigure("tidy_start_1M", tidy.start / (tidy.qtFloor + tidy.copy), 1.3);
            fs::remove(program);
            fs::remove(floorProgram);
            return 0;
        }
        std::vector<double> qtPeaks;
        for (int i = 0; i < 5; ++i)
            qtPeaks.push_back(
                qb::launch(floorProgram, qb::benchLibrary(1'000).stem().string()).peakBytes);
        const double qtPeak = qb::median(qtPeaks);

        double searchFirst = 0;
        double sessionPeak = 0;
        for (const std::size_t entries : sizes) {
            Felt settled, fresh;
            for (int i = 0; i < repetitionsOf(entries); ++i) {
                const fs::path settledCopy = copyName("settled", entries, i);
                settled.add(qb::launch(program, settledCopy.stem().string(), stepList()));
                fs::remove(settledCopy);
                const fs::path freshCopy = copyName("fresh", entries, 0);
                qb::copySynced(qb::benchLibrary(entries), freshCopy);
                fresh.add(qb::launch(program, freshCopy.stem().string(), stepList()));
                fs::remove(freshCopy);
            }
            printFelt(entries, "settled", settled);
            printFelt(entries, "just written", fresh);
            if (entries == 1'000'000u) {
                searchFirst = std::max(settled.stepMedian("search"), fresh.stepMedian("search"));
                sessionPeak = std::max(qb::median(settled.peak), qb::median(fresh.peak));
            }
        }
        const fs::path large = qb::benchLibrary(1'000'000);
        const double fileBytes = static_cast<double>(fs::file_size(large));
        const double memmem = memmemSeconds(large);
        const Tidy tidy = tidyStart(program, floorProgram, large, kTidyStarts);
        std::printf(
            "info: first search %.1f ms, memmem %.1f ms; session peak RSS %.0f MB, Qt "
            "floor %.0f MB, file %.0f MB; start after an append %.0f ms, Qt floor %.0f ms "
            "+ copy and flush %.0f ms (lower quartiles, but the Qt floor's median)\n",
            searchFirst * 1e3, memmem * 1e3, sessionPeak / 1e6, qtPeak / 1e6, fileBytes / 1e6,
            tidy.start * 1e3, tidy.qtFloor * 1e3, tidy.copy * 1e3);
        qb::printFigure("search_first_1M", searchFirst / memmem, 1.5);
        qb::printFigure("rss_session_1M", (sessionPeak - qtPeak) / fileBytes, 1.3);
        qb::printFigure("tidy_start_1M", tidy.start / (tidy.qtFloor + tidy.copy), 1.3);
        fs::remove(program);
        fs::remove(floorProgram);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_session: %s\n", e.what());
        return 1;
    }
}
