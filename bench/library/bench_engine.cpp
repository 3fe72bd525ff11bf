// The library engine on a generated library of a million entries (about 100 MB). Each
// figure is a ratio to a plain baseline measured in the same run:
//   open            existence test + compaction of a compact file + load, vs read + memchr
//   compact_writes  compaction of the file with empty lines added, vs read + write + flush
//   rewrite         rewrite after blanking one entry, vs writing the same bytes + flush
//   open_memory     peak memory of the open, vs the file's size
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench_support.h"
#include "library/library_file.h"

namespace {

namespace fs = std::filesystem;
namespace qb = quarnel::bench;
using quarnel::EntryTable;
using quarnel::LibraryFile;

constexpr int kRepetitions = 9;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the engine does to write a file, without the engine: write, flush to disk.
void writeSynced(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path.string());
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) throw std::runtime_error("cannot write " + path.string());
        done += static_cast<std::size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
}

// Reads the file with read() into one buffer and finds its line ends with memchr.
std::size_t readAndFindLineEnds(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const auto size = static_cast<std::size_t>(fs::file_size(path));
    auto buffer = std::make_unique_for_overwrite<char[]>(size);
    std::size_t got = 0;
    for (ssize_t n; got < size && (n = ::read(fd, buffer.get() + got, size - got)) > 0;)
        got += static_cast<std::size_t>(n);
    ::close(fd);
    std::size_t lineEnds = 0;
    for (const char *p = buffer.get(), *end = p + got;
         (p = static_cast<const char*>(std::memchr(p, '\r', end - p))); ++p)
        ++lineEnds;
    return lineEnds;
}

void openLibrary(const fs::path& path, EntryTable& table) {
    const fs::path folder = path.parent_path();
    const std::u16string name = path.stem().u16string();
    if (!quarnel::libraryFileExists(folder, name)) throw std::runtime_error("library missing");
    LibraryFile file(quarnel::libraryPath(folder, name));
    if (!file.compactLibrary() || !file.loadEntries(table)) throw std::runtime_error("open failed");
}

const fs::path& library() {
    static const fs::path path = qb::millionLibrary();
    return path;
}

// The library with an empty line before every title line, as appends leave it.
const std::string& looseBytes() {
    static const std::string bytes = [] {
        const std::string compact = readAll(library());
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

double openSeconds() {
    return qb::medianSeconds(
        [] {
            EntryTable table;
            openLibrary(library(), table);
            benchmark::DoNotOptimize(table.entryCount());
        },
        kRepetitions);
}

double readBaselineSeconds() {
    return qb::medianSeconds([] { benchmark::DoNotOptimize(readAndFindLineEnds(library())); },
                             kRepetitions);
}

// Median of `work` timed after an untimed `setUp` each time.
template <class SetUp, class Work>
double medianAfter(SetUp&& setUp, Work&& work) {
    std::vector<double> seconds;
    for (int i = 0; i < kRepetitions; ++i) {
        setUp();
        seconds.push_back(qb::medianSeconds(work, 1));
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

double compactSeconds() {
    const fs::path loose = qb::workDir() / "loose.txt";
    return medianAfter([&] { writeSynced(loose, looseBytes()); },
                       [&] {
                           LibraryFile file(loose);
                           if (!file.compactLibrary()) throw std::runtime_error("compact failed");
                       });
}

double compactBaselineSeconds() {
    const fs::path loose = qb::workDir() / "loose.txt";
    const fs::path out = qb::workDir() / "baseline.tmp";
    const std::size_t compactSize = static_cast<std::size_t>(fs::file_size(library()));
    return medianAfter([&] { writeSynced(loose, looseBytes()); },
                       [&] {
                           const std::string bytes = readAll(loose);
                           writeSynced(out, std::string_view(bytes).substr(0, compactSize));
                       });
}

struct Rewritten {
    double seconds = 0;
    std::string bytes;
};

Rewritten rewriteSeconds() {
    const fs::path copy = qb::workDir() / "rewrite.txt";
    fs::copy_file(library(), copy, fs::copy_options::overwrite_existing);
    LibraryFile file(copy);
    EntryTable table;
    if (!file.compactLibrary() || !file.loadEntries(table)) throw std::runtime_error("open failed");
    table.blank(static_cast<std::size_t>(table.entryCount() / 2));
    Rewritten result;
    result.seconds = qb::medianSeconds(
        [&] {
            if (!file.rewriteLibrary(table)) throw std::runtime_error("rewrite failed");
        },
        kRepetitions);
    result.bytes = readAll(copy);
    return result;
}

double writeBaselineSeconds(const std::string& bytes) {
    const fs::path out = qb::workDir() / "baseline.tmp";
    return qb::medianSeconds([&] { writeSynced(out, bytes); }, kRepetitions);
}

void BM_open(benchmark::State& state) {
    for (auto _ : state) {
        EntryTable table;
        openLibrary(library(), table);
        benchmark::DoNotOptimize(table.entryCount());
    }
}
BENCHMARK(BM_open)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_readAndFindLineEnds(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(readAndFindLineEnds(library()));
}
BENCHMARK(BM_readAndFindLineEnds)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        library();  // generated once, outside every timing
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();

        const double open = openSeconds() / readBaselineSeconds();
        const double compact = compactSeconds() / compactBaselineSeconds();
        const Rewritten rewritten = rewriteSeconds();
        const double rewrite = rewritten.seconds / writeBaselineSeconds(rewritten.bytes);
        const std::size_t peak = qb::peakMemoryOf([] {
            EntryTable table;
            openLibrary(library(), table);
        });
        const double memory =
            static_cast<double>(peak) / static_cast<double>(fs::file_size(library()));

        qb::printFigure("open", open, 3.0);
        qb::printFigure("compact_writes", compact, 1.5);
        qb::printFigure("rewrite", rewrite, 2.0);
        qb::printFigure("open_memory", memory, 3.0);
        for (const char* name : {"loose.txt", "rewrite.txt", "baseline.tmp"})
            fs::remove(qb::workDir() / name);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_engine: %s\n", e.what());
        return 1;
    }
    return 0;
}
