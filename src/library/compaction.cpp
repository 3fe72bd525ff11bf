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

// What the two ends of a scan share: the chunks not yet claimed, from `front` up to `back`,
// in one word so that each end claims its next chunk with one exchange, with a bit set while
// the other core is inside a chunk it claimed; and whether either end found a fault.
class BothEnds {
  public:
    BothEnds(std::uint64_t chunks, std::size_t capacity)
        : backStart(capacity), m_word(chunks << kBackShift) {}

    // The next chunk from the front; false once the two ends met.
    bool claimFront(std::uint64_t& chunk) {
        std::uint64_t word = m_word.load();
        do {
            if (front(word) == back(word)) return false;
            chunk = front(word);
        } while (!m_word.compare_exchange_weak(word, word + 1));
        return true;
    }
    // The next chunk from the back, marked as being scanned; false once the two ends met.
    bool claimBack(std::uint64_t& chunk) {
        std::uint64_t word = m_word.load();
        do {
            if (front(word) == back(word) || faulty.load(std::memory_order_relaxed)) return false;
            chunk = back(word) - 1;
        } while (
            !m_word.compare_exchange_weak(word, (word - (std::uint64_t{1} << kBackShift)) | kBusy));
        return true;
    }
    // After the back's starts of its chunk are stored (which this publishes).
    void backDone() { m_word.fetch_and(~kBusy, std::memory_order_release); }
    // No chunk is claimed after this, and none the back claimed is still being scanned.
    void close() {
        std::uint64_t word = m_word.load();
        while (!m_word.compare_exchange_weak(
            word, (word & (kBusy | kFrontMask)) | (front(word) << kBackShift))) {
        }
        while (m_word.load(std::memory_order_acquire) & kBusy) std::this_thread::yield();
    }

    std::atomic<bool> faulty{false};
    // Where the back's starts begin in the buffer; written before each backDone().
    std::atomic<std::size_t> backStart;

  private:
    static constexpr int kBackShift = 32;
    static constexpr std::uint64_t kFrontMask = 0xFFFFFFFFu;
    static constexpr std::uint64_t kBusy = std::uint64_t{1} << 63;
    static std::uint64_t front(std::uint64_t word) { return word & kFrontMask; }
    static std::uint64_t back(std::uint64_t word) { return (word & ~kBusy) >> kBackShift; }

    std::atomic<std::uint64_t> m_word;
};

std::size_t chunkEnd(const BlockLayout& layout, std::uint64_t chunk) {
    return std::min<std::size_t>((chunk + 1) * kScanChunk, layout.blocksEnd);
}

// The scan of a large file under 4 GiB from both ends at once, chunk by chunk: this core from
// the front, another from the back, until they meet. On a fresh mapping most of a pass is page
// faults, and each core takes those of its own chunks. A thread can take milliseconds to start
// on a busy or virtual machine; whenever the other core begins, it shares what is left, and if
// it never does, this core scans it all. The front's starts are written from the buffer's
// start up, the back's from its end down (each chunk's through a small store of its own, then
// placed below those of the chunk after it): neither touches a page the other needs, and the
// room left between them is the gap TitleStarts skips.
bool scanInTwo(std::string_view bytes, TitleStarts& titles) {
    const BlockLayout layout = blockLayout(bytes.size());
    const std::uint64_t chunks = (layout.blocksEnd + kScanChunk - 1) / kScanChunk;
    // Room for a title per 12 bytes (the shortest title line) and the front's spare store.
    const std::size_t capacity = bytes.size() / 12 + 2;
    TitleStarts::Low* const first = titles.prepare(capacity);
    const auto ends = std::make_shared<BothEnds>(chunks, capacity);
    try {
        // Detached: it may start after this scan closed the chunks and returned, and then
        // claims none and touches nothing of it.
        std::thread([ends, bytes, layout, top = first + capacity, first] {
            std::uint64_t chunk = 0;
            if (!ends->claimBack(chunk)) return;
            const auto store =
                std::make_unique_for_overwrite<TitleStarts::Low[]>(kScanChunk / 12 + 2);
            TitleStarts::Low* below = top;
            do {
                bool faulty = false;
                const std::size_t count = static_cast<std::size_t>(
                    scanChunks(bytes, layout, chunk * kScanChunk, chunkEnd(layout, chunk),
                               kScanChunk, store.get(), faulty, nullptr, noteNothing) -
                    store.get());
                if (faulty) {
                    ends->faulty = true;
                } else {
                    below -= count;
                    std::memcpy(below, store.get(), count * sizeof(TitleStarts::Low));
                    ends->backStart.store(static_cast<std::size_t>(below - first),
                                          std::memory_order_relaxed);
                }
                ends->backDone();
            } while (ends->claimBack(chunk));
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: this core scans it all.
    }
    bool faulty = false;
    TitleStarts::Low* out = first;
    for (std::uint64_t chunk = 0; !faulty && !ends->faulty && ends->claimFront(chunk);)
        out = scanChunks(bytes, layout, chunk * kScanChunk, chunkEnd(layout, chunk), kScanChunk,
                         out, faulty, nullptr, noteNothing);
    if (faulty) ends->faulty = true;
    ends->close();
    if (ends->faulty) {
        titles.clear();
        return false;
    }
    const std::size_t backStart = ends->backStart.load(std::memory_order_relaxed);
    titles.finishInTwo(static_cast<std::size_t>(out - first), backStart, capacity - backStart);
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
