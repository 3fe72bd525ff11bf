#include "library/native_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <system_error>
#include <thread>
#include <utility>

#include "library/native_platform.h"
#include "library/write_fault_seam.h"

namespace quarnel::native {

namespace fs = std::filesystem;
using namespace os;

namespace {

constexpr std::size_t kBlock = BufferedWriter::kBlock;

Result writeAll(int fd, const char* data, std::size_t size, std::size_t& done) {
    while (size != 0) {
        int error = 0;
        const std::size_t allowed = detail::writeAllowance(size, error);
        if (allowed == 0) return errnoFailure(error);
        const long long written = writeSome(fd, data, allowed);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errnoFailure(errno);
        }
        if (written == 0) return errnoFailure(EIO);
        detail::noteWritten(static_cast<std::size_t>(written));
        done += static_cast<std::size_t>(written);
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

// Reads until the end of the file into `sink(data, size)`, in blocks of `block` bytes.
template <class Sink>
Result readAll(int fd, char* buffer, std::size_t block, Sink&& sink) {
    for (;;) {
        const long long got = readSome(fd, buffer, block);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errnoFailure(errno);
        }
        if (got == 0) return {};
        if (!sink(static_cast<std::size_t>(got))) return {};
    }
}

using Name = fs::path::string_type;

Name nativeText(std::string_view text) {
    return Name(text.begin(), text.end());
}

// The library's file name, or, when a companion's name built from it would pass the
// folder's limit, a fixed-length digest of it: a companion never makes a name that works
// for the library fail.
Name companionStem(const fs::path& target, std::size_t longestAffix) {
    const Name name = target.filename().native();
    if (name.size() + longestAffix <= nameLimit(target.parent_path())) return name;
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const auto unit : name) {
        hash ^= static_cast<std::uint64_t>(unit);
        hash *= 1099511628211ull;
    }
    static constexpr std::string_view kHex = "0123456789abcdef";
    std::string digest;
    for (int shift = 60; shift >= 0; shift -= 4) digest += kHex[(hash >> shift) & 0xF];
    return nativeText(digest);
}

constexpr std::string_view kTemporaryInfix = ".quarnel-";
constexpr std::size_t kTemporarySuffix = 8;
constexpr std::string_view kLockSuffix = ".lock";
// Shorter than a random suffix: never made by chance, never taken for a stale temporary.
constexpr std::string_view kJournalSuffix = "journal";

// The hidden, recognisable start of a temporary file's name (".NAME.txt.quarnel-").
Name temporaryPrefix(const fs::path& target) {
    // Appended piece by piece: GCC 12 takes the chain of + for overlapping copies (-Wrestrict).
    Name prefix = nativeText(".");
    prefix += companionStem(target, 1 + kTemporaryInfix.size() + kTemporarySuffix);
    prefix += nativeText(kTemporaryInfix);
    return prefix;
}

fs::path lockPath(const fs::path& target) {
    return target.parent_path() /
           fs::path(nativeText(".") + companionStem(target, 1 + kLockSuffix.size()) +
                    nativeText(kLockSuffix));
}

Result createUniqueTemporary(const fs::path& target, fs::path& temp, int& fd) {
    static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937_64 random(std::random_device{}());
    Result failure;
    for (int attempt = 0; attempt < 100; ++attempt) {
        Name name = temporaryPrefix(target);
        for (std::size_t i = 0; i < kTemporarySuffix; ++i)
            name += static_cast<fs::path::value_type>(kAlphabet[random() % kAlphabet.size()]);
        temp = target.parent_path() / fs::path(name);
        failure = createTemporary(temp, fd);
        if (!failure) return {};
        if (failure->code != EEXIST) break;
    }
    failure->inFolder = true;
    return failure;
}

// The file a write goes to: a symlink's target, or the name itself while it names nothing.
fs::path writeTarget(const fs::path& path) {
    fs::path target;
    if (resolveTarget(path, target)) return path;
    return target;
}

// Runs one step of a write, unless a test makes it fail instead.
template <class Run>
Result step(detail::Step which, Run&& run) {
    if (const int injected = detail::stepFault(which)) return errnoFailure(injected);
    return run();
}

// Closes in any case; a test can make it report a failure.
Result closeStep(int fd) {
    const Result closed = closeFile(fd);
    if (const int injected = detail::stepFault(detail::Step::Close)) return errnoFailure(injected);
    return closed;
}

}  // namespace

Result fileIdentity(const fs::path& path, FileIdentity& out) {
    int fd = -1;
    if (Result failure = openRead(path, fd)) return failure;
    Result failure = identityOf(fd, out);
    closeFile(fd);
    return failure;
}

Result readFile(const fs::path& path, Bytes& out, FileIdentity* identity) {
    int fd = -1;
    if (Result failure = openRead(path, fd)) return failure;
    std::uint64_t expected = 0;
    Result failure = identity ? identityOf(fd, *identity) : Result{};
    if (!failure) failure = fileSize(fd, expected);
    std::size_t capacity = static_cast<std::size_t>(expected) + 1;  // +1 sees the end at once
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    std::size_t size = 0;
    while (!failure) {
        if (size == capacity) {  // the file grew while we read it
            const std::size_t grown = capacity * 2;
            auto bigger = std::make_unique_for_overwrite<char[]>(grown);
            std::memcpy(bigger.get(), data.get(), size);
            data = std::move(bigger);
            capacity = grown;
        }
        const long long got = readSome(fd, data.get() + size, capacity - size);
        if (got < 0) {
            if (errno != EINTR) failure = errnoFailure(errno);
            continue;
        }
        if (got == 0) break;
        size += static_cast<std::size_t>(got);
    }
    closeFile(fd);
    if (failure) return failure;
    out.data = std::move(data);
    out.size = size;
    return {};
}

Result hashFile(const fs::path& path, StreamHash& out, FileIdentity* identity) {
    int fd = -1;
    if (Result failure = openRead(path, fd)) return failure;
    if (identity) {
        if (Result failure = identityOf(fd, *identity)) {
            closeFile(fd);
            return failure;
        }
    }
    auto buffer = std::make_unique_for_overwrite<char[]>(kBlock);
    StreamHash hash;
    Result failure = readAll(fd, buffer.get(), kBlock, [&](std::size_t got) {
        hash.update(std::string_view(buffer.get(), got));
        return true;
    });
    closeFile(fd);
    if (failure) return failure;
    out = hash;
    return {};
}

Result readFileStart(const fs::path& path, std::size_t limit, std::string& out) {
    int fd = -1;
    if (Result failure = openRead(path, fd)) return failure;
    const std::size_t block = std::max<std::size_t>(1, std::min(limit, kBlock));
    auto buffer = std::make_unique_for_overwrite<char[]>(block);
    std::string start;
    Result failure = limit == 0 ? Result{} : readAll(fd, buffer.get(), block, [&](std::size_t got) {
        start.append(buffer.get(), std::min(got, limit - start.size()));
        return start.size() < limit;
    });
    closeFile(fd);
    if (failure) return failure;
    out = std::move(start);
    return {};
}

namespace {
Result finishInterruptedWrite(const fs::path& path, std::optional<InterruptedWrite>& found);
}  // namespace

WriteLock::~WriteLock() {
    if (m_fileFd >= 0) closeFile(m_fileFd);
    if (m_fd >= 0) releaseLock(m_fd, m_name);
}

namespace {

Failure lockFailure(Failure failure, const fs::path& name) {
    failure.lock = name;
    return failure;
}

Failure otherCopyFailure() {
    Failure failure = errnoFailure(EWOULDBLOCK);
    failure.otherCopy = true;
    return failure;
}

// Every name of a hard-linked library is written in place, so its inode stays: locking it
// makes a copy that writes it under another name wait too.
Result lockHardLinked(const fs::path& target, std::chrono::steady_clock::time_point deadline,
                      int& held) {
    std::uint64_t links = 1;
    if (linkCount(target, links) || links < 2) return {};  // missing: nothing to share
    int fd = -1;
    if (Result failure = openFileLock(target, fd)) return lockFailure(*failure, target);
    for (;;) {
        const int error = tryLock(fd);
        if (error == 0) {
            held = fd;
            return {};
        }
        if (error != EWOULDBLOCK) {
            closeFile(fd);
            return lockFailure(errnoFailure(error), target);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            closeFile(fd);
            return otherCopyFailure();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

Result lockLibrary(const fs::path& path, std::chrono::milliseconds wait, WriteLock& lock) {
    const fs::path target = writeTarget(path);
    const fs::path name = lockName(target, lockPath(target));
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        int fd = -1;
        // Never a write without the lock: one that cannot be had is a failure to tell.
        if (Result failure = openLock(name, fd)) return lockFailure(*failure, name);
        const int error = tryLock(fd);
        if (error == 0 && lockStillNamed(fd, name)) {
            lock.m_fd = fd;
            lock.m_name = name;
            if (Result failure = lockHardLinked(target, deadline, lock.m_fileFd)) {
                releaseLock(std::exchange(lock.m_fd, -1), name);  // half a lock is none
                return failure;
            }
            detail::reached(detail::Moment::Locked);
            // Every write starts from the library as the last one left it, so nothing it
            // adds can be overwritten later by a cut-off write being finished.
            return finishInterruptedWrite(path, lock.m_found);
        }
        closeFile(fd);
        if (error != 0 && error != EWOULDBLOCK) return lockFailure(errnoFailure(error), name);
        if (std::chrono::steady_clock::now() >= deadline) return otherCopyFailure();
        std::this_thread::sleep_for(std::chrono::milliseconds(error == 0 ? 0 : 20));
    }
}

Result appendFile(const fs::path& path, std::string_view bytes) {
    int fd = -1;
    if (Result failure = openAppend(path, fd)) return failure;
    std::uint64_t oldSize = 0;
    Result failure = fileSize(fd, oldSize);
    std::size_t written = 0;
    if (!failure) failure = writeAll(fd, bytes.data(), bytes.size(), written);
    if (!failure) {
        detail::reached(detail::Moment::Appended);
        failure = step(detail::Step::Flush, [&] { return flushFile(fd); });
    }
    if (failure && written != 0) {
        // No half entry stays behind; what another writer added since is never cut.
        std::uint64_t size = 0;
        const bool onlyOurs = !fileSize(fd, size) && size == oldSize + written;
        const bool cut = onlyOurs &&
                         !step(detail::Step::Truncate, [&] { return truncateFile(fd, oldSize); }) &&
                         !flushFile(fd);
        failure->mayBeWritten = !cut;
    }
    Result closed = closeStep(fd);
    if (failure) return failure;
    if (closed) closed->mayBeWritten = true;  // the bytes were written and flushed
    // A library the append made: its name must last as its bytes do.
    if (!closed && oldSize == 0) {
        if ((closed = syncFolder(writeTarget(path).parent_path(), path))) {
            closed->mayBeWritten = true;
            closed->notDurable = true;
        }
    }
    return closed;
}

BufferedWriter::BufferedWriter(int fd)
    : m_fd(fd), m_buffer(std::make_unique_for_overwrite<char[]>(kBlock)) {}

BufferedWriter::~BufferedWriter() = default;

void BufferedWriter::drain(const char* data, std::size_t size) {
    if (m_hash) m_hash->update(std::string_view(data, size));
    if (m_error) return;
    std::size_t written = 0;
    if (Result failure = writeAll(m_fd, data, size, written))
        m_error = failure->code ? failure->code : EIO;
}

// A piece that does not fit beside what is buffered: the block is filled up and written, and
// the rest of the piece either written as it is (a block or more) or buffered.
void BufferedWriter::putAcross(std::string_view bytes) {
    const std::size_t room = kBlock - m_used;
    if (m_used != 0) {
        std::memcpy(m_buffer.get() + m_used, bytes.data(), room);
        drain(m_buffer.get(), kBlock);
        m_used = 0;
        bytes.remove_prefix(room);
    }
    if (bytes.size() >= kBlock) {
        drain(bytes.data(), bytes.size());
        return;
    }
    std::memcpy(m_buffer.get(), bytes.data(), bytes.size());
    m_used = bytes.size();
}

int BufferedWriter::finish() {
    drain(m_buffer.get(), m_used);
    m_used = 0;
    return m_error;
}

namespace {

// An in-place write's journal, kept beside the library until its bytes are flushed into it:
// the new bytes, the old ones, and a trailer of their lengths. A run killed part-way leaves
// it for the next write of any copy, which finishes the job only when the library holds what
// the interrupted write can have left of the old and new bytes.
fs::path journalPath(const fs::path& target) {
    return target.parent_path() / fs::path(temporaryPrefix(target) + nativeText(kJournalSuffix));
}

constexpr std::string_view kJournalMark = "QUARNEL-JOURNAL1";
constexpr std::size_t kTrailer = kJournalMark.size() + 16;

std::string journalTrailer(std::uint64_t newSize, std::uint64_t oldSize) {
    std::string trailer(kJournalMark);
    for (const std::uint64_t value : {newSize, oldSize})
        for (int byte = 0; byte < 8; ++byte)
            trailer += static_cast<char>((value >> (8 * byte)) & 0xFF);
    return trailer;
}

struct Journal {
    std::string_view after, before;
};

bool parseJournal(std::string_view bytes, Journal& out) {
    if (bytes.size() < kTrailer) return false;
    const std::string_view trailer = bytes.substr(bytes.size() - kTrailer);
    if (!trailer.starts_with(kJournalMark)) return false;
    std::uint64_t sizes[2] = {0, 0};
    for (int which = 0; which < 2; ++which)
        for (int byte = 0; byte < 8; ++byte)
            sizes[which] |= std::uint64_t{static_cast<unsigned char>(
                                trailer[kJournalMark.size() + 8 * which + byte])}
                            << (8 * byte);
    const std::uint64_t body = bytes.size() - kTrailer;
    if (sizes[0] > body || sizes[1] != body - sizes[0]) return false;
    out.after = bytes.substr(0, sizes[0]);
    out.before = bytes.substr(sizes[0], sizes[1]);
    return true;
}

// Whether `now` is what writing `after` over `before` in place, or writing `before` back
// over that, can leave at any moment: each byte one or the other (zeros past either's end,
// as the reservation extends the file), at one of the lengths the file passes through.
bool leftByTheWrite(std::string_view now, const Journal& j) {
    const std::size_t longer = std::max(j.after.size(), j.before.size());
    if (now.size() != j.after.size() && now.size() != j.before.size() && now.size() != longer)
        return false;
    const auto at = [](std::string_view bytes, std::size_t i) {
        return i < bytes.size() ? bytes[i] : '\0';
    };
    for (std::size_t i = 0; i < now.size(); ++i)
        if (now[i] != at(j.after, i) && now[i] != at(j.before, i)) return false;
    return true;
}

// Copies `size` bytes from `in` (at its position) to `out` (at its position).
Result copyBytes(int in, int out, std::uint64_t size) {
    auto buffer = std::make_unique_for_overwrite<char[]>(kBlock);
    while (size != 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, kBlock));
        const long long got = readSome(in, buffer.get(), want);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return errnoFailure(got < 0 ? errno : EIO);
        std::size_t written = 0;
        if (Result failure = writeAll(out, buffer.get(), static_cast<std::size_t>(got), written))
            return failure;
        size -= static_cast<std::uint64_t>(got);
    }
    return {};
}

// Puts the bytes at `offset` of the journal, `size` of them, in the place of the target's:
// the target keeps its inode, so every hard link, owner, attribute and ACL stays.
Result writeOver(int journal, std::uint64_t offset, std::uint64_t size, int target) {
    if (Result failure = seekTo(journal, offset)) return failure;
    if (Result failure = seekTo(target, 0)) return failure;
    if (Result failure = copyBytes(journal, target, size)) return failure;
    if (Result failure = step(detail::Step::Truncate, [&] { return truncateFile(target, size); }))
        return failure;
    return step(detail::Step::Flush, [&] { return flushFile(target); });
}

// A journal whose work is done: emptied and flushed first, so that even where a removal is
// not durable at once (a power cut), nothing it held can be put in place again.
Result removeJournal(const fs::path& journal, const fs::path& target) {
    int fd = -1;
    if (Result failure = openOverwrite(journal, fd)) return failure;
    Result failure = truncateFile(fd, 0);
    if (!failure) failure = flushFile(fd);
    closeFile(fd);
    if (failure) return failure;
    std::error_code ec;
    fs::remove(journal, ec);
    return syncFolder(target.parent_path(), target);
}

// Writes the journal's new bytes over the target, having first made sure the file can take
// their whole length; on any failure puts the old bytes back at once. `mayBeWritten` when
// even that failed: the journal then stays, for the next write to finish the job.
Result writeInPlace(const fs::path& journal, const fs::path& target, std::uint64_t newSize,
                    std::uint64_t oldSize) {
    int in = -1;
    int out = -1;
    Result failure = openRead(journal, in);
    if (!failure) failure = openOverwrite(target, out);
    if (failure) {  // nothing written: the journal must not put it in later
        if (in >= 0) closeFile(in);
        removeJournal(journal, target);
        return failure;
    }
    if (newSize > oldSize &&
        (failure = step(detail::Step::Reserve, [&] { return reserveLength(out, newSize); }))) {
        // Nothing of the new bytes is in yet: only the length may have grown.
        if (truncateFile(out, oldSize) || flushFile(out)) failure->mayBeWritten = true;
    } else if ((failure = writeOver(in, 0, newSize, out))) {
        if (writeOver(in, newSize, oldSize, out)) failure->mayBeWritten = true;
    }
    closeFile(out);
    closeFile(in);
    if (!failure) return removeJournal(journal, target);
    if (!failure->mayBeWritten) removeJournal(journal, target);
    return failure;
}

// Runs the caller's last check, immediately before the commit: another program may have
// changed the file while the new bytes were made.
Result commitCheck(const std::function<Result()>& mayCommit) {
    detail::reached(detail::Moment::Replacing);
    return mayCommit ? mayCommit() : Result{};
}

// Finishes the write, for a target whose metadata only stays when it keeps its inode.
Result replaceInPlace(const fs::path& temp, const fs::path& target, std::uint64_t newSize,
                      std::uint64_t oldSize, const std::function<void()>& beforeInPlace,
                      const std::function<Result()>& mayCommit) {
    if (beforeInPlace) {
        try {
            beforeInPlace();
        } catch (...) {
            std::error_code ignored;
            fs::remove(temp, ignored);
            throw;
        }
    }
    const fs::path journal = journalPath(target);
    if (Result failure = renameOver(temp, journal)) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return failure;
    }
    // The journal is in place for good before the first byte of the library changes.
    if (Result failure = syncFolder(target.parent_path(), target)) {
        std::error_code ignored;
        fs::remove(journal, ignored);
        return failure;
    }
    if (Result failure = commitCheck(mayCommit)) {
        removeJournal(journal, target);
        return failure;
    }
    return writeInPlace(journal, target, newSize, oldSize);
}

// Where a journal that cannot be applied is kept: beside the library, under a name a user
// sees, never taken for one of this program's temporaries.
fs::path keptJournalPath(const fs::path& target) {
    for (int n = 1;; ++n) {
        const fs::path kept =
            target.parent_path() / fs::path(companionStem(target, 32) +
                                            nativeText(".unfinished-write-" + std::to_string(n)));
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(kept, ec)) || n == 1000) return kept;
    }
}

// A cut-off in-place write: put in place once, and only over what it can have left.
Result finishInterruptedWrite(const fs::path& path, std::optional<InterruptedWrite>& found) {
    fs::path target;
    if (resolveTarget(path, target)) return {};
    const fs::path journal = journalPath(target);
    if (!os::isOrdinaryFile(journal)) return {};
    Bytes journalBytes;
    if (Result failure = readFile(journal, journalBytes)) return failure;
    if (journalBytes.size == 0) return removeJournal(journal, target);  // emptied, not removed
    Journal parsed;
    Bytes now;
    if (Result failure = readFile(target, now)) return failure;
    if (!parseJournal(journalBytes.view(), parsed) || !leftByTheWrite(now.view(), parsed)) {
        // Something else wrote the library since: it stays as it is, and so do these bytes.
        const fs::path kept = keptJournalPath(target);
        if (Result failure = renameOver(journal, kept)) return failure;
        found = InterruptedWrite{InterruptedWrite::Outcome::KeptAside, kept};
        return syncFolder(target.parent_path(), target);
    }
    found = InterruptedWrite{InterruptedWrite::Outcome::Finished, {}};
    if (now.view() == parsed.after) return removeJournal(journal, target);
    Result failure = writeInPlace(journal, target, parsed.after.size(), parsed.before.size());
    if (failure && !failure->mayBeWritten) found->outcome = InterruptedWrite::Outcome::Undone;
    return failure;
}

}  // namespace

KeptFile::~KeptFile() {
    if (m_fd >= 0) closeFile(m_fd);
}

KeptFile& KeptFile::operator=(KeptFile&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) closeFile(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

Result replaceFile(const fs::path& path, const std::function<void(BufferedWriter&)>& produce,
                   const std::function<void()>& beforeInPlace,
                   const std::function<Result()>& mayCommit, KeptFile* replaced,
                   std::optional<FileIdentity>* written) {
    fs::path target;
    if (Result failure = resolveTarget(path, target)) return failure;
    if (Result failure = checkWritable(target)) return failure;
    fs::path temp;
    int fd = -1;
    if (Result failure = createUniqueTemporary(target, temp, fd)) return failure;

    bool complete = true;
    Result failure = copyMetadata(target, fd, temp, complete);
    if (!failure) {
        BufferedWriter writer(fd);
        produce(writer);
        if (const int error = writer.finish()) failure = errnoFailure(error);
    }
    // In place, the journal keeps the old bytes too, so that they can be put back.
    std::uint64_t newSize = 0;
    std::uint64_t oldSize = 0;
    if (!failure && !complete) failure = fileSize(fd, newSize);
    if (!failure && !complete) {
        int old = -1;
        failure = openRead(target, old);
        if (!failure) {
            failure = fileSize(old, oldSize);
            if (!failure) failure = copyBytes(old, fd, oldSize);
            closeFile(old);
        }
        std::size_t written = 0;
        const std::string trailer = journalTrailer(newSize, oldSize);
        if (!failure) failure = writeAll(fd, trailer.data(), trailer.size(), written);
    }
    if (!failure) failure = step(detail::Step::Flush, [&] { return flushFile(fd); });
    FileIdentity flushed;
    const bool identified = !failure && complete && written && !identityOf(fd, flushed);
    const Result closed = closeStep(fd);
    if (!failure) failure = closed;
    if (!failure && !complete)
        return replaceInPlace(temp, target, newSize, oldSize, beforeInPlace, mayCommit);
    // The file the rename replaces, opened first where the caller takes it: the rename then
    // does not free it, which takes the system 10 ms and more for 123 MB.
    int kept = -1;
    if (!failure && replaced && openToKeep(target, kept)) kept = -1;
    if (!failure) failure = commitCheck(mayCommit);
    if (!failure) failure = renameOver(temp, target);
    if (failure) {
        if (kept >= 0) closeFile(kept);
        std::error_code ignored;
        if (!failure->notDurable) fs::remove(temp, ignored);
        return failure;
    }
    if (kept >= 0) *replaced = KeptFile(kept);
    if (identified) *written = flushed;
    // The new bytes are the library's now: a rename that may not last is said, not undone.
    if (Result unsynced = syncFolder(target.parent_path(), target)) {
        unsynced->mayBeWritten = true;
        unsynced->notDurable = true;
        return unsynced;
    }
    return {};
}

void removeStaleTemporaries(const fs::path& path, const WriteLock& lock) {
    if (!lock.held()) return;  // another copy may be writing its own
    std::error_code ec;
    fs::path target;
    if (resolveTarget(path, target)) return;
    const fs::path::string_type prefix = temporaryPrefix(target);
    fs::directory_iterator it(target.parent_path(), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path::string_type name = it->path().filename().native();
        if (name.size() == prefix.size() + kTemporarySuffix &&
            name.compare(0, prefix.size(), prefix) == 0 && it->is_regular_file(ec) &&
            !it->is_symlink(ec)) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

bool isOrdinaryFile(const fs::path& path) {
    return os::isOrdinaryFile(path);
}

}  // namespace quarnel::native
