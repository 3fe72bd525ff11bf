#include "library/leading_titles.h"

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>

#include "library/compaction.h"
#include "library/entry_table_storage.h"
#include "library/native_file.h"

namespace quarnel {

// The file's start read as the open reads the whole file: compacted, then parsed into a table,
// so that the title rule has one parser.
std::vector<std::u16string> leadingTitles(const std::filesystem::path& path, std::size_t count,
                                          std::size_t limit) {
    std::string start;
    if (native::readFileStart(path, limit, start)) return {};
    std::string_view lines = start;
    // Whole lines only: where the limit stopped the read, the last line may be cut.
    if (start.size() >= limit) lines = lines.substr(0, lines.rfind('\r') + 1);
    try {
        TitleStarts starts;
        auto bytes = std::make_shared<Bytes>(compact(lines, starts));
        EntryTable table;
        EntryTableAccess::load(table, std::move(bytes),
                               std::make_shared<const TitleStarts>(std::move(starts)));
        std::vector<std::u16string> titles;
        const auto shown = std::min(count, static_cast<std::size_t>(table.entryCount()));
        for (std::size_t i = 0; i < shown; ++i) titles.push_back(table.titles()[i]);
        return titles;
    } catch (const std::exception&) {
        return {};  // nothing depends on them
    }
}

}  // namespace quarnel
