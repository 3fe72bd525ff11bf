// Code page codec throughput on two mixes: mostly-ASCII text (code with some Chinese comments
// and titles) and Chinese text (about 80 % of its bytes non-ASCII, as a library of Chinese
// titles is). Goal: decode and encode at 1 GB/s or faster on both.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "library/cp936.h"

namespace {

namespace cp936 = quarnel::cp936;

constexpr std::size_t kInputBytes = 32u << 20;  // past the caches
constexpr double kGoalBytesPerSecond = 1e9;

// Mostly ASCII: lines of code repeated.
std::string asciiMix() {
    const std::string lines[] = {
        "-\xB4\xF2\xBF\xAA\xCE\xC4\xBC\xFE\r\n",  // a title line: "-打开文件"
        "    If Dir(strPath) = \"\" Then\r\n",
        "        MsgBox \"\xCE\xC4\xBC\xFE\xB2\xBB\xB4\xE6\xD4\xDA\", vbCritical\r\n",
        "        Exit Function\r\n",
        "    End If\r\n",
        "    intFile = FreeFile  ' \xB4\xF2\xBF\xAA\xD2\xD4\xB6\xC1\r\n",
        "    Open strPath For Input As #intFile\r\n",
        "    Do While Not EOF(intFile)\r\n",
        "        Line Input #intFile, strLine\r\n",
        "        colLines.Add strLine\r\n",
        "    Loop\r\n",
        "    Close #intFile\r\n",
    };
    std::string s;
    s.reserve(kInputBytes + 256);
    while (s.size() < kInputBytes)
        for (const auto& line : lines) s += line;
    return s;
}

// Chinese: random runs of GB2312 characters and short ASCII words, lines of 10 to 40
// characters, seven in ten Chinese (so about 80 % of the bytes are non-ASCII). Not
// repeated, so that no branch predictor learns it.
std::string chineseMix() {
    std::uint64_t state = 936;
    const auto below = [&](unsigned n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<unsigned>((state >> 33) % n);
    };
    std::string s;
    s.reserve(kInputBytes + 256);
    while (s.size() < kInputBytes) {
        const unsigned chars = 10 + below(31);
        for (unsigned i = 0; i < chars;) {
            const bool chinese = below(10) < 7;
            const unsigned run = std::min(chars - i, 1 + below(4));
            for (unsigned k = 0; k < run; ++k) {
                if (chinese) {
                    s += static_cast<char>(0xB0 + below(0xD8 - 0xB0));
                    s += static_cast<char>(0xA1 + below(0xFF - 0xA1));
                } else {
                    s += static_cast<char>('a' + below(26));
                }
            }
            i += run;
        }
        s += "\r\n";
    }
    return s;
}

const std::string& input(int mix) {
    static const std::string ascii = asciiMix();
    static const std::string chinese = chineseMix();
    return mix == 0 ? ascii : chinese;
}

void BM_decode(benchmark::State& state) {
    const std::string& bytes = input(static_cast<int>(state.range(0)));
    std::u16string out;
    cp936::decodeAppend(bytes, out);  // touch the output once outside the timing
    for (auto _ : state) {
        out.clear();
        cp936::decodeAppend(bytes, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
// A fixed minimum time: a single iteration would mostly measure the first touch of the output.
BENCHMARK(BM_decode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_encode(benchmark::State& state) {
    const std::string& bytes = input(static_cast<int>(state.range(0)));
    const std::u16string text = cp936::decode(bytes);
    std::string out;
    if (cp936::encodeAppend(text, out, cp936::Escapes::Refuse) || out != bytes) {
        state.SkipWithError("the input does not survive decode + encode");
        return;
    }
    for (auto _ : state) {
        out.clear();
        benchmark::DoNotOptimize(cp936::encodeAppend(text, out, cp936::Escapes::Refuse));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_encode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// Keeps the seconds per iteration of each benchmark for the figure lines.
class Recorder : public benchmark::ConsoleReporter {
  public:
    // Plain text: colour codes would run into the figure lines printed after the table.
    Recorder() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
                m_seconds[run.run_name.function_name + "/" + run.run_name.args] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> m_seconds;
};

double nonAsciiShare(const std::string& bytes) {
    const auto high = std::count_if(bytes.begin(), bytes.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    return static_cast<double>(high) / static_cast<double>(bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    std::printf("info: non-ASCII bytes: %.0f %% (ASCII-heavy mix), %.0f %% (Chinese mix)\n",
                100 * nonAsciiShare(input(0)), 100 * nonAsciiShare(input(1)));
    const struct {
        const char* run;
        const char* figure;
        int mix;
    } figures[] = {{"BM_decode/0", "decode", 0},
                   {"BM_encode/0", "encode", 0},
                   {"BM_decode/1", "decode_cjk", 1},
                   {"BM_encode/1", "encode_cjk", 1}};
    for (const auto& f : figures) {
        const double goalSeconds = static_cast<double>(input(f.mix).size()) / kGoalBytesPerSecond;
        if (const auto found = recorder.m_seconds.find(f.run); found != recorder.m_seconds.end())
            std::printf("%s: %.2f x (goal <= 1.00 x)\n", f.figure, found->second / goalSeconds);
        else
            std::printf("%s: did not run\n", f.figure);
    }
    return 0;
}
