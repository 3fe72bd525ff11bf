#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Helpers shared by the bench_* programs: a work folder, the generated libraries, the open
// floor, the figure line that scripts/bench collects and median timings.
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

// The cores this process may run on (its affinity, as taskset, cgroups and containers set it;
// std::thread::hardware_concurrency() ignores it).
std::vector<int> allowedCores();
// "0-3,7": the cores as taskset writes them.
std::string coreList(const std::vector<int>& cores);

// Keeps the calling thread, and the processes it starts, on `cores` while it lives.
class PinnedTo {
  public:
    explicit PinnedTo(const std::vector<int>& cores);
    ~PinnedTo();
    PinnedTo(const PinnedTo&) = delete;
    PinnedTo& operator=(const PinnedTo&) = delete;

  private:
    std::vector<int> m_before;
};

// Writes `bytes` into a new file at `path` (replacing what was there) and flushes it to disk,
// as a program that keeps its data safe writes: the plain way of a write.
void writeSynced(const std::filesystem::path& path, std::string_view bytes);
// Copies `from` to `to` by writing the bytes of its mapping, then flushes `to` to disk.
void copySynced(const std::filesystem::path& from, const std::filesystem::path& to);
// Flushes everything the file system that holds `path` still has to write (syncfs), so that
// a measurement that follows does not wait for an earlier one's writes.
void syncFileSystem(const std::filesystem::path& path);
// Sets a file's modification and change times to now, as a write would: the program must then
// take the file's bytes for what they hold, not its times.
void touch(const std::filesystem::path& path);

// A file's bytes in a private read-only mapping, its pages faulted in.
class MappedBytes {
  public:
    explicit MappedBytes(const std::filesystem::path& path);
    ~MappedBytes();
    MappedBytes(const MappedBytes&) = delete;
    MappedBytes& operator=(const MappedBytes&) = delete;
    std::string_view view() const { return {m_data, m_size}; }

  private:
    const char* m_data = nullptr;
    std::size_t m_size = 0;
};

}  // namespace quarnel::bench
