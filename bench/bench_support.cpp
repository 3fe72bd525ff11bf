/*
 * Makes the inputs for benchmarks and does their timing arithmetic. benchLibrary() generates a
 * library from a fixed seed, stores it in workDir() and hands out the same file from then on. The
 * open floor maps a file and counts its line ends with AVX2; openFloor() returns the count, while
 * openFloorSeconds() times the same path up to a callback that fires before unmapping.
 * medianSeconds() collects wall-clock samples and passes them to median(); quantile() interpolates
 * for other shares.
 */
#include "bench_support.h"

#include <benchmark/benchmark.h>

#include "library/library_file.h"

#include <fcntl.h>
#include <immintrin.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quarnel::bench {

namespace fs = std::filesystem;

fs::path workDir() {
    // An empty value counts as unset. A folder named here is returned as it is, so it must already
    // exist; only the default is created.
    if (const char* dir = std::getenv("QUARNEL_BENCH_DIR"); dir && *dir) return fs::path(dir);
    fs::path dir = fs::temp_directory_path() / "quarnel-bench";
    fs::create_directories(dir);
    return dir;
}

namespace {

// A fixed generator so that every run and every program sees the same library.
class Random {
  public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() {
        m_state += 0x9E3779B97F4A7C15ull;  // splitmix64
        std::uint64_t z = m_state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // n must not be zero.
    unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }

  private:
    std::uint64_t m_state;
};

void appendChinese(std::string& out, Random& random, unsigned chars) {
    for (unsigned k = 0; k < chars; ++k) {
        // Lead bytes run from 0xB0 to 0xD7 and trail bytes from 0xA1 to 0xFE, so neither can be
        // mistaken for a line end or a dash of the title marker.
        out += static_cast<char>(0xB0 + random.below(0xD8 - 0xB0));  // GB2312 level 1
        out += static_cast<char>(0xA1 + random.below(0xFF - 0xA1));
    }
}

void appendAscii(std::string& out, Random& random, unsigned chars, std::string_view alphabet) {
    for (unsigned k = 0; k < chars; ++k) out += alphabet[random.below(alphabet.size())];
}

constexpr std::string_view kLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::string_view kCode =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _=();.,\"'";

// A title as users write them: Chinese words with now and then an ASCII name in between.
void appendTitle(std::string& out, Random& random) {
    const unsigned chars = 6 + random.below(19);
    for (unsigned i = 0; i < chars;) {
        const bool ascii = random.below(8) == 0;
        // The run is cut to what the title still lacks: with 22 of 24 characters done, a drawn run
        // of 4 becomes 2.
        const unsigned run = std::min(chars - i, ascii ? 2 + random.below(5) : 1 + random.below(4));
        if (ascii)
            appendAscii(out, random, run, kLetters);
        else
            appendChinese(out, random, run);
        i += run;
    }
}

// Indented code, now and then with a Chinese comment; never a title line nor empty.
void appendContentLine(std::string& out, Random& random) {
    out += "    ";
    appendAscii(out, random, 4 + random.below(27), kCode);
    if (random.below(3) == 0) {
        out += "  // ";
        appendChinese(out, random, 2 + random.below(7));
    }
}

std::string generateLibrary(std::size_t entries) {
    // Entries draw from one sequence in order, and the total never enters a draw, which makes a
    // small library the start of a larger one. Adding, dropping or reordering a draw changes all
    // that follows.
    Random random(20240601);
    std::string bytes;
    // Only a size estimate: 1,000 entries reserve 130,000 bytes, and longer output just
    // reallocates.
    bytes.reserve(entries * 130);
    for (std::size_t e = 0; e < entries; ++e) {
        bytes += "----------";
        appendTitle(bytes, random);
        bytes += "\r\n";
        const unsigned lines = 1 + random.below(5);
        for (unsigned l = 0; l < lines; ++l) {
            appendContentLine(bytes, random);
            bytes += "\r\n";
        }
    }
    return bytes;
}

}  // namespace

fs::path benchLibrary(std::size_t entries) {
    std::string name = "library-";
    name += std::to_string(entries);
    name += ".txt";
    const fs::path path = workDir() / name;
    // Only the name, and so the entry count, decides reuse. After a change to the generator, files
    // already in the work folder are still returned until they are deleted.
    if (fs::is_regular_file(path)) return path;
    const std::string bytes = generateLibrary(entries);
    // Written under a private name and renamed, so a program running beside this one
    // never reads a half-written library.
    const fs::path temp =
        fs::path(path).concat(".").concat(std::to_string(::getpid())).concat(".tmp");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushing here brings a failed write to light before the rename, so a file known to be
        // incomplete never gets the final name.
        if (!out.flush()) throw std::runtime_error("cannot write " + temp.string());
    }
    // Both names lie in the same folder, so the rename replaces the target in one step. If two
    // programs generate at once, the later rename puts identical bytes in place.
    fs::rename(temp, path);
    // As a run finds its library: written more than a few seconds before, so that its times
    // alone show whether it changed (LibraryFile::kSettle).
    std::this_thread::sleep_for(quarnel::LibraryFile::kSettle + std::chrono::milliseconds(200));
    return path;
}

// The goal is only printed beside the ratio; missing it changes nothing here.
void printFigure(const std::string& name, double ratio, double goal) {
    std::printf("%s: %.2f x (goal <= %.2f x)\n", name.c_str(), ratio, goal);
    std::fflush(stdout);
}

namespace {

// Counts the line ends of [p, end): 32 bytes compared with LF at once (AVX2), the matches
// counted from the mask; the machine's widest plain pass.
__attribute__((target("avx2"))) std::size_t countLineEndsAvx2(const char* p, const char* end) {
    std::size_t count = 0;
    const __m256i lf = _mm256_set1_epi8('\n');
    // Whole blocks only, at any alignment, so no load reads past the end: 70 bytes make two blocks
    // and leave six for the byte loop. An empty file's null range skips both loops.
    for (; end - p >= 32; p += 32) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        // The mask holds one bit per byte of the block, set where that byte is LF, so its
        // population count is the number of line ends.
        count += static_cast<std::size_t>(__builtin_popcount(
            static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, lf)))));
    }
    for (; p != end; ++p) count += *p == '\n';
    return count;
}

}  // namespace

namespace {

// openFloor(), with the mapping let go only after `timed` is told the pass ended.
template <class Timed>
std::size_t openFloorThen(const fs::path& path, Timed&& timed) {
    // Must come before the counting call, whose instructions a CPU without AVX2 cannot execute.
    if (!__builtin_cpu_supports("avx2")) throw std::runtime_error("the open floor needs AVX2");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path.string());
    struct stat st {};
    ::fstat(fd, &st);
    const auto size = static_cast<std::size_t>(st.st_size);
    // Unlike MappedBytes, this does not ask for the pages up front, so the counting pass takes the
    // page faults and their cost falls within the timed part.
    void* map = size ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
    ::close(fd);
    if (map == MAP_FAILED) throw std::runtime_error("cannot map " + path.string());
    const char* p = static_cast<const char*>(map);
    const std::size_t lineEnds = countLineEndsAvx2(p, p + size);
    timed();
    if (map) ::munmap(map, size);
    return lineEnds;
}

}  // namespace

std::size_t openFloor(const fs::path& path) {
    return openFloorThen(path, [] {});
}

double openFloorSeconds(const fs::path& path) {
    // The clock starts before the open, so opening and mapping count as well as the pass.
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point end;
    benchmark::DoNotOptimize(openFloorThen(path, [&] { end = std::chrono::steady_clock::now(); }));
    return std::chrono::duration<double>(end - start).count();
}

double medianSeconds(const std::function<void()>& work, int repetitions) {
    std::vector<double> seconds;
    // Runs the work at least once, even for zero or negative repetitions.
    for (int i = 0; i < std::max(1, repetitions); ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return median(std::move(seconds));
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // An even count averages the middle two: {1, 2, 4, 9} gives 3.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double quantile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // The share must lie between 0 and 1. For {10, 20, 30, 40} and 0.25 the rank is 0.75, which
    // gives 10 + 0.75 * 10 = 17.5.
    const double rank = share * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(rank);
    // At a share of 1 the rank is already the last index; the clamp keeps the upper neighbour
    // inside the vector.
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (rank - static_cast<double>(below)) * (values[above] - values[below]);
}

}  // namespace quarnel::bench
