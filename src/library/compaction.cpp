#include "library/compaction.h"

#include <cstring>

#include "library/entry_table.h"
#include "library/lines.h"

namespace quarnel {

namespace {

bool isTitleLine(const char* line, std::size_t size) {
    return size >= TitleMarker.size() &&
           std::memcmp(line, TitleMarker.data(), TitleMarker.size()) == 0;
}

}  // namespace

bool isCompact(std::string_view bytes, TitleStarts& titles) {
    titles.clear();
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p != end) {
        const auto* cr = static_cast<const char*>(std::memchr(p, '\r', end - p));
        if (!cr || cr == p || cr + 1 == end || cr[1] != '\n') return false;
        if (isTitleLine(p, cr - p)) titles.push_back(static_cast<std::size_t>(p - bytes.data()));
        p = cr + 2;
    }
    return true;
}

Bytes compact(std::string_view bytes, TitleStarts& titles) {
    // Each kept line gains at most its CR LF over what it had: a lone CR gains one byte,
    // the unterminated last line two.
    std::size_t lineEnds = 0;
    forEachLine(bytes, [&](std::string_view) { ++lineEnds; });
    Bytes out;
    out.data = std::make_unique_for_overwrite<char[]>(bytes.size() + lineEnds + 2);
    titles.clear();
    char* dst = out.data.get();
    forEachLine(bytes, [&](std::string_view line) {
        if (line.empty()) return;
        if (isTitleLine(line.data(), line.size()))
            titles.push_back(static_cast<std::size_t>(dst - out.data.get()));
        std::memcpy(dst, line.data(), line.size());
        dst += line.size();
        *dst++ = '\r';
        *dst++ = '\n';
    });
    out.size = static_cast<std::size_t>(dst - out.data.get());
    return out;
}

}  // namespace quarnel
