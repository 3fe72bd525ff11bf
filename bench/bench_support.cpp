#include "bench_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarnel::bench {

namespace fs = std::filesystem;

fs::path workDir() {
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
    unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }

  private:
    std::uint64_t m_state;
};

// `chars` characters in words, as titles and code are written: runs of ASCII (letters,
// digits, punctuation) and runs of Chinese (GB2312 level 1, two bytes each), about a third
// of the characters Chinese.
void appendText(std::string& out, Random& random, unsigned chars) {
    static constexpr char kAscii[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _=();.,\"'";
    unsigned i = 0;
    while (i < chars) {
        const bool chinese = random.below(3) == 0;
        const unsigned run =
            std::min(chars - i, chinese ? 1 + random.below(4) : 1 + random.below(8));
        for (unsigned k = 0; k < run; ++k) {
            if (chinese) {
                out += static_cast<char>(0xB0 + random.below(0xD8 - 0xB0));
                out += static_cast<char>(0xA1 + random.below(0xFF - 0xA1));
            } else {
                out += kAscii[random.below(sizeof kAscii - 1)];
            }
        }
        i += run;
    }
}

std::string generateLibrary(std::size_t entries) {
    Random random(20240601);
    std::string bytes;
    bytes.reserve(entries * 110);
    for (std::size_t e = 0; e < entries; ++e) {
        bytes += "----------";
        appendText(bytes, random, 10 + random.below(31));
        bytes += "\r\n";
        const unsigned lines = 1 + random.below(5);
        for (unsigned l = 0; l < lines; ++l) {
            bytes += "    ";  // indented code, never a title line nor empty
            appendText(bytes, random, 2 + random.below(17));
            bytes += "\r\n";
        }
    }
    return bytes;
}

}  // namespace

fs::path millionLibrary(std::size_t entries) {
    std::string name = "library-words-";
    name += std::to_string(entries);
    name += ".txt";
    const fs::path path = workDir() / name;
    if (fs::is_regular_file(path)) return path;
    const std::string bytes = generateLibrary(entries);
    // Written under a private name and renamed, so a program running beside this one
    // never reads a half-written library.
    const fs::path temp =
        fs::path(path).concat(".").concat(std::to_string(::getpid())).concat(".tmp");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) throw std::runtime_error("cannot write " + temp.string());
    }
    fs::rename(temp, path);
    return path;
}

void printFigure(const std::string& name, double ratio, double goal) {
    std::printf("%s: %.2f x (goal <= %.2f x)\n", name.c_str(), ratio, goal);
    std::fflush(stdout);
}

namespace {

// A "VmXXX:   1234 kB" field of /proc/self/status, in bytes.
std::size_t statusField(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return static_cast<std::size_t>(
                       std::strtoull(line.c_str() + prefix.size(), nullptr, 10)) *
                   1024;
    return 0;
}

}  // namespace

std::size_t peakMemoryOf(const std::function<void()>& work) {
    int fds[2];
    if (::pipe(fds) != 0) return 0;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return 0;
    }
    if (child == 0) {
        ::close(fds[0]);
        std::uint64_t grown = 0;
        {
            std::ofstream("/proc/self/clear_refs") << "5";  // resets VmHWM to the current RSS
            const std::size_t before = statusField("VmRSS");
            work();
            const std::size_t peak = statusField("VmHWM");
            grown = peak > before ? peak - before : 0;
        }
        [[maybe_unused]] const auto written = ::write(fds[1], &grown, sizeof grown);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::uint64_t grown = 0;
    const auto got = ::read(fds[0], &grown, sizeof grown);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return got == static_cast<ssize_t>(sizeof grown) ? static_cast<std::size_t>(grown) : 0;
}

double medianSeconds(const std::function<void()>& work, int repetitions) {
    std::vector<double> seconds;
    for (int i = 0; i < std::max(1, repetitions); ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    const std::size_t n = seconds.size();
    return n % 2 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
}

}  // namespace quarnel::bench
