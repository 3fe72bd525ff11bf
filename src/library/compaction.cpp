#include "library/compaction.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>

#include "library/kernels.h"
#include "library/line_masks.h"
#include "library/spare_cores.h"

namespace quarnel {

namespace {

// The blocks from `begin` to `end` of `data`, whose neighbouring bytes can all be read; with
// `hash`, which has taken the bytes up to `begin`, hashed in the same pass.
std::uint32_t* scanInnerBlocks(const char* data, std::size_t begin, std::size_t end,
                               std::uint32_t* out, bool& faulty, StreamHash* hash) {
    const std::size_t blocks = (end - begin) / 64;
    if (hash &&
        hash->updateMixedBy(end - begin, [&](std::uint64_t(&lanes)[4], std::uint64_t index) {
            out = kernels().scanMixBlocks(data + begin, blocks, begin, out, faulty, lanes, index);
        }))
        return out;
    out = kernels().scanBlocks(data + begin, blocks, begin, out, faulty);
    if (hash) hash->update(std::string_view(data + begin, end - begin));
    return out;
}

// The block at `base` from a copy: a CR LF before the start of the bytes, as if a line ended
// there, and zeros, which match nothing, after their end.
std::uint32_t* scanEdgeBlock(std::string_view bytes, std::size_t base, std::uint32_t* out,
                             bool& faulty) {
    char copy[kBlockBefore + 64 + kBlockAfter] = {'\r', '\n'};
    const std::size_t from = base == 0 ? 0 : base - kBlockBefore;
    const std::size_t to = std::min(bytes.size(), base + 64 + kBlockAfter);
    std::memcpy(copy + kBlockBefore + from - base, bytes.data() + from, to - from);
    return kernels().scanBlocks(copy + kBlockBefore, 1, base, out, faulty);
}

// The blocks of `data` from `begin` to `end`, each readable 128 bytes on.
void compactInnerBlocks(const char* data, std::size_t begin, std::size_t end, const char* outBegin,
                        CompactCursor& cursor) {
    kernels().compactBlocks(data + begin, (end - begin) / 64, outBegin, cursor);
}

// Where the blocks of a scan lie: the first and those too near the end are scanned from a
// copy (scanEdgeBlock), the others in place.
struct BlockLayout {
    std::size_t blocksEnd;
    std::size_t innerBegin;
    std::size_t innerEnd;
};

BlockLayout blockLayout(std::size_t size) {
    const std::size_t innerBegin = 64;
    return {(size + 63) / 64 * 64, innerBegin,
            std::max(innerBegin, size < 64 + kBlockAfter ? 0 : (size - kBlockAfter) / 64 * 64)};
}

// The scan of the aligned chunks from `begin` up to `end` (the blocks carry no state from one
// to the next), storing title starts from `out` on; stops early at a fault. With `hash`, which
// has taken the bytes up to `begin`, each chunk is hashed as it is scanned.
// `each(from, to, chunkBegin, chunkEnd)` hears of the starts stored in every chunk.
template <class Each>
TitleStarts::Low* scanChunks(std::string_view bytes, const BlockLayout& layout, std::size_t begin,
                             std::size_t end, std::size_t chunk, TitleStarts::Low* out,
                             bool& faulty, StreamHash* hash, Each&& each) {
    const auto hashEdge = [&](std::size_t from, std::size_t to) {
        if (hash && from < to) hash->update(bytes.substr(from, to - from));
    };
    for (std::size_t at = begin; at < end && !faulty; at += chunk) {
        const std::size_t chunkEnd = std::min(at + chunk, end);
        const std::size_t from = std::clamp(layout.innerBegin, at, chunkEnd);
        const std::size_t to = std::clamp(layout.innerEnd, from, chunkEnd);
        TitleStarts::Low* const noted = out;
        for (std::size_t base = at; base < from; base += 64)
            out = scanEdgeBlock(bytes, base, out, faulty);
        hashEdge(at, from);
        out = scanInnerBlocks(bytes.data(), from, to, out, faulty, hash);
        for (std::size_t base = to; base < chunkEnd; base += 64)
            out = scanEdgeBlock(bytes, base, out, faulty);
        hashEdge(to, chunkEnd);
        each(noted, out, at, chunkEnd);
    }
    return out;
}

constexpr std::size_t kScanChunk = std::size_t{1} << 18;
// With a hash, chunks small enough that the hash reads them again from the nearest cache.
constexpr std::size_t kHashedScanChunk = 4096;
constexpr unsigned kMostCores = spare_cores::kMostParts;

void noteNothing(const TitleStarts::Low*, const TitleStarts::Low*, std::size_t, std::size_t) {}

// How many cores scan a file of `size` bytes.
unsigned scanCores(std::size_t size) {
    if (size >= (std::uint64_t{1} << 32)) return 1;  // the runs of starts hold no 4 GiB boundary
    return spare_cores::partsFor(size);
}

// The scan of a large file in `parts` parts at once, each writing its starts into its own room:
// the room left between them is a gap TitleStarts skips (moving the runs together would touch
// as many pages again). The parts begin at the hash's chunks, so that each can hash its own
// bytes, in the pass that scans them, for `hash` to join.
bool scanInParts(std::string_view bytes, unsigned parts, TitleStarts& titles, StreamHash* hash) {
    const BlockLayout layout = blockLayout(bytes.size());
    constexpr std::size_t unit = StreamHash::kChunk;
    static_assert(unit % kScanChunk == 0);
    const std::size_t units = (layout.blocksEnd + unit - 1) / unit;
    struct Part {
        std::size_t begin;
        std::size_t end;
        std::size_t room;  // where its starts go
        TitleStarts::Low* out;
        bool faulty;
        StreamHash hash;
    };
    Part part[kMostCores] = {};
    std::size_t room = 0;
    for (unsigned k = 0; k < parts; ++k) {
        part[k].begin = units * k / parts * unit;
        part[k].end = std::min(units * (k + 1) / parts * unit, layout.blocksEnd);
        part[k].room = room;
        part[k].hash = StreamHash::startingAt(part[k].begin);
        // Room for a title per shortest title line and the scan's spare store.
        room += LibraryRule::compactRoom(std::min(part[k].end, bytes.size()) - part[k].begin);
    }
    TitleStarts::Low* const first = titles.prepare(room);
    spare_cores::runParts(parts, [&](unsigned k) {
        Part& p = part[k];
        if (!hash) {
            p.out = scanChunks(bytes, layout, p.begin, p.end, kScanChunk, first + p.room, p.faulty,
                               nullptr, noteNothing);
            return;
        }
        std::size_t hashed = p.begin;
        p.out = scanChunks(bytes, layout, p.begin, p.end, kHashedScanChunk, first + p.room,
                           p.faulty, &p.hash,
                           [&](const TitleStarts::Low*, const TitleStarts::Low*, std::size_t,
                               std::size_t end) { hashed = end; });
        // Past a fault, the rest is hashed all the same: a tidy then needs no hash of its own.
        if (hashed < p.end) p.hash.update(bytes.substr(hashed, p.end - hashed));
    });
    TitleStarts::Run runs[kMostCores];
    StreamHash joined;
    bool faulty = false;
    for (unsigned k = 0; k < parts; ++k) {
        faulty = faulty || part[k].faulty;
        joined.join(part[k].hash);  // each begins where the one before ends
        runs[k] = {part[k].room, static_cast<std::size_t>(part[k].out - (first + part[k].room))};
    }
    if (hash) *hash = joined;
    if (faulty) {
        titles.clear();
        return false;
    }
    titles.finishInRuns(runs, parts);
    return true;
}

}  // namespace

// One pass over 64-byte blocks with byte masks instead of a call per line (line_masks.h), in
// chunks: small enough with a hash that it reads them again from the cache, and checked for
// faults after each so that a file that is not compact stops early. The chunks are aligned,
// so the high part of the title starts is the same throughout one (see TitleStarts).
bool isCompact(std::string_view bytes, TitleStarts& titles, StreamHash* hash) {
    titles.clear();
    const std::size_t size = bytes.size();
    if (size == 0) return true;
    if (size < 2 || bytes[size - 2] != '\r' || bytes[size - 1] != '\n') {
        if (hash) hash->update(bytes);
        return false;
    }
    if (const unsigned cores = scanCores(size); cores > 1)
        return scanInParts(bytes, cores, titles, hash);
    // Room for a title per shortest title line and the scan's spare store, written straight
    // into: the elements are not initialised and untouched pages cost nothing.
    TitleStarts::Low* const first = titles.prepare(LibraryRule::compactRoom(size));
    bool faulty = false;
    std::size_t hashed = 0;
    const BlockLayout layout = blockLayout(size);
    TitleStarts::Low* const out =
        scanChunks(bytes, layout, 0, layout.blocksEnd, hash ? kHashedScanChunk : kScanChunk, first,
                   faulty, hash,
                   [&](const TitleStarts::Low* from, const TitleStarts::Low* to, std::size_t begin,
                       std::size_t end) {
                       titles.noteSpan(static_cast<std::size_t>(from - first),
                                       static_cast<std::size_t>(to - first), begin, end);
                       hashed = end;
                   });
    if (hash && hashed < size) hash->update(bytes.substr(hashed));
    if (faulty) {
        titles.clear();
        return false;
    }
    titles.finish(static_cast<std::size_t>(out - first));
    return true;
}

// One pass over 64-byte blocks with byte masks instead of a call per line (line_masks.h),
// straight into a buffer of the most the output can take, whose pages are touched only as
// it is written: a kept line gains at most its LF over what it had, a lone CR after at least
// one byte (half of them at most), the unterminated last line its CR LF.
namespace {

// The output of one chunk of input is at most half as long again (an LF for each lone CR),
// and written a block past what it keeps.
constexpr std::size_t kSlack = 256;
constexpr std::size_t kPieceRoom = kScanChunk + kScanChunk / 2 + kSlack;

// Compaction chunk by chunk of input: `room(written)` gives where the output of the next chunk
// goes, with room for kPieceRoom bytes, `written` being the length of the output so far, and
// `taken(piece)` hears of that output once it is final. The title starts are stored in
// `titles`, at their places in the whole output, or, without it, only in a store of a chunk's.
// `asRead`, when given, takes the input as the chunks read it.
template <class Room, class Taken>
void compactChunks(std::string_view bytes, TitleStarts* titles, StreamHash* asRead, Room&& room,
                   Taken&& taken) {
    const std::size_t size = bytes.size();
    // Room for a title per shortest title line and the scan's spare store.
    std::unique_ptr<TitleStarts::Low[]> chunkStore;
    if (!titles)
        chunkStore =
            std::make_unique_for_overwrite<TitleStarts::Low[]>(LibraryRule::untidyRoom(kScanChunk));
    TitleStarts::Low* const firstTitle =
        titles ? titles->prepare(LibraryRule::untidyRoom(size)) : chunkStore.get();
    CompactCursor cursor;
    cursor.titles = firstTitle;
    std::size_t written = 0;
    // Chunks of input, whose output spans far less than 4 GiB: the title starts written in
    // each are told to `titles` after it. `trim` bytes at its end are taken back.
    const auto inChunk = [&](auto&& run, std::size_t trim) {
        char* const piece = room(written);
        cursor.out = piece;
        cursor.outBase = written;
        if (!titles) cursor.titles = firstTitle;
        const auto from = static_cast<std::size_t>(cursor.titles - firstTitle);
        run(piece);
        const auto length = static_cast<std::size_t>(cursor.out - piece);
        if (titles)
            titles->noteSpan(from, static_cast<std::size_t>(cursor.titles - firstTitle), written,
                             written + length);
        taken(std::string_view(piece, length - trim));
        written += length - trim;
    };
    // The blocks read in place: those with 128 bytes after their start. The rest from a copy
    // with zeros after the end, which are copied as they are and then taken back.
    const std::size_t blocksEnd = (size + 63) / 64 * 64;
    const std::size_t innerEnd = size < 128 ? 0 : (size - 128) / 64 * 64 + 64;
    for (std::size_t begin = 0; begin < innerEnd; begin += kScanChunk) {
        const std::size_t end = std::min(begin + kScanChunk, innerEnd);
        inChunk([&](char* piece) { compactInnerBlocks(bytes.data(), begin, end, piece, cursor); },
                0);
        if (asRead) asRead->update(bytes.substr(begin, end - begin));
    }
    char tail[256] = {};
    if (size > innerEnd) std::memcpy(tail, bytes.data() + innerEnd, size - innerEnd);
    if (asRead) asRead->update(std::string_view(tail, size - innerEnd));
    inChunk(
        [&](char* piece) {
            kernels().compactBlocks(tail, (blocksEnd - innerEnd) / 64, piece, cursor);
        },
        blocksEnd - size);
    const bool lastLineEnded = size == 0 || bytes[size - 1] == '\r' ||
                               (bytes[size - 1] == '\n' && size >= 2 && bytes[size - 2] == '\r');
    if (!lastLineEnded) {
        char* const end = room(written);
        end[0] = '\r';
        end[1] = '\n';
        taken(std::string_view(end, 2));
    }
    if (titles) titles->finish(static_cast<std::size_t>(cursor.titles - firstTitle));
}

}  // namespace

Bytes compact(std::string_view bytes, TitleStarts& titles) {
    const std::size_t size = bytes.size();
    if (size > (std::numeric_limits<std::size_t>::max() - kSlack) / 3 * 2) throw std::bad_alloc();
    const std::size_t capacity = size + size / 2 + kSlack;
    Bytes out;
    out.data = std::make_unique_for_overwrite<char[]>(capacity);
    char* const first = out.data.get();
    compactChunks(
        bytes, &titles, nullptr, [first](std::size_t written) { return first + written; },
        [&out](std::string_view piece) { out.size += piece.size(); });
    return out;
}

void compactTo(std::string_view bytes, const std::function<void(std::string_view)>& put,
               StreamHash* asRead, TitleStarts* titles) {
    const auto piece = std::make_unique_for_overwrite<char[]>(kPieceRoom);
    compactChunks(
        bytes, titles, asRead, [&piece](std::size_t) { return piece.get(); }, put);
}

}  // namespace quarnel
