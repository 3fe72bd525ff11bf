#include "library/compaction.h"

#include <algorithm>
#include <cstring>

#include "library/entry_table.h"
#include "library/line_masks.h"
#include "library/lines.h"

namespace quarnel {

namespace {

bool isTitleLine(const char* line, std::size_t size) {
    return size >= TitleMarker.size() &&
           std::memcmp(line, TitleMarker.data(), TitleMarker.size()) == 0;
}

// The blocks from `begin` to `end` of `data`, whose neighbouring bytes can all be read, in
// AVX2 where the processor has it.
std::size_t* scanInnerBlocks(const char* data, std::size_t begin, std::size_t end, std::size_t* out,
                             bool& faulty) {
#if defined(QUARNEL_AVX2_SCAN)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return scanBlocksAvx2(data, begin, end, out, faulty);
#endif
    return scanBlocks(begin, end, out, faulty, [data](std::size_t base) { return data + base; });
}

// The block at `base` from a copy: a CR LF before the start of the bytes, as if a line ended
// there, and zeros, which match nothing, after their end.
std::size_t* scanEdgeBlock(std::string_view bytes, std::size_t base, std::size_t* out,
                           bool& faulty) {
    char copy[kBlockBefore + 64 + kBlockAfter] = {'\r', '\n'};
    const std::size_t from = base == 0 ? 0 : base - kBlockBefore;
    const std::size_t to = std::min(bytes.size(), base + 64 + kBlockAfter);
    std::memcpy(copy + kBlockBefore + from - base, bytes.data() + from, to - from);
    return scanBlocks(base, base + 64, out, faulty,
                      [&copy](std::size_t) { return copy + kBlockBefore; });
}

}  // namespace

// One pass over 64-byte blocks with byte masks instead of a call per line (line_masks.h), in
// chunks: small enough with a hash that it reads them again from the cache, and checked for
// faults after each so that a file that is not compact stops early.
bool isCompact(std::string_view bytes, TitleStarts& titles, StreamHash* hash) {
    titles.clear();
    const std::size_t size = bytes.size();
    if (size == 0) return true;
    if (size < 2 || bytes[size - 2] != '\r' || bytes[size - 1] != '\n') return false;
    // Room for a title per 12 bytes (the shortest title line) and the scan's spare store,
    // written straight into: the elements are not initialised and untouched pages cost nothing.
    titles.resize(size / 12 + 2);
    std::size_t* const first = titles.data();
    std::size_t* out = first;
    bool faulty = false;
    // The blocks read in place: all but the first and those too near the end.
    const std::size_t blocksEnd = (size + 63) / 64 * 64;
    const std::size_t innerBegin = 64;
    const std::size_t innerEnd =
        std::max(innerBegin, size < 64 + kBlockAfter ? 0 : (size - kBlockAfter) / 64 * 64);
    const std::size_t chunk = hash ? 4096 : std::size_t{1} << 18;
    for (std::size_t begin = 0; begin < blocksEnd && !faulty; begin += chunk) {
        const std::size_t end = std::min(begin + chunk, blocksEnd);
        const std::size_t from = std::clamp(innerBegin, begin, end);
        const std::size_t to = std::clamp(innerEnd, from, end);
        for (std::size_t base = begin; base < from; base += 64)
            out = scanEdgeBlock(bytes, base, out, faulty);
        out = scanInnerBlocks(bytes.data(), from, to, out, faulty);
        for (std::size_t base = to; base < end; base += 64)
            out = scanEdgeBlock(bytes, base, out, faulty);
        if (hash) hash->update(bytes.substr(begin, end - begin));
    }
    if (faulty) {
        titles.clear();
        return false;
    }
    titles.resize(static_cast<std::size_t>(out - first));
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
