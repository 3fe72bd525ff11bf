// The main window on the million-entry library, each figure against the engine (or a plain
// loop) measured in the same run:
//   startup_to_paint  name accepted -> first paint of the list, vs the engine's open alone
//   search_last       a search whose only match is the last title, vs std::u16string::find
//   startup_memory    peak memory of the start-up, vs the engine's open alone
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <QApplication>
#include <QListView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/module1.h"
#include "bench_support.h"
#include "library/library_file.h"
#include "platform/services.h"
#include "ui/main/font_substitutes.h"
#include "ui/main/form1.h"
#include "ui/main/qt_text.h"
#include "ui/main/search_box.h"

namespace {

namespace fs = std::filesystem;

// The start-up dialog answers with the library's name; nothing else is asked.
class AnsweringDialogs : public platform::Dialogs {
  public:
    QString name;
    QString inputText(const QString&, const QString&, const QString&) override { return name; }
    platform::Button message(const QString& text, const QString&, platform::Buttons) override {
        std::fprintf(stderr, "unexpected message: %s\n", text.toLocal8Bit().constData());
        return platform::Button::Ok;
    }
};

class FolderSystem : public platform::System {
  public:
    fs::path folder;
    fs::path programFolder() override { return folder; }
    bool startProgram(const fs::path&, QString*) override { return false; }
    void endRun() override {}
};

AnsweringDialogs g_dialogs;
FolderSystem g_system;
fs::path g_library;

// Notes the first paint of a widget; the paint has finished once processEvents() returns.
class PaintWatcher : public QObject {
  public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

void useLibrary(const fs::path& library) {
    g_system.folder = library.parent_path();
    g_dialogs.name = QString::fromStdU16String(library.stem().u16string());
}

void engineOpen() {
    quarnel::EntryTable table;
    quarnel::LibraryFile file(g_library);
    if (!file.compactLibrary() || !file.loadEntries(table)) std::abort();
    benchmark::DoNotOptimize(table.entryCount());
}

// From the accepted name to the first paint of the window's list.
void startupToPaint() {
    Form1& form = Form1::instance();
    if (!form.libraryOpen()) std::abort();
    PaintWatcher watcher;
    form.List1->viewport()->installEventFilter(&watcher);
    form.show();
    while (!watcher.painted) QCoreApplication::processEvents();
    form.List1->viewport()->removeEventFilter(&watcher);
}

void BM_engineOpen(benchmark::State& state) {
    for (auto _ : state) engineOpen();
}
BENCHMARK(BM_engineOpen)->Unit(benchmark::kMillisecond);

void BM_startupToPaint(benchmark::State& state) {
    for (auto _ : state) {
        startupToPaint();
        state.PauseTiming();
        Form1::destroyInstance();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_startupToPaint)->Unit(benchmark::kMillisecond);

struct SearchSetup {
    std::vector<std::u16string> titles;  // the baseline's own copy
    std::u16string last;
};

const SearchSetup& searchSetup() {
    static const SearchSetup setup = [] {
        SearchSetup s;
        startupToPaint();  // searched in the shown window, as the user does
        Form1& form = Form1::instance();
        const quarnel::EntryTable& table = form.entryTable();
        for (std::size_t i = 0; i < table.slotCount(); ++i)
            s.titles.emplace_back(table.titles()[i]);
        s.last = std::u16string(table.titles()[static_cast<std::size_t>(table.entryCount() - 1)]);
        return s;
    }();
    return setup;
}

std::size_t plainFind(const SearchSetup& s) {
    for (std::size_t i = 0; i < s.titles.size(); ++i)
        if (!s.titles[i].empty() && s.titles[i].find(s.last) != std::u16string::npos) return i;
    return s.titles.size();
}

// Seconds of one search that moves the selection from the first row to the last title.
double searchLastOnce() {
    Form1& form = Form1::instance();
    form.selectRow(0);  // untimed
    QCoreApplication::processEvents();
    const auto start = std::chrono::steady_clock::now();
    form.searchTitles();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

double median(std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

double medianOf(double (*run)(), int repetitions) {
    std::vector<double> seconds;
    for (int i = 0; i < repetitions; ++i) seconds.push_back(run());
    return median(std::move(seconds));
}

void prepareSearch() {
    const SearchSetup& s = searchSetup();
    Form1& form = Form1::instance();
    form.Text2->setPlainText(toQString(s.last));
    if (plainFind(s) + 2 != s.titles.size()) std::abort();  // the last entry, then the spare
}

void BM_plainFind(benchmark::State& state) {
    const SearchSetup& s = searchSetup();
    for (auto _ : state) benchmark::DoNotOptimize(plainFind(s));
}
BENCHMARK(BM_plainFind)->Unit(benchmark::kMillisecond);

void BM_searchLast(benchmark::State& state) {
    prepareSearch();
    for (auto _ : state) state.SetIterationTime(searchLastOnce());
    if (Form1::instance().List1->currentIndex().row() !=
        Form1::instance().entryTable().entryCount() - 1)
        state.SkipWithError("the search did not select the last title");
}
BENCHMARK(BM_searchLast)->UseManualTime()->Unit(benchmark::kMillisecond);

// Peak memory is measured in a fresh copy of this program (a forked Qt process would wait
// forever on the painter's worker threads, which do not survive a fork).
constexpr char kMemoryOption[] = "--peak-memory-of=";

std::size_t statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stoul(line.substr(std::strlen(field) + 1));
    return 0;
}

// Bytes by which the peak resident memory grows while `work` runs in this process.
std::size_t peakGrowth(void (*work)()) {
    std::ofstream("/proc/self/clear_refs") << "5";  // resets VmHWM to the current RSS
    const std::size_t before = statusKilobytes("VmRSS");
    work();
    const std::size_t peak = statusKilobytes("VmHWM");
    return peak > before ? (peak - before) * 1024 : 0;
}

std::size_t peakMemoryInFreshCopy(const char* what) {
    const std::string command =
        std::string("/proc/") + std::to_string(::getpid()) + "/exe " + kMemoryOption + what;
    FILE* child = ::popen(command.c_str(), "r");
    if (!child) return 0;
    unsigned long long bytes = 0;
    if (std::fscanf(child, "%llu", &bytes) != 1) bytes = 0;
    return ::pclose(child) == 0 ? static_cast<std::size_t>(bytes) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    installChineseFontSubstitutes();
    platform::install(&g_dialogs, &g_system);

    // Warm up the toolkit (styles, fonts) on a small library: a fixed cost of any window,
    // not of the million entries.
    const fs::path small = quarnel::bench::millionLibrary(100);
    useLibrary(small);
    startupToPaint();
    Form1::destroyInstance();

    g_library = quarnel::bench::millionLibrary();
    useLibrary(g_library);
    engineOpen();  // the file in the page cache for both sides

    if (argc == 2 && std::strncmp(argv[1], kMemoryOption, std::strlen(kMemoryOption)) == 0) {
        const bool window = std::strcmp(argv[1] + std::strlen(kMemoryOption), "window") == 0;
        std::printf("%zu\n", peakGrowth(window ? startupToPaint : engineOpen));
        Form1::destroyInstance();
        platform::install(nullptr, nullptr);
        return 0;
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Form1::destroyInstance();

    // Taken in turns, so that whatever else the machine does weighs on both sides alike.
    std::vector<double> opens;
    std::vector<double> startups;
    for (int i = 0; i < 7; ++i) {
        opens.push_back(quarnel::bench::medianSeconds(engineOpen, 1));
        startups.push_back(quarnel::bench::medianSeconds(
            [] {
                startupToPaint();
                Form1::destroyInstance();  // inside the timing: the same for every run, small
            },
            1));
    }
    const double open = median(opens);
    const double startup = median(startups);
    const std::size_t openMemory = peakMemoryInFreshCopy("engine");
    const std::size_t startupMemory = peakMemoryInFreshCopy("window");

    prepareSearch();
    const SearchSetup& s = searchSetup();
    const double find =
        quarnel::bench::medianSeconds([&] { benchmark::DoNotOptimize(plainFind(s)); }, 9);
    const double search = medianOf(searchLastOnce, 9);
    Form1::destroyInstance();

    std::printf(
        "engine open %.3f s, start-up to paint %.3f s; find %.2f ms, search %.2f ms; "
        "memory %.1f MB vs %.1f MB\n",
        open, startup, find * 1e3, search * 1e3, openMemory / 1e6, startupMemory / 1e6);
    quarnel::bench::printFigure("startup_to_paint", startup / open, 1.5);
    quarnel::bench::printFigure("search_last", search / find, 2.0);
    if (openMemory > 0 && startupMemory > 0)
        quarnel::bench::printFigure("startup_memory",
                                    static_cast<double>(startupMemory) / openMemory, 1.1);
    platform::install(nullptr, nullptr);
    return 0;
}
