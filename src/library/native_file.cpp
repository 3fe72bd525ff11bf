#include "library/native_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <system_error>
#include <thread>

#include "library/native_platform.h"
#include "library/write_fault_seam.h"

namespace quarnel::native {

namespace fs = std::filesystem;
using namespace os;

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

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
    return nativeText(".") + companionStem(target, 1 + kTemporaryInfix.size() + kTemporarySuffix) +
           nativeText(kTemporaryInfix);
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

// The folder holds no file of ours, so no copy can replace the library in it.
bool noFileCanBeMade(int code) {
#ifdef EDQUOT
    if (code == EDQUOT) return true;
#endif
    return code == EACCES || code == EPERM || code == EROFS || code == ENOSPC ||
           code == ENAMETOOLONG;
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
Result finishInterruptedWrite(const fs::path& path);
}  // namespace

WriteLock::~WriteLock() {
    if (m_fd >= 0) releaseLock(m_fd, m_name);
}

Result lockLibrary(const fs::path& path, std::chrono::milliseconds wait, WriteLock& lock) {
    const fs::path name = lockPath(writeTarget(path));
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        int fd = -1;
        if (Result failure = openLock(name, fd)) {
            if (noFileCanBeMade(failure->code)) return {};
            failure->inFolder = true;
            return failure;
        }
        const int error = tryLock(fd);
        if (error == 0 && lockStillNamed(fd, name)) {
            lock.m_fd = fd;
            lock.m_name = name;
            detail::reached(detail::Moment::Locked);
            // Every write starts from the library as the last one left it, so nothing it
            // adds can be overwritten later by a cut-off write being finished.
            return finishInterruptedWrite(path);
        }
        closeFile(fd);
        if (error != 0 && error != EWOULDBLOCK) return errnoFailure(error);
        if (std::chrono::steady_clock::now() >= deadline) {
            Failure failure = errnoFailure(EWOULDBLOCK);
            failure.otherCopy = true;
            return failure;
        }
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
    return closed;
}

BufferedWriter::BufferedWriter(int fd)
    : m_fd(fd), m_buffer(std::make_unique_for_overwrite<char[]>(kBlock)) {}

BufferedWriter::~BufferedWriter() = default;

void BufferedWriter::drain(const char* data, std::size_t size) {
    if (m_error) return;
    std::size_t written = 0;
    if (Result failure = writeAll(m_fd, data, size, written))
        m_error = failure->code ? failure->code : EIO;
}

void BufferedWriter::put(std::string_view bytes) {
    if (bytes.size() > kBlock - m_used) {
        drain(m_buffer.get(), m_used);
        m_used = 0;
        if (bytes.size() >= kBlock) {
            drain(bytes.data(), bytes.size());
            return;
        }
    }
    std::memcpy(m_buffer.get() + m_used, bytes.data(), bytes.size());
    m_used += bytes.size();
}

int BufferedWriter::finish() {
    drain(m_buffer.get(), m_used);
    m_used = 0;
    return m_error;
}

namespace {

// The complete new bytes of an in-place write, kept beside the library until they are
// flushed into it: a run killed part-way leaves them for the next start to finish the job.
fs::path journalPath(const fs::path& target) {
    return target.parent_path() / fs::path(temporaryPrefix(target) + nativeText(kJournalSuffix));
}

// Writes the bytes of `from` over `target` in place: the target keeps its inode, so every
// hard link, owner, attribute and ACL stays.
Result overwriteWith(const fs::path& from, const fs::path& target) {
    int in = -1;
    if (Result failure = openRead(from, in)) return failure;
    int out = -1;
    if (Result failure = openOverwrite(target, out)) {
        closeFile(in);
        return failure;
    }
    auto buffer = std::make_unique_for_overwrite<char[]>(kBlock);
    std::uint64_t size = 0;
    Result failure;
    Result read = readAll(in, buffer.get(), kBlock, [&](std::size_t got) {
        std::size_t written = 0;
        failure = writeAll(out, buffer.get(), got, written);
        size += got;
        return !failure;
    });
    if (!failure) failure = read;
    if (!failure) failure = truncateFile(out, size);
    if (!failure) failure = step(detail::Step::Flush, [&] { return flushFile(out); });
    const Result closed = closeFile(out);
    closeFile(in);
    return failure ? failure : closed;
}

// Runs the caller's last check, immediately before the commit: another program may have
// changed the file while the new bytes were made.
Result commitCheck(const std::function<Result()>& mayCommit) {
    detail::reached(detail::Moment::Replacing);
    return mayCommit ? mayCommit() : Result{};
}

// Finishes the write, for a target whose metadata only stays when it keeps its inode.
Result replaceInPlace(const fs::path& temp, const fs::path& target,
                      const std::function<void()>& beforeInPlace,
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
    if (Result failure = renameOver(temp, journal)) return failure;
    syncFolder(target.parent_path());
    if (Result failure = commitCheck(mayCommit)) {
        std::error_code ignored;
        fs::remove(journal, ignored);
        syncFolder(target.parent_path());
        return failure;
    }
    if (Result failure = overwriteWith(journal, target)) {
        failure->mayBeWritten = true;  // in part now, in full by the next write of any copy
        return failure;
    }
    std::error_code ignored;
    fs::remove(journal, ignored);
    syncFolder(target.parent_path());
    return {};
}

// A cut-off in-place write: its complete bytes go in, once.
Result finishInterruptedWrite(const fs::path& path) {
    fs::path target;
    if (resolveTarget(path, target)) return {};
    const fs::path journal = journalPath(target);
    if (!os::isOrdinaryFile(journal)) return {};
    if (Result failure = overwriteWith(journal, target)) return failure;
    std::error_code ignored;
    fs::remove(journal, ignored);
    syncFolder(target.parent_path());
    return {};
}

}  // namespace

Result replaceFile(const fs::path& path, const std::function<void(BufferedWriter&)>& produce,
                   const std::function<void()>& beforeInPlace,
                   const std::function<Result()>& mayCommit) {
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
    if (!failure) failure = step(detail::Step::Flush, [&] { return flushFile(fd); });
    const Result closed = closeStep(fd);
    if (!failure) failure = closed;
    if (!failure && !complete) return replaceInPlace(temp, target, beforeInPlace, mayCommit);
    if (!failure) failure = commitCheck(mayCommit);
    if (!failure) failure = renameOver(temp, target);
    if (failure) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return failure;
    }
    syncFolder(target.parent_path());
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
