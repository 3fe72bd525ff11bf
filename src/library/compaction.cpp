#include "library/compaction.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <future>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "library/line_masks.h"

namespace quarnel {

namespace {

// The blocks from `begin` to `end` of `data`, whose neighbouring bytes can all be read, in
// AVX2 where the processor has it.
std::uint32_t* scanInnerBlocks(const char* data, std::size_t begin, std::size_t end,
                               std::uint32_t* out, bool& faulty) {
#if defined(QUARNEL_AVX2_SCAN)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return scanBlocksAvx2(data, begin, end, out, faulty);
#endif
    return scanBlocks(begin, end, out, faulty, [data](std::size_t base) { return data + base; });
}

// The block at `base` from a copy: a CR LF before the start of the bytes, as if a line ended
// there, and zeros, which match nothing, after their end.
std::uint32_t* scanEdgeBlock(std::string_view bytes, std::size_t base, std::uint32_t* out,
                             bool& faulty) {
    char copy[kBlockBefore + 64 + kBlockAfter] = {'\r', '\n'};
    const std::size_t from = base == 0 ? 0 : base - kBlockBefore;
    const std::size_t to = std::min(bytes.size(), base + 64 + kBlockAfter);
    std::memcpy(copy + kBlockBefore + from - base, bytes.data() + from, to - from);
    return scanBlocks(base, base + 64, out, faulty,
                      [&copy](std::size_t) { return copy + kBlockBefore; });
}

// The blocks of `data` from `begin` to `end`, each readable 128 bytes on, in AVX2 where the
// processor has it.
void compactInnerBlocks(const char* data, std::size_t begin, std::size_t end, const char* outBegin,
                        CompactCursor& cursor) {
#if defined(QUARNEL_AVX2_SCAN)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return compactBlocksAvx2(data, begin, end, outBegin, cursor);
#endif
    compactBlocks(begin, end, outBegin, cursor, [data](std::size_t base) { return data + base; });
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
// to the next), storing title starts from `out` on; stops early at a fault or when `stop` is
// set. `each(from, to, chunkBegin, chunkEnd)` hears of the starts stored in every chunk.
template <class Each>
TitleStarts::Low* scanChunks(std::string_view bytes, const BlockLayout& layout, std::size_t begin,
                             std::size_t end, std::size_t chunk, TitleStarts::Low* out,
                             bool& faulty, const std::atomic<bool>* stop, Each&& each) {
    for (std::size_t at = begin; at < end && !faulty; at += chunk) {
        if (stop && stop->load(std::memory_order_relaxed)) break;
        const std::size_t chunkEnd = std::min(at + chunk, end);
        const std::size_t from = std::clamp(layout.innerBegin, at, chunkEnd);
        const std::size_t to = std::clamp(layout.innerEnd, from, chunkEnd);
        TitleStarts::Low* const noted = out;
        for (std::size_t base = at; base < from; base += 64)
            out = scanEdgeBlock(bytes, base, out, faulty);
        out = scanInnerBlocks(bytes.data(), from, to, out, faulty);
        for (std::size_t base = to; base < chunkEnd; base += 64)
            out = scanEdgeBlock(bytes, base, out, faulty);
        each(noted, out, at, chunkEnd);
    }
    return out;
}

constexpr std::size_t kScanChunk = std::size_t{1} << 18;
// Large enough that a second core pays for starting it.
constexpr std::size_t kTwoCoreScan = std::size_t{8} << 20;

void noteNothing(const TitleStarts::Low*, const TitleStarts::Low*, std::size_t, std::size_t) {}

// What the two cores of a scan share: the second half starts on the other core only if this
// one has not taken it back first, and once started, this one waits for it.
struct OtherHalf {
    enum State { Waiting, Started, TakenBack };
    std::atomic<State> state{Waiting};
    std::atomic<bool> stop{false};
    std::promise<TitleStarts::Low*> done;  // where its starts end; nullptr at a fault
};

// The scan of a large file under 4 GiB in two halves at once, the second on another core into
// a part of the buffer of its own (TitleStarts skips the room left between the two): on a
// fresh mapping most of a pass is page faults, and each core takes those of its own half. A thread
// can take milliseconds to start on a busy or virtual machine: when the other core has not
// begun by the time this one is through the first half, this one goes on with the second.
bool scanInTwo(std::string_view bytes, TitleStarts& titles) {
    const std::size_t size = bytes.size();
    const BlockLayout layout = blockLayout(size);
    const std::size_t middle = size / 2 / kScanChunk * kScanChunk;
    // Room for a title per 12 bytes (the shortest title line) in each half, and each half's
    // spare store.
    const std::size_t secondAt = middle / 12 + 2;
    TitleStarts::Low* const first = titles.prepare(secondAt + (size - middle) / 12 + 2);
    const auto other = std::make_shared<OtherHalf>();
    std::future<TitleStarts::Low*> otherDone = other->done.get_future();
    try {
        // Detached: it may start after this scan took its half back and returned.
        std::thread([other, bytes, layout, middle, out = first + secondAt] {
            auto waiting = OtherHalf::Waiting;
            if (!other->state.compare_exchange_strong(waiting, OtherHalf::Started)) return;
            bool faulty = false;
            TitleStarts::Low* const end =
                scanChunks(bytes, layout, middle, layout.blocksEnd, kScanChunk, out, faulty,
                           &other->stop, noteNothing);
            if (faulty) other->stop = true;
            other->done.set_value(faulty ? nullptr : end);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: this core scans it all.
    }
    bool faulty = false;
    TitleStarts::Low* end =
        scanChunks(bytes, layout, 0, middle, kScanChunk, first, faulty, &other->stop, noteNothing);
    if (faulty) other->stop = true;
    auto waiting = OtherHalf::Waiting;
    if (other->state.compare_exchange_strong(waiting, OtherHalf::TakenBack)) {
        if (!faulty)
            end = scanChunks(bytes, layout, middle, layout.blocksEnd, kScanChunk, end, faulty,
                             nullptr, noteNothing);
    } else if (TitleStarts::Low* const otherEnd = otherDone.get(); otherEnd == nullptr) {
        faulty = true;
    } else if (!faulty) {
        titles.finishInTwo(static_cast<std::size_t>(end - first), secondAt,
                           static_cast<std::size_t>(otherEnd - (first + secondAt)));
        return true;
    }
    if (faulty) {
        titles.clear();
        return false;
    }
    titles.finish(static_cast<std::size_t>(end - first));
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
    if (size < 2 || bytes[size - 2] != '\r' || bytes[size - 1] != '\n') return false;
    if (!hash && size >= kTwoCoreScan && size < (std::uint64_t{1} << 32))
        return scanInTwo(bytes, titles);
    // Room for a title per 12 bytes (the shortest title line) and the scan's spare store,
    // written straight into: the elements are not initialised and untouched pages cost nothing.
    TitleStarts::Low* const first = titles.prepare(size / 12 + 2);
    bool faulty = false;
    const BlockLayout layout = blockLayout(size);
    TitleStarts::Low* const out = scanChunks(
        bytes, layout, 0, layout.blocksEnd, hash ? 4096 : kScanChunk, first, faulty, nullptr,
        [&](const TitleStarts::Low* from, const TitleStarts::Low* to, std::size_t begin,
            std::size_t end) {
            titles.noteSpan(static_cast<std::size_t>(from - first),
                            static_cast<std::size_t>(to - first), begin, end);
            if (hash) hash->update(bytes.substr(begin, end - begin));
        });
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
Bytes compact(std::string_view bytes, TitleStarts& titles) {
    const std::size_t size = bytes.size();
    constexpr std::size_t kSlack = 256;  // the output is written a block past what it keeps
    if (size > (std::numeric_limits<std::size_t>::max() - kSlack) / 3 * 2) throw std::bad_alloc();
    const std::size_t capacity = size + size / 2 + kSlack;
    Bytes out;
    out.data = std::make_unique_for_overwrite<char[]>(capacity);
    char* const first = out.data.get();
    // A title line holds at least its ten hyphens; one slot more for the scan's spare store.
    TitleStarts::Low* const firstTitle = titles.prepare(size / 10 + 2);
    CompactCursor cursor;
    cursor.out = first;
    cursor.titles = firstTitle;
    // In chunks of input, whose output spans far less than 4 GiB: the title starts written in
    // each are told to `titles` after it.
    const auto inChunk = [&](auto&& run) {
        const auto from = static_cast<std::size_t>(cursor.titles - firstTitle);
        const auto begin = static_cast<std::size_t>(cursor.out - first);
        run();
        titles.noteSpan(from, static_cast<std::size_t>(cursor.titles - firstTitle), begin,
                        static_cast<std::size_t>(cursor.out - first));
    };
    // The blocks read in place: those with 128 bytes after their start. The rest from a copy
    // with zeros after the end, which are copied as they are and then taken back.
    const std::size_t blocksEnd = (size + 63) / 64 * 64;
    const std::size_t innerEnd = size < 128 ? 0 : (size - 128) / 64 * 64 + 64;
    for (std::size_t begin = 0; begin < innerEnd; begin += kScanChunk)
        inChunk([&] {
            compactInnerBlocks(bytes.data(), begin, std::min(begin + kScanChunk, innerEnd), first,
                               cursor);
        });
    char tail[256] = {};
    if (size > innerEnd) std::memcpy(tail, bytes.data() + innerEnd, size - innerEnd);
    inChunk([&] {
        compactBlocks(innerEnd, blocksEnd, first, cursor,
                      [&tail, innerEnd](std::size_t base) { return tail + (base - innerEnd); });
    });
    char* end = cursor.out - (blocksEnd - size);
    const bool lastLineEnded = size == 0 || bytes[size - 1] == '\r' ||
                               (bytes[size - 1] == '\n' && size >= 2 && bytes[size - 2] == '\r');
    if (!lastLineEnded) {
        *end++ = '\r';
        *end++ = '\n';
    }
    titles.finish(static_cast<std::size_t>(cursor.titles - firstTitle));
    out.size = static_cast<std::size_t>(end - first);
    return out;
}

}  // namespace quarnel
