// The search of titles and contents on the generated library of a million entries:
//   search_content_1M  the first search after the open for a word that is in the last entry
//                      only, vs one memmem() of the word's bytes over the library file in
//                      memory; the worse of an ASCII name and a Chinese phrase
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "bench_support.h"
#include "library/content_search.h"
#include "library/cp936.h"
#include "library/library_file.h"

namespace {

namespace fs = std::filesystem;
namespace qb = quarnel::bench;

constexpr std::size_t kEntries = 1000000;
constexpr int kRepetitions = 9;

// Words of the last entry only, as a user remembers them.
const std::u16string kWords[] = {u"parse_quarnel_header", u"解析库文件的最后一行"};

// The generated library with one more entry at its end, holding the words, opened as the
// program opens it.
fs::path libraryWithWords() {
    const fs::path path = qb::workDir() / "content-search.txt";
    fs::copy_file(qb::benchLibrary(kEntries), path, fs::copy_options::overwrite_existing);
    quarnel::LibraryFile file(path);
    std::u16string content = u"    int n = 0;\r\n    // ";
    for (const std::u16string& word : kWords) content += word + u" ";
    if (!file.appendEntry(u"最后一条", content)) throw std::runtime_error("cannot append");
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    try {
        const fs::path path = libraryWithWords();
        double worst = 0;
        for (const std::u16string& word : kWords) {
            quarnel::LibraryFile file(path);
            quarnel::EntryTable table;
            if (!file.openLibrary(table)) throw std::runtime_error("cannot open");
            const std::size_t last = static_cast<std::size_t>(table.entryCount()) - 1;
            std::size_t found = 0;
            const auto first = std::chrono::steady_clock::now();
            found = quarnel::findEntry(table, word);
            const double firstSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
            if (found != last) throw std::runtime_error("the search missed the last entry");
            const double search = qb::medianSeconds(
                [&] { benchmark::DoNotOptimize(found = quarnel::findEntry(table, word)); },
                kRepetitions);

            // The baseline: the file's bytes in memory, one memmem() over them.
            const std::string bytes = [&] {
                std::string all(fs::file_size(path), '\0');
                std::FILE* f = std::fopen(path.c_str(), "rb");
                if (!f || std::fread(all.data(), 1, all.size(), f) != all.size())
                    throw std::runtime_error("cannot read");
                std::fclose(f);
                return all;
            }();
            std::string needle;
            (void)quarnel::cp936::encodeAppend(word, needle, quarnel::cp936::Escapes::Restore);
            const void* hit = nullptr;
            const double memmem = qb::medianSeconds(
                [&] {
                    benchmark::DoNotOptimize(
                        hit = ::memmem(bytes.data(), bytes.size(), needle.data(), needle.size()));
                },
                kRepetitions);
            if (!hit) throw std::runtime_error("memmem missed the words");
            std::printf(
                "info: search of contents for a %s word (%zu bytes) over %zu MB: first %.1f ms, "
                "median %.1f ms; memmem %.1f ms\n",
                word[0] < 0x80 ? "ASCII" : "Chinese", needle.size(), bytes.size() >> 20,
                firstSeconds * 1e3, search * 1e3, memmem * 1e3);
            worst = std::max(worst, std::max(firstSeconds, search) / memmem);
        }
        qb::printFigure("search_content_1M", worst, 2.0);
        fs::remove(path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_content_search: %s\n", e.what());
        return 1;
    }
    return 0;
}
