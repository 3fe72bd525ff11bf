/*
 * Gathers a library's first few titles from the opening bytes of its file alone, without building
 * an entry table.
 */
#include "library/leading_titles.h"

#include <string_view>

#include "library/cp936.h"
#include "library/entry_table.h"
#include "library/native_file.h"

namespace quarnel {

std::vector<std::u16string> leadingTitles(const std::filesystem::path& path, std::size_t count,
                                          std::size_t limit) {
    std::string start;
    // The empty list returned here looks to the caller just like a start without title lines.
    if (native::readFileStart(path, limit, start)) return {};
    std::vector<std::u16string> titles;
    std::string_view rest = start;
    // Whole lines only: the last one may be cut by the limit.
    for (std::size_t end; titles.size() < count && (end = rest.find('\n')) != rest.npos;
         rest.remove_prefix(end + 1)) {
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A line of the marker alone still adds a title and counts toward `count`.
        if (line.starts_with(TitleMarker))
            titles.push_back(cp936::decode(line.substr(TitleMarker.size())));
    }
    return titles;
}

}  // namespace quarnel
