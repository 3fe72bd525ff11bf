// Whole-process figures of the real program, started as a user starts it, on libraries of
// 32,768 (as many entries as the original list could hold), 100,000, 1,000,000 and 3,000,000
// entries, each both settled (written seconds before, so its times alone show it unchanged)
// and just written (so the program must take its bytes for what they hold); a figure takes
// the slower of the two:
//   launch_32k            start -> the filled list's first paint, vs the minimal Qt program
//                         that shows the same (the same name dialog, then the window's visible
//                         controls and a QListView of the titles, handed where they lie:
//                         qt_list_floor.cpp) plus the open floor; the ratio to the Qt program
//                         below is shown too
//   launch_1M, launch_3M  the same, vs a minimal Qt program with the same name dialog and an
//                         empty window, plus the open floor (one thread maps the file and makes
//                         one pass finding its line ends)
//   launch_1M_1core       launch_1M with the program, the Qt program and the open floor all
//                         held to one core of the process's own
//   rss_1M, rss_3M        peak resident memory above that Qt program's, vs the file's size
//                         (pages of a mapped file count)
// QUARNEL_LAUNCH_ONLY=32k (or 100k, 1M, 3M, 1core; comma-separated) runs only those sizes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench_files.h"
#include "bench_support.h"
#include "launch_run.h"
#include "library/title_rule.h"

namespace {

namespace fs = std::filesystem;
namespace qb = quarnel::bench;

struct Medians {
    double settled = 0;
    double fresh = 0;
    double qtFloor = 0;
    double qtListFloor = 0;  // where one was run
    double openFloor = 0;
    double settledPeak = 0;
    double freshPeak = 0;
    double qtPeak = 0;
    double slower() const { return std::max(settled, fresh); }
    double higherPeak() const { return std::max(settledPeak, freshPeak); }
};

// The library copied once under another name; touched before each launch on it.
fs::path freshCopy(const fs::path& library) {
    const fs::path fresh = qb::workDir() / ("fresh-" + library.filename().string());
    if (!fs::is_regular_file(fresh) || fs::file_size(fresh) != fs::file_size(library))
        qb::copySynced(library, fresh);
    return fresh;
}

// Where each title of `library` lies, for the list floor: NAME.rows beside it, each title's
// offset and length after its marker as two 32-bit numbers.
void writeTitleRows(const fs::path& library) {
    const qb::MappedBytes mapped(library);
    const std::string_view bytes = mapped.view();
    const std::string_view marker = quarnel::TitleMarker;
    std::string rows;
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        if (line.starts_with(marker)) {
            line.remove_prefix(marker.size());
            if (line.ends_with('\r')) line.remove_suffix(1);
            const std::uint32_t row[] = {static_cast<std::uint32_t>(start + marker.size()),
                                         static_cast<std::uint32_t>(line.size())};
            rows.append(reinterpret_cast<const char*>(row), sizeof row);
        }
        start = end + 1;
    }
    qb::writeSynced(fs::path(library).replace_extension(".rows"), rows);
}

// The programs and the open floor in turns, so that all share what else the machine does;
// medians, since the minimal Qt program alone moves by half from one launch to the next. The
// list floor only where one is given.
Medians measure(const fs::path& program, const fs::path& floorProgram, const fs::path& library,
                int repetitions, const fs::path& listFloorProgram = {}) {
    const fs::path fresh = freshCopy(library);
    const std::string name = library.stem().string();
    const std::string freshName = fresh.stem().string();
    qb::launch(program, name);  // the files and both programs in the page cache
    qb::launch(program, freshName);
    qb::launch(floorProgram, name);
    if (!listFloorProgram.empty()) qb::launch(listFloorProgram, name);
    std::vector<double> settled, justWritten, qtFloor, qtListFloor, openFloor, settledPeak,
        freshPeak, qtPeak;
    for (int i = 0; i < repetitions; ++i) {
        qb::touch(fresh);
        const qb::Launch f = qb::launch(program, freshName);
        const qb::Launch r = qb::launch(program, name);
        const qb::Launch q = qb::launch(floorProgram, name);
        justWritten.push_back(f.seconds);
        freshPeak.push_back(f.peakBytes);
        settled.push_back(r.seconds);
        settledPeak.push_back(r.peakBytes);
        qtFloor.push_back(q.seconds);
        qtPeak.push_back(q.peakBytes);
        openFloor.push_back(qb::openFloorSeconds(library));
        if (!listFloorProgram.empty())
            qtListFloor.push_back(qb::launch(listFloorProgram, name).seconds);
    }
    return {qb::median(settled),   qb::median(justWritten),
            qb::median(qtFloor),   qtListFloor.empty() ? 0 : qb::median(qtListFloor),
            qb::median(openFloor), qb::median(settledPeak),
            qb::median(freshPeak), qb::median(qtPeak)};
}

void printInfo(const char* what, std::size_t entries, const fs::path& library, const Medians& m) {
    std::printf(
        "info: launch%s %zu entries (%.0f MB): %.1f ms, just written %.1f ms; Qt floor %.1f ms + "
        "open floor %.1f ms; peak RSS %.0f MB, just written %.0f MB, Qt floor %.0f MB\n",
        what, entries, static_cast<double>(fs::file_size(library)) / 1e6, m.settled * 1e3,
        m.fresh * 1e3, m.qtFloor * 1e3, m.openFloor * 1e3, m.settledPeak / 1e6, m.freshPeak / 1e6,
        m.qtPeak / 1e6);
}

// Whether the size named `size` is to run: all of them unless QUARNEL_LAUNCH_ONLY names some.
bool wanted(const std::string& size) {
    const char* only = std::getenv("QUARNEL_LAUNCH_ONLY");
    if (only == nullptr || *only == '\0') return true;
    const std::string list = std::string(",") + only + ",";
    return list.find("," + size + ",") != std::string::npos;
}

std::string sizeName(std::size_t entries) {
    switch (entries) {
        case 32'768u:
            return "32k";
        case 100'000u:
            return "100k";
        case 1'000'000u:
            return "1M";
        default:
            return "3M";
    }
}

}  // namespace

int main() {
    try {
        const fs::path program = qb::besideLibraries(QUARNEL_PROGRAM);
        const fs::path floorProgram = qb::besideLibraries(QUARNEL_QT_FLOOR);
        const fs::path listFloorProgram = qb::besideLibraries(QUARNEL_QT_LIST_FLOOR);
        for (const std::size_t entries : {32'768u, 100'000u, 1'000'000u, 3'000'000u}) {
            if (!wanted(sizeName(entries))) continue;
            const fs::path library = qb::benchLibrary(entries);
            const bool small = entries == 32'768u;
            if (small) writeTitleRows(library);
            // The machine's noise is large next to a launch; at 32,768 entries the figure's
            // margin is a millisecond or two, so it takes more turns.
            const int repetitions = small ? 61 : 25;
            const Medians m = measure(program, floorProgram, library, repetitions,
                                      small ? listFloorProgram : fs::path());
            printInfo("", entries, library, m);
            const double fileBytes = static_cast<double>(fs::file_size(library));
            if (small) {
                std::printf(
                    "info: launch 32768 entries: the Qt program with the window's controls and "
                    "list %.1f ms + open floor %.1f ms; %.2f x the Qt program with an empty "
                    "window\n",
                    m.qtListFloor * 1e3, m.openFloor * 1e3, m.slower() / m.qtFloor);
                qb::printFigure("launch_32k", m.slower() / (m.qtListFloor + m.openFloor), 1.10);
            } else if (entries != 100'000u) {  // 100k is shown for the growth
                const std::string size = entries == 1'000'000u ? "1M" : "3M";
                qb::printFigure("launch_" + size, m.slower() / (m.qtFloor + m.openFloor), 1.5);
                qb::printFigure("rss_" + size, (m.higherPeak() - m.qtPeak) / fileBytes, 1.2);
            }
        }
        if (wanted("1core")) {
            const std::vector<int> cores = qb::allowedCores();
            const int core = cores.front();
            const qb::PinnedTo one({core});
            const fs::path library = qb::benchLibrary(1'000'000);
            const Medians m = measure(program, floorProgram, library, 25);
            printInfo((" on core " + std::to_string(core)).c_str(), 1'000'000, library, m);
            qb::printFigure("launch_1M_1core", m.slower() / (m.qtFloor + m.openFloor), 1.5);
        }
        fs::remove(program);
        fs::remove(floorProgram);
        fs::remove(listFloorProgram);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_launch: %s\n", e.what());
        return 1;
    }
}
