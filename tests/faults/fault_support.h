#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "temp_folder.h"

// A generated library whose compacted form and rewrite are known without the engine, for
// the fault and bad-input tests.
namespace faults {

using quarnel::test::readBytes;
using quarnel::test::TempFolder;
using quarnel::test::writeBytes;

// A library of `entries` entries with Chinese titles and contents, in three forms: as a
// user's file would be (empty lines, lone CRs, no final line end), compacted, and as a
// rewrite writes it with every `deleteEvery`-th entry deleted.
struct GeneratedLibrary {
    std::string untidy;
    std::string compacted;
    std::string rewritten;
    std::vector<std::string> titles;  // CP936 bytes, after the ten hyphens
};

inline GeneratedLibrary generateLibrary(std::size_t entries, std::size_t deleteEvery) {
    // 快速排序 and 代码 in CP936; an ASCII line long enough to make the file several MB.
    static constexpr std::string_view kTitle = "\xbf\xec\xcb\xd9\xc5\xc5\xd0\xf2";
    static constexpr std::string_view kWord = "\xb4\xfa\xc2\xeb";
    GeneratedLibrary lib;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::string title = std::string(kTitle) + std::to_string(i);
        lib.titles.push_back(title);
        const std::vector<std::string> lines = {
            "void sort" + std::to_string(i) + "(int* a, int n) { // " + std::string(kWord),
            "    for (int i = 0; i < n; ++i) a[i] = " + std::string(40, 'x') + ";", "}"};
        const bool deleted = deleteEvery != 0 && i % deleteEvery == 0;
        lib.untidy += "\r\n----------" + title + (i % 7 == 3 ? "\r" : "\r\n");
        lib.compacted += "----------" + title + "\r\n";
        lib.rewritten += deleted ? "\r\n" : "----------" + title + "\r\n\r\n";
        for (const std::string& line : lines) {
            lib.untidy += line + (i % 5 == 1 ? "\r\r\n" : "\r\n");
            lib.compacted += line + "\r\n";
            if (!deleted) lib.rewritten += line + "\r\n";
        }
    }
    lib.untidy.resize(lib.untidy.size() - 2);  // the last line without its end
    return lib;
}

}  // namespace faults
