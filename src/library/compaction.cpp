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

// The whole blocks from `begin` to `end`, in AVX2 where the processor has it.
long scanWholeBlocks(const char* data, std::size_t size, std::size_t begin, std::size_t end,
                     ScanCarry& carry, std::size_t* titles) {
#if defined(QUARNEL_AVX2_SCAN)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return scanBlocksAvx2(data, size, begin, end, carry, titles);
#endif
    return scanBlocks(data, size, begin, end, carry, titles,
                      [data](std::size_t base) { return data + base; });
}

}  // namespace

// One pass over 64-byte blocks with masks of CR, LF and hyphens instead of a call per line
// (line_masks.h), in chunks small enough that the hash reads them again from the cache.
bool isCompact(std::string_view bytes, TitleStarts& titles, StreamHash* hash) {
    titles.clear();
    const std::size_t size = bytes.size();
    if (size == 0) return true;
    if (size < 2 || bytes[size - 2] != '\r' || bytes[size - 1] != '\n') return false;
    const char* const data = bytes.data();
    constexpr std::size_t kChunk = 4096;
    std::size_t found[kChunk / 12 + 8];  // a title line has at least 12 bytes
    const std::size_t whole = size - size % 64;
    ScanCarry carry;
    titles.reserve(size / 12 + 1);  // address space only: untouched pages cost no memory
    const auto note = [&](long count) {
        if (count < 0) return false;
        titles.insert(titles.end(), found, found + count);
        return true;
    };
    for (std::size_t begin = 0; begin < size; begin += kChunk) {
        const std::size_t end = std::min(begin + kChunk, size);
        const std::size_t blocksEnd = std::min(end, whole);
        if (!note(scanWholeBlocks(data, size, begin, blocksEnd, carry, found))) return false;
        if (blocksEnd < end) {  // the last block, padded with bytes that match nothing
            char tail[64] = {};
            std::memcpy(tail, data + blocksEnd, end - blocksEnd);
            if (!note(scanBlocks(data, size, blocksEnd, blocksEnd + 64, carry, found,
                                 [&tail](std::size_t) { return tail; })))
                return false;
        }
        if (hash) hash->update(bytes.substr(begin, end - begin));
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
