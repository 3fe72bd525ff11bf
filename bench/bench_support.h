#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

// Helpers shared by the bench_* programs: a work folder, the generated million-entry
// library, the figure line that scripts/bench collects, peak memory and median timings.
namespace quarnel::bench {

// $QUARNEL_BENCH_DIR when set, otherwise a folder under the system's temporary folder.
std::filesystem::path workDir();

// A deterministic, already compact library of `entries` entries (titles of 10 to 40
// characters, 1 to 5 content lines each, mixed ASCII and Chinese; about 100 bytes per
// entry). Written once per work folder and reused by later calls and programs.
std::filesystem::path millionLibrary(std::size_t entries = 1'000'000);

// Prints "NAME: RATIO x (goal <= GOAL x)".
void printFigure(const std::string& name, double ratio, double goal);

// Bytes by which the peak resident memory grows while `work` runs, measured in a forked
// child so that the caller's own peak does not count. Returns 0 when it cannot measure.
std::size_t peakMemoryOf(const std::function<void()>& work);

// Median wall-clock seconds of `repetitions` runs of `work`.
double medianSeconds(const std::function<void()>& work, int repetitions);

}  // namespace quarnel::bench
