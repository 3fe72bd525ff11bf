// Code page codec throughput on a mostly-ASCII library (code with some Chinese comments and
// titles). Goal: decode and encode at 1 GB/s or faster.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "library/cp936.h"

namespace {

namespace cp936 = quarnel::cp936;

constexpr std::size_t kInputBytes = 32u << 20;  // repeated lines, past the caches
constexpr double kGoalBytesPerSecond = 1e9;

const std::string& input() {
    static const std::string bytes = [] {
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
    }();
    return bytes;
}

void BM_decode(benchmark::State& state) {
    const std::string& bytes = input();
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
BENCHMARK(BM_decode)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_encode(benchmark::State& state) {
    const std::u16string text = cp936::decode(input());
    std::string out;
    if (cp936::encodeAppend(text, out, cp936::Escapes::Refuse) || out != input()) {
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
BENCHMARK(BM_encode)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// Keeps the seconds per iteration of each benchmark for the figure lines.
class Recorder : public benchmark::ConsoleReporter {
  public:
    // Plain text: colour codes would run into the figure lines printed after the table.
    Recorder() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
                m_seconds[run.run_name.function_name] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> m_seconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    const double goalSeconds = static_cast<double>(input().size()) / kGoalBytesPerSecond;
    for (const auto& [name, figure] : {std::pair{"BM_decode", "decode"}, {"BM_encode", "encode"}})
        if (const auto found = recorder.m_seconds.find(name); found != recorder.m_seconds.end())
            std::printf("%s: %.2f x (goal <= 1.00 x)\n", figure, found->second / goalSeconds);
    return 0;
}
