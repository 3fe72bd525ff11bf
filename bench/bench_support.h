#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_cores.h"
#include "bench_files.h"

// Helpers shared by the bench_* programs: a work folder, the generated libraries, the open
// floor, the figure line that scripts/bench collects and median timings; the cores and the
// plain file operations they measure against come with it.
namespace quarnel::bench {

// $QUARNEL_BENCH_DIR when set, otherwise a folder under the system's temporary folder.
std::filesystem::path workDir();

// A deterministic, already compact library of `entries` entries, as users write them: titles
// of 6 to 24 characters, mostly Chinese (GB2312, two bytes each) with a few ASCII words, then
// 1 to 5 content lines of indented code with Chinese comments (about 120 bytes per entry).
// Entry i is the same in every size, so a small library is the start of a large one.
// Written once per work folder and reused by later calls and programs.
std::filesystem::path benchLibrary(std::size_t entries);

// The physical floor of opening a file: map it and make one pass over it finding its line
// ends. Returns the number of line ends (so that the pass cannot be left out).
std::size_t openFloor(const std::filesystem::path& path);
// The seconds openFloor() takes up to the end of its pass; letting go of the mapping comes
// after the timing, as a program keeps the file it opened.
double openFloorSeconds(const std::filesystem::path& path);

// Prints "NAME: RATIO x (goal <= GOAL x)".
void printFigure(const std::string& name, double ratio, double goal);

// Median wall-clock seconds of `repetitions` runs of `work`.
double medianSeconds(const std::function<void()>& work, int repetitions);

double median(std::vector<double> values);

// The value below which `share` of `values` lie (0.5: the median), between ranks linearly.
double quantile(std::vector<double> values, double share);

}  // namespace quarnel::bench
