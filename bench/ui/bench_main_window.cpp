// The main window in this process (offscreen), each figure against a plain baseline measured
// in the same run:
//   search_last  a search whose only match is the last title of the million-entry library,
//                vs one std::u16string::find over all titles held in one buffer
//   click_10k,   a click on the first title -> its content painted, on 10,000 and on a
//   click_1M     million entries, vs the same click on a library of 100 entries (the
//                libraries share their first entries, so the content is the same)
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "library/library_file.h"
#include "platform/services.h"
#include "ui/common/content_view.h"
#include "ui/common/font_substitutes.h"
#include "ui/common/search_box.h"
#include "ui/common/u16string_qstring.h"
#include "ui/main/form1.h"

namespace {

namespace fs = std::filesystem;
namespace qb = quarnel::bench;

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

// Notes the paints of a widget; a paint has finished once processEvents() returns.
class PaintWatcher : public QObject {
  public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

void waitForPaint(QWidget* widget, const std::function<void()>& cause) {
    PaintWatcher watcher;
    widget->installEventFilter(&watcher);
    cause();
    while (!watcher.painted) QCoreApplication::processEvents();
    widget->removeEventFilter(&watcher);
}

// A fresh main window on `library`, shown and painted.
Form1& openWindow(const fs::path& library) {
    Form1::destroyInstance();
    g_system.folder = library.parent_path();
    g_dialogs.name = QString::fromStdU16String(library.stem().u16string());
    Form1& form = Form1::instance();
    if (!form.libraryOpen()) std::abort();
    waitForPaint(form.List1->viewport(), [&] { form.show(); });
    // A user's first click comes a while after the first paint, when whatever the start-up
    // left for later is done.
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 500) QCoreApplication::processEvents();
    return form;
}

double median(std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

template <class Work>
double secondsOf(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds from selecting the first row (coming from the second) to the content view's paint,
// added to `seconds`.
void clickSeconds(const fs::path& library, int repetitions, std::vector<double>& seconds) {
    Form1& form = openWindow(library);
    for (int i = 0; i < repetitions; ++i) {
        waitForPaint(form.Text1->viewport(), [&] { form.selectRow(1); });  // untimed
        seconds.push_back(
            secondsOf([&] { waitForPaint(form.Text1->viewport(), [&] { form.selectRow(0); }); }));
    }
}

struct SearchFigures {
    double search = 0;
    double find = 0;
    double first = 0;  // the first search also gathers the titles it searches
};

SearchFigures searchLast(const fs::path& library, int repetitions) {
    Form1& form = openWindow(library);
    const quarnel::EntryTable& table = form.entryTable();
    const auto last = static_cast<std::size_t>(table.entryCount() - 1);
    const std::u16string needle(table.titles()[last]);
    // The baseline's titles, one after another in one buffer, CR between them (a title never
    // holds a CR, so no match spans two titles).
    std::u16string all;
    std::size_t lastStart = 0;
    for (std::size_t i = 0; i < table.slotCount(); ++i) {
        if (i == last) lastStart = all.size();
        all += table.titles()[i];
        all += u'\r';
    }
    if (all.find(needle) != lastStart) std::abort();  // the only match is the last title
    form.Text2->setPlainText(toQString(needle));

    std::vector<double> searches;
    std::vector<double> finds;
    for (int i = 0; i < repetitions; ++i) {  // in turns, so that both sides share the noise
        form.selectRow(0);                   // untimed
        QCoreApplication::processEvents();
        searches.push_back(secondsOf([&] { form.searchTitles(); }));
        if (form.List1->currentIndex().row() != static_cast<int>(last)) std::abort();
        finds.push_back(secondsOf([&] { benchmark::DoNotOptimize(all.find(needle)); }));
    }
    const double first = searches.front();
    return {median(std::move(searches)), median(std::move(finds)), first};
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    installProgramFonts();
    platform::install(&g_dialogs, &g_system);

    const fs::path small = qb::benchLibrary(100);
    const fs::path medium = qb::benchLibrary(10'000);
    const fs::path large = qb::benchLibrary(1'000'000);
    openWindow(small);  // the toolkit's styles and fonts warmed up, a fixed cost of any window

    const SearchFigures search = searchLast(large, 9);
    // In rounds over the three sizes, so that all share what else the machine does. The
    // machine's speed drifts from one round to the next by more than the figures' margin:
    // each figure is the median of the rounds' ratios, each of the medians of one round.
    std::vector<double> clicks100, clicks10k, clicks1M, ratios10k, ratios1M;
    for (int round = 0; round < 7; ++round) {
        std::vector<double> here100, here10k, here1M;
        clickSeconds(small, 7, here100);
        clickSeconds(medium, 7, here10k);
        clickSeconds(large, 7, here1M);
        ratios10k.push_back(median(here10k) / median(here100));
        ratios1M.push_back(median(here1M) / median(here100));
        clicks100.insert(clicks100.end(), here100.begin(), here100.end());
        clicks10k.insert(clicks10k.end(), here10k.begin(), here10k.end());
        clicks1M.insert(clicks1M.end(), here1M.begin(), here1M.end());
    }
    const double click100 = median(clicks100);
    const double click10k = median(clicks10k);
    const double click1M = median(clicks1M);
    Form1::destroyInstance();

    std::printf(
        "info: search %.2f ms (the first %.2f ms), find %.2f ms; click 100: %.2f ms, 10k: %.2f "
        "ms, 1M: %.2f ms\n",
        search.search * 1e3, search.first * 1e3, search.find * 1e3, click100 * 1e3, click10k * 1e3,
        click1M * 1e3);
    qb::printFigure("search_last", search.search / search.find, 1.2);
    qb::printFigure("click_10k", median(ratios10k), 1.2);
    qb::printFigure("click_1M", median(ratios1M), 1.2);
    platform::install(nullptr, nullptr);
    return 0;
}
