// The library engine on the generated library of a million entries. Each figure is a ratio
// to a plain baseline measured in the same run:
//   open            existence test + compaction of a compact file + load, vs the open floor
//                   (map the file, one pass finding its line ends)
//   compact_writes  compaction of the file with empty lines added, vs read() + write + flush
//   rewrite         rewrite after blanking one entry, change check included, vs writing the
//                   same bytes into a new file + flush + rename; the slower of a settled and
//                   a just-written library, each from 31 pairs (see rewriteSeconds())
// QUARNEL_BENCH_ONLY=rewrite runs the rewrite figure alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "library/library_file.h"
#include "library/library_path.h"

namespace {

namespace fs = std::filesystem;
namespace qb = quarnel::bench;
using quarnel::EntryTable;
using quarnel::LibraryFile;

constexpr int kRepetitions = 9;
constexpr int kRewritePairs = 31;

// The whole file with read() into one fresh buffer: the plain fast way.
struct FileBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::string_view view() const { return {data.get(), size}; }
};

FileBytes readAll(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path.string());
    const auto size = static_cast<std::size_t>(fs::file_size(path));
    FileBytes bytes{std::make_unique_for_overwrite<char[]>(size), 0};
    for (ssize_t n; bytes.size < size &&
                    (n = ::read(fd, bytes.data.get() + bytes.size, size - bytes.size)) > 0;)
        bytes.size += static_cast<std::size_t>(n);
    ::close(fd);
    return bytes;
}

// Seconds from the existence test to the end of the engine's open: what the program waits
// for. The table and the file's state are let go after the timing (the floor keeps its
// mapping up to the end of its timing too), which waits for the hash the change check may
// need later, taken on another core once the open is done.
double openSeconds(const fs::path& path) {
    EntryTable table;
    std::optional<LibraryFile> file;
    const auto start = std::chrono::steady_clock::now();
    const fs::path folder = path.parent_path();
    const std::u16string name = path.stem().u16string();
    if (!quarnel::libraryFileExists(folder, name)) throw std::runtime_error("library missing");
    file.emplace(quarnel::libraryPath(folder, name));
    if (!file->openLibrary(table)) throw std::runtime_error("open failed");
    benchmark::DoNotOptimize(table.entryCount());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const fs::path& library() {
    static const fs::path path = qb::benchLibrary(1'000'000);
    return path;
}

// The library with an empty line before every title line, as appends leave it.
const std::string& looseBytes() {
    static const std::string bytes = [] {
        const FileBytes file = readAll(library());
        const std::string_view compact = file.view();
        std::string loose;
        loose.reserve(compact.size() + compact.size() / 20);
        for (std::size_t pos = 0; pos < compact.size();) {
            const std::size_t end = compact.find("\r\n", pos) + 2;
            if (compact.compare(pos, 10, "----------") == 0) loose += "\r\n";
            loose.append(compact, pos, end - pos);
            pos = end;
        }
        return loose;
    }();
    return bytes;
}

// Median seconds of the engine's open and of the open floor on `path`, taken in turns so
// that whatever else the machine does weighs on both alike.
std::pair<double, double> openAndFloorSeconds(const fs::path& path) {
    std::vector<double> open;
    std::vector<double> floor;
    for (int i = 0; i < kRepetitions; ++i) {
        open.push_back(openSeconds(path));
        floor.push_back(qb::openFloorSeconds(path));
    }
    std::sort(open.begin(), open.end());
    std::sort(floor.begin(), floor.end());
    return {open[open.size() / 2], floor[floor.size() / 2]};
}

// Median of `work` timed after an untimed `setUp` each time.
// Medians of the compaction of a library with an empty line before every title (what
// appends leave) and of its baseline, read() of those bytes + write + fsync of the compact
// size, each after the loose file was written anew and synced, taken in turns so that what
// the disk does meanwhile weighs on both alike.
struct Compacted {
    double seconds = 0;
    double baseline = 0;
};

Compacted compactSeconds() {
    const fs::path loose = qb::workDir() / "loose.txt";
    const fs::path out = qb::workDir() / "baseline.tmp";
    const std::size_t compactSize = static_cast<std::size_t>(fs::file_size(library()));
    std::vector<double> compactions;
    std::vector<double> baselines;
    for (int i = 0; i < kRepetitions; ++i) {
        qb::writeSynced(loose, looseBytes());
        compactions.push_back(qb::medianSeconds(
            [&] {
                LibraryFile file(loose);
                EntryTable table;
                if (!file.openLibrary(table)) throw std::runtime_error("open failed");
            },
            1));
        qb::writeSynced(loose, looseBytes());
        baselines.push_back(qb::medianSeconds(
            [&] {
                const FileBytes bytes = readAll(loose);
                qb::writeSynced(out, bytes.view().substr(0, compactSize));
            },
            1));
    }
    std::sort(compactions.begin(), compactions.end());
    std::sort(baselines.begin(), baselines.end());
    return {compactions[compactions.size() / 2], baselines[baselines.size() / 2]};
}

// The deletion's rewrite (one entry's slot blanked), change check included, against its
// baseline: the same bytes written into a new file, flushed, and renamed over the old one, as
// any safe replace must. Two libraries in turns: one that the change check knows by its times
// alone (settled: the engine's settle time set to zero, which takes the same path as a file
// left for seconds, without the wait), and one just written, whose bytes the check must read
// again (the rewrites after the first, with the settle time the program uses). Each rewrite
// is followed by its baseline, so that both share what the machine does meanwhile.
//
// On this shared machine a flush of 123 MB takes 70-130 ms, or 300-700 ms when other work
// keeps the disk busy, in up to four flushes of ten, more often on one side than the other:
// the median of the pairs' ratios then moved between 0.9 and 1.4 from one run to the next.
// The figure compares the lower quartiles of both sides instead, which lie among the
// undisturbed flushes as long as fewer than three in four are disturbed; the medians are
// shown beside it.
struct Side {
    std::vector<double> rewrites;
    std::vector<double> baselines;
    std::vector<double> ratios;
    double figure() const { return qb::quantile(rewrites, 0.25) / qb::quantile(baselines, 0.25); }
};

struct Rewritten {
    Side settled;
    Side fresh;
    double figure() const { return std::max(settled.figure(), fresh.figure()); }
};

// Waits until this process holds no file of the bench's folder that no name leads to any more
// (only those: whoever started it may have handed it others): the program closes the file a
// rewrite replaced on another core, and the next timed rewrite must not run beside that, as
// none does in a user's session.
void awaitReplacedClosed() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        bool held = false;
        for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const std::string target = fs::read_symlink(fd.path(), error).string();
            if (target.starts_with((qb::workDir() / "").string()) && target.ends_with(" (deleted)"))
                held = true;
        }
        if (!held) return;
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the replaced file stays open");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class Rewriter {
  public:
    Rewriter(const char* name, std::chrono::milliseconds settle)
        : m_path(qb::workDir() / name), m_settle(settle) {
        fs::copy_file(library(), m_path, fs::copy_options::overwrite_existing);
        m_file.emplace(m_path, LibraryFile::kLockWait, m_settle);
        if (!m_file->openLibrary(m_table)) throw std::runtime_error("open failed");
        m_table.blank(static_cast<std::size_t>(m_table.entryCount() / 2));
        rewrite();  // from now on the file holds what this run wrote
        m_file->letGoOfReplaced();
        awaitReplacedClosed();
    }
    ~Rewriter() { fs::remove(m_path); }
    double seconds() {
        const auto start = std::chrono::steady_clock::now();
        rewrite();
        const double taken =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        m_file->letGoOfReplaced();  // as the program does once the deletion shows
        awaitReplacedClosed();
        return taken;
    }
    const fs::path& path() const { return m_path; }

  private:
    void rewrite() {
        if (!m_file->rewriteLibrary(m_table)) throw std::runtime_error("rewrite failed");
    }
    fs::path m_path;
    std::chrono::milliseconds m_settle;
    EntryTable m_table;
    std::optional<LibraryFile> m_file;
};

Rewritten rewriteSeconds() {
    Rewriter settled("rewrite-settled.txt", std::chrono::milliseconds(0));
    Rewriter fresh("rewrite-fresh.txt", LibraryFile::kSettle);
    const std::string bytes(readAll(settled.path()).view());
    const fs::path out = qb::workDir() / "baseline.txt";
    const fs::path temp = qb::workDir() / "baseline.tmp";
    qb::writeSynced(out, bytes);
    // The old file is held open across the rename and let go after the timing, as the
    // engine's table holds the old library's mapping.
    const auto baseline = [&] {
        const int old = ::open(out.c_str(), O_RDONLY | O_CLOEXEC);
        const auto start = std::chrono::steady_clock::now();
        qb::writeSynced(temp, bytes);
        fs::rename(temp, out);
        const auto end = std::chrono::steady_clock::now();
        if (old >= 0) ::close(old);
        return std::chrono::duration<double>(end - start).count();
    };
    // After a rewrite the system frees the replaced file, which the engine may leave to
    // another thread, and the file system commits what the last write left to its journal:
    // before the next measurement, not inside it, whichever side comes next.
    const auto pause = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        qb::syncFileSystem(out);
    };
    const auto pair = [&](Rewriter& rewriter, Side& side) {
        side.rewrites.push_back(rewriter.seconds());
        pause();
        side.baselines.push_back(baseline());
        pause();
        side.ratios.push_back(side.rewrites.back() / side.baselines.back());
    };
    Rewritten result;
    for (int i = 0; i < kRewritePairs; ++i) {
        pair(fresh, result.fresh);
        pair(settled, result.settled);
    }
    fs::remove(out);
    return result;
}

void describeRewrite(const Rewritten& rewritten) {
    const auto describe = [](const char* state, const Side& side) {
        std::printf(
            "info: rewrite %s: lower quartile %.0f ms, write + flush + rename %.0f ms; medians "
            "%.0f ms, %.0f ms; median of the pairs' ratios %.2f (%zu pairs)\n",
            state, qb::quantile(side.rewrites, 0.25) * 1e3,
            qb::quantile(side.baselines, 0.25) * 1e3, qb::median(side.rewrites) * 1e3,
            qb::median(side.baselines) * 1e3, qb::median(side.ratios), side.ratios.size());
    };
    describe("settled", rewritten.settled);
    describe("just written", rewritten.fresh);
}

void BM_open(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(openSeconds(library()));
}
BENCHMARK(BM_open)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_openFloor(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(qb::openFloor(library()));
}
BENCHMARK(BM_openFloor)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        library();  // generated once, outside every timing
        const char* only = std::getenv("QUARNEL_BENCH_ONLY");
        if (only && std::string_view(only) == "rewrite") {
            const Rewritten rewritten = rewriteSeconds();
            describeRewrite(rewritten);
            qb::printFigure("rewrite", rewritten.figure(), 1.2);
            return 0;
        }
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();

        // QUARNEL_BENCH_OPEN_ONLY=fresh: only the open of a library written just now, to
        // profile it.
        const char* openOnly = std::getenv("QUARNEL_BENCH_OPEN_ONLY");
        const bool freshOnly = openOnly && std::string_view(openOnly) == "fresh";
        // The growth with the library's size; the figure is taken at a million entries.
        double open = 0;
        for (const std::size_t entries : {100'000u, 1'000'000u, 3'000'000u}) {
            if (freshOnly) break;
            const fs::path path = qb::benchLibrary(entries);
            const auto [seconds, floor] = openAndFloorSeconds(path);
            std::printf("info: open %zu entries (%.0f MB): %.1f ms, floor %.1f ms\n", entries,
                        static_cast<double>(fs::file_size(path)) / 1e6, seconds * 1e3, floor * 1e3);
            if (entries == 1'000'000u) open = seconds / floor;
        }
        {  // a library written moments ago, as after a new entry's restart: hashed at open
            const fs::path fresh = qb::workDir() / "fresh.txt";
            fs::copy_file(library(), fresh, fs::copy_options::overwrite_existing);
            std::vector<double> runs;
            for (int i = 0; i < (freshOnly ? 25 : 5); ++i) runs.push_back(openSeconds(fresh));
            std::sort(runs.begin(), runs.end());
            const double seconds = runs[runs.size() / 2];
            std::printf("info: open 1000000 entries written just now: %.1f ms\n", seconds * 1e3);
            fs::remove(fresh);
        }
        // QUARNEL_BENCH_OPEN_ONLY=1: the opens alone, without figures, to look at them quickly.
        if (openOnly) return 0;
        const Compacted compacted = compactSeconds();
        const double compactTime = compacted.seconds;
        const double compactBaseline = compacted.baseline;
        const double compact = compactTime / compactBaseline;
        const Rewritten rewritten = rewriteSeconds();
        std::printf("info: compaction %.0f ms, read() + write + flush %.0f ms\n", compactTime * 1e3,
                    compactBaseline * 1e3);
        describeRewrite(rewritten);
        const double rewrite = rewritten.figure();
        qb::printFigure("open", open, 1.5);
        qb::printFigure("compact_writes", compact, 1.5);
        qb::printFigure("rewrite", rewrite, 1.2);
        for (const char* name : {"loose.txt", "baseline.tmp"}) fs::remove(qb::workDir() / name);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_engine: %s\n", e.what());
        return 1;
    }
    return 0;
}
