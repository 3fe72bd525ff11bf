#include "library/compaction.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <thread>

#include "library/cores.h"
#include "library/kernels.h"
#include "library/line_masks.h"

namespace quarnel {

namespace {

// The blocks from `begin` to `end` of `data`, whose neighbouring bytes can all be read.
std::uint32_t* scanInnerBlocks(const char* data, std::size_t begin, std::size_t end,
                               std::uint32_t* out, bool& faulty) {
    return kernels().scanBlocks(data + begin, (end - begin) / 64, begin, out, faulty);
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
// Large enough that a second core pays for starting it, and two more for starting them.
constexpr std::size_t kTwoCoreScan = std::size_t{8} << 20;
constexpr std::size_t kFourCoreScan = std::size_t{32} << 20;

void noteNothing(const TitleStarts::Low*, const TitleStarts::Low*, std::size_t, std::size_t) {}

// One part of a scan on several cores: its chunks not yet claimed, from `front` up to `back`,
// in one word so that each end claims its next chunk with one exchange, with a bit for each end
// set while its core is inside a chunk it claimed; which core has each end (one at most, so
// that the starts of each end are written in order); and its room for starts, written from its
// beginning up by the front and from its end down by the back.
class Segment {
  public:
    enum End { Front, Back };

    void set(std::uint64_t firstChunk, std::uint64_t endChunk, std::size_t base, std::size_t room) {
        m_word = firstChunk | endChunk << kBackShift;
        m_base = base;
        m_room = room;
        frontEnd = base;
        backStart = base + room;
    }
    std::size_t base() const { return m_base; }
    std::size_t room() const { return m_room; }

    // True for the one core that takes `end`.
    bool take(End end) { return !m_taken[end].exchange(true); }
    // The next chunk from `end`, marked as being scanned; false once the two ends met or a
    // fault was found.
    bool claim(End end, std::uint64_t& chunk, const std::atomic<bool>& faulty) {
        std::uint64_t word = m_word.load();
        do {
            if (front(word) == back(word) || faulty.load(std::memory_order_relaxed)) return false;
            chunk = end == Front ? front(word) : back(word) - 1;
        } while (!m_word.compare_exchange_weak(
            word, end == Front ? (word + 1) | kFrontBusy : (word - kBackOne) | kBackBusy));
        return true;
    }
    // After the starts of the chunk `end` claimed are stored (which this publishes).
    void done(End end) {
        m_word.fetch_and(~(end == Front ? kFrontBusy : kBackBusy), std::memory_order_release);
    }
    // Whether every chunk was claimed and is scanned.
    bool finished() const {
        const std::uint64_t word = m_word.load(std::memory_order_acquire);
        return front(word) == back(word) && !(word & (kFrontBusy | kBackBusy));
    }
    // No chunk is claimed after this.
    void close() {
        std::uint64_t word = m_word.load();
        while (!m_word.compare_exchange_weak(word,
                                             (word & ~kBackMask) | (front(word) << kBackShift))) {
        }
    }

    // Where the front's starts end and the back's begin, in the buffer: written before each
    // done() of that end.
    std::atomic<std::size_t> frontEnd{0};
    std::atomic<std::size_t> backStart{0};

  private:
    static constexpr int kBackShift = 30;
    static constexpr std::uint64_t kFrontMask = (std::uint64_t{1} << kBackShift) - 1;
    static constexpr std::uint64_t kBackOne = std::uint64_t{1} << kBackShift;
    static constexpr std::uint64_t kBackMask = kFrontMask << kBackShift;
    static constexpr std::uint64_t kFrontBusy = std::uint64_t{1} << 62;
    static constexpr std::uint64_t kBackBusy = std::uint64_t{1} << 63;
    static std::uint64_t front(std::uint64_t word) { return word & kFrontMask; }
    static std::uint64_t back(std::uint64_t word) { return (word & kBackMask) >> kBackShift; }

    std::atomic<std::uint64_t> m_word{0};
    std::atomic<bool> m_taken[2] = {false, false};
    std::size_t m_base = 0;
    std::size_t m_room = 0;
};

// What the cores of one scan share. The buffer is only written through chunks claimed, so a
// core that starts after the scan is over touches nothing of it.
struct CoreScan {
    static constexpr int kMaxSegments = 2;

    std::string_view bytes;
    BlockLayout layout{};
    TitleStarts::Low* first = nullptr;
    int segments = 0;
    Segment segment[kMaxSegments];
    std::atomic<bool> faulty{false};

    std::size_t chunkEnd(std::uint64_t chunk) const {
        return std::min<std::size_t>((chunk + 1) * kScanChunk, layout.blocksEnd);
    }

    // Scans the chunks `end` of `part` claims, each straight into the room from the front, or
    // through a small store of its own and then placed below those of the chunk after it.
    void run(Segment& part, Segment::End end) {
        std::unique_ptr<TitleStarts::Low[]> store;
        std::uint64_t chunk = 0;
        while (part.claim(end, chunk, faulty)) {
            bool fault = false;
            if (end == Segment::Front) {
                TitleStarts::Low* const out =
                    scanChunks(bytes, layout, chunk * kScanChunk, chunkEnd(chunk), kScanChunk,
                               first + part.frontEnd.load(std::memory_order_relaxed), fault,
                               nullptr, noteNothing);
                part.frontEnd.store(static_cast<std::size_t>(out - first),
                                    std::memory_order_relaxed);
            } else {
                if (!store)
                    store = std::make_unique_for_overwrite<TitleStarts::Low[]>(
                        LibraryRule::compactRoom(kScanChunk));
                const auto count = static_cast<std::size_t>(
                    scanChunks(bytes, layout, chunk * kScanChunk, chunkEnd(chunk), kScanChunk,
                               store.get(), fault, nullptr, noteNothing) -
                    store.get());
                const std::size_t below = part.backStart.load(std::memory_order_relaxed) - count;
                if (!fault)
                    std::memcpy(first + below, store.get(), count * sizeof(TitleStarts::Low));
                part.backStart.store(below, std::memory_order_relaxed);
            }
            if (fault) faulty = true;
            part.done(end);
        }
    }

    // Takes every end no other core has taken, beginning with the `preferred`-th, and scans it.
    void runFreeEnds(int preferred) {
        const int ends = 2 * segments;
        for (int k = 0; k < ends; ++k) {
            const int which = (preferred + k) % ends;
            Segment& part = segment[which / 2];
            const auto end = static_cast<Segment::End>(which % 2);
            if (part.take(end)) run(part, end);
        }
    }
};

// The scan of a large file under 4 GiB on several cores at once, in one or two segments, each
// chunk by chunk from both ends until they meet. On a fresh mapping most of a pass is page
// faults, and each core takes those of its own chunks. A thread can take milliseconds to start
// on a busy or virtual machine: whenever another core begins, it takes an end no core has yet
// and shares what is left, and if none ever does, this core scans it all. Each end writes its
// starts in its segment's room from its own side: no core touches a page another needs, and
// the rooms left between them are gaps TitleStarts skips.
bool scanOnCores(std::string_view bytes, TitleStarts& titles) {
    const auto scan = std::make_shared<CoreScan>();
    scan->bytes = bytes;
    scan->layout = blockLayout(bytes.size());
    const unsigned coreCount = std::thread::hardware_concurrency();
    scan->segments = coreCount >= 4 && bytes.size() >= kFourCoreScan ? 2 : 1;
    const std::uint64_t chunks = (scan->layout.blocksEnd + kScanChunk - 1) / kScanChunk;
    std::size_t room = 0;
    for (int k = 0; k < scan->segments; ++k) {
        const std::uint64_t from = chunks * k / scan->segments;
        const std::uint64_t to = chunks * (k + 1) / scan->segments;
        // Room for a title per shortest title line and the front's spare store.
        const std::size_t bytesIn = std::min<std::size_t>(to * kScanChunk, bytes.size()) -
                                    static_cast<std::size_t>(from * kScanChunk);
        scan->segment[k].set(from, to, room, LibraryRule::compactRoom(bytesIn));
        room += LibraryRule::compactRoom(bytesIn);
    }
    scan->first = titles.prepare(room);
    const int helpers = coreCount <= 1 ? 0 : 2 * scan->segments - 1;
    for (int k = 1; k <= helpers; ++k) {
        // It may start after this scan returned, and then claims nothing.
        std::function<void()> help = [scan, k] { scan->runFreeEnds(k); };
        if (!cores::runAside(help))
            break;  // no more threads to be had: the cores that started scan it all
    }
    scan->runFreeEnds(0);
    // Every end is taken now: what is left is scanned by cores that started, unless a fault
    // was found.
    for (int k = 0; k < scan->segments; ++k) {
        Segment& part = scan->segment[k];
        while (!part.finished()) {
            if (scan->faulty) part.close();  // its chunks left are claimed by no one
            std::this_thread::yield();
        }
    }
    if (scan->faulty) {
        titles.clear();
        return false;
    }
    TitleStarts::Run runs[2 * CoreScan::kMaxSegments];
    for (int k = 0; k < scan->segments; ++k) {
        const Segment& part = scan->segment[k];
        const std::size_t frontEnd = part.frontEnd.load(std::memory_order_relaxed);
        const std::size_t backStart = part.backStart.load(std::memory_order_relaxed);
        runs[2 * k] = {part.base(), frontEnd - part.base()};
        runs[2 * k + 1] = {backStart, part.base() + part.room() - backStart};
    }
    titles.finishInRuns(runs, static_cast<std::size_t>(2 * scan->segments));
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
        return scanOnCores(bytes, titles);
    // Room for a title per shortest title line and the scan's spare store, written straight
    // into: the elements are not initialised and untouched pages cost nothing.
    TitleStarts::Low* const first = titles.prepare(LibraryRule::compactRoom(size));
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
namespace {

// The output of one chunk of input is at most half as long again (an LF for each lone CR),
// and written a block past what it keeps.
constexpr std::size_t kSlack = 256;
constexpr std::size_t kPieceRoom = kScanChunk + kScanChunk / 2 + kSlack;

// Compaction chunk by chunk of input: `room(written)` gives where the output of the next chunk
// goes, with room for kPieceRoom bytes, `written` being the length of the output so far, and
// `taken(piece)` hears of that output once it is final. The title starts are stored in
// `titles`, at their places in the whole output, or, without it, only in a store of a chunk's.
template <class Room, class Taken>
void compactChunks(std::string_view bytes, TitleStarts* titles, Room&& room, Taken&& taken) {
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
    for (std::size_t begin = 0; begin < innerEnd; begin += kScanChunk)
        inChunk(
            [&](char* piece) {
                compactInnerBlocks(bytes.data(), begin, std::min(begin + kScanChunk, innerEnd),
                                   piece, cursor);
            },
            0);
    char tail[256] = {};
    if (size > innerEnd) std::memcpy(tail, bytes.data() + innerEnd, size - innerEnd);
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
        bytes, &titles, [first](std::size_t written) { return first + written; },
        [&out](std::string_view piece) { out.size += piece.size(); });
    return out;
}

void compactTo(std::string_view bytes, const std::function<void(std::string_view)>& put) {
    const auto piece = std::make_unique_for_overwrite<char[]>(kPieceRoom);
    compactChunks(
        bytes, nullptr, [&piece](std::size_t) { return piece.get(); }, put);
}

}  // namespace quarnel
