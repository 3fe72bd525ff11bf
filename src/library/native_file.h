#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "library/bytes.h"
#include "library/stream_hash.h"

// The engine's own file access: whole-file reads, a flushed append that is cut back when it
// fails, and a safe replace (temporary file in the same folder, flush, rename over). Every
// write goes through the seam of write_fault_seam.h. The platform primitives are in
// native_file_posix.cpp and native_file_windows.cpp.
namespace quarnel::native {

struct Failure {
    int code = 0;               // errno; Windows' own error codes are mapped to it
    std::string reason;         // the system's message
    bool inFolder = false;      // a file could not be made in the library's folder
    bool otherCopy = false;     // another copy of the program holds the write lock
    bool mayBeWritten = false;  // an append's bytes may be in the file after all
    bool notDurable = false;    // written, but the system did not confirm it is on the disk
    // The file or folder whose lock could not be had; empty when the failure is elsewhere.
    std::filesystem::path lock = {};
};
using Result = std::optional<Failure>;  // empty on success

// What a version of a file is known by without reading it: which file the name leads to,
// its size and its last times (nanoseconds since 1970). Every write changes one of them,
// unless it falls in the same tick of the file system's clock as the times already there.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;  // metadata or bytes; 0 where the file system keeps no such time

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

Result fileIdentity(const std::filesystem::path& path, FileIdentity& out);

// Only ordinary files are read; a FIFO or device is refused without blocking. `identity`,
// when given, is taken from the same open file before its bytes are read.
Result readFile(const std::filesystem::path& path, Bytes& out, FileIdentity* identity = nullptr);
Result hashFile(const std::filesystem::path& path, StreamHash& out,
                FileIdentity* identity = nullptr);
// The first `limit` bytes of the file, or all of it when it is shorter.
Result readFileStart(const std::filesystem::path& path, std::size_t limit, std::string& out);

// What a write found of an in-place write that an earlier run did not finish.
struct InterruptedWrite {
    enum class Outcome {
        Finished,   // its new bytes are in place now
        Undone,     // they could not be put in place: the library holds its old bytes again
        KeptAside,  // the library holds something else: left as it is, the bytes kept aside
    };
    Outcome outcome = Outcome::Finished;
    std::filesystem::path kept;  // where, for KeptAside
};

// The write lock of one library, shared by every copy of the program. On POSIX systems a lock
// on the library's folder, which needs no file the user may be unable to open and outlives
// the rename of a replace; on Windows, whose folders take no locks, a lock on a companion
// file beside the library (".NAME.txt.lock", there only while a copy writes). A library
// with other hard links is also locked itself, so that the copies writing it under its
// other names wait too. No write goes ahead without the lock.
class WriteLock {
  public:
    WriteLock() = default;
    ~WriteLock();
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    bool held() const { return m_fd >= 0; }
    // Set when taking the lock met an interrupted in-place write.
    const std::optional<InterruptedWrite>& found() const { return m_found; }

  private:
    friend Result lockLibrary(const std::filesystem::path&, std::chrono::milliseconds, WriteLock&);
    int m_fd = -1;
    std::filesystem::path m_name;
    int m_fileFd = -1;  // the library itself, when it has other hard links
    std::optional<InterruptedWrite> m_found;
};

// Takes the write lock, waiting at most `wait` for another copy to let it go; fails with
// `otherCopy` set when it does not, and with `lock` naming what could not be locked when
// that cannot be opened. Then finishes an in-place write that was cut off, so that every
// write starts from the library as the last one left it.
Result lockLibrary(const std::filesystem::path& path, std::chrono::milliseconds wait,
                   WriteLock& lock);

// Writes `bytes` at the end in one go and flushes. On failure cuts the file back to its
// size before, unless something else has grown it since; `mayBeWritten` tells when the
// bytes may have stayed. Call with the write lock held.
Result appendFile(const std::filesystem::path& path, std::string_view bytes);

// Collects the pieces of a new file and writes them in large blocks; a piece of a block or
// more goes to the file as it is, without a copy.
class BufferedWriter {
  public:
    static constexpr std::size_t kBlock = std::size_t{1} << 20;

    explicit BufferedWriter(int fd);
    ~BufferedWriter();
    BufferedWriter(const BufferedWriter&) = delete;
    BufferedWriter& operator=(const BufferedWriter&) = delete;

    // From now on every byte put is also hashed into `hash`, a block at a time as it is
    // written, while the block is still in the cache.
    void hashInto(StreamHash& hash) { m_hash = &hash; }
    // Inline: the rewrite puts a piece per entry. A piece that fills the block, or a block
    // handed in whole, is not copied first.
    void put(std::string_view bytes) {
        if (bytes.size() < kBlock - m_used) {
            std::memcpy(m_buffer.get() + m_used, bytes.data(), bytes.size());
            m_used += bytes.size();
            return;
        }
        putAcross(bytes);
    }
    int finish();  // writes what is buffered; 0 or the first error

  private:
    void putAcross(std::string_view bytes);
    void drain(const char* data, std::size_t size);

    int m_fd;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_used = 0;
    int m_error = 0;
    StreamHash* m_hash = nullptr;
};

// A file kept open: the system keeps its bytes, even once no name leads to it, until this goes.
class KeptFile {
  public:
    KeptFile() = default;
    explicit KeptFile(int fd) : m_fd(fd) {}
    ~KeptFile();
    KeptFile(KeptFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    KeptFile& operator=(KeptFile&& other) noexcept;
    bool held() const { return m_fd >= 0; }

  private:
    int m_fd = -1;
};

// Replaces the file (the target, when `path` is a symlink) with what `produce` puts,
// keeping its permissions. On failure the old file is untouched and no temporary is left.
// Where the file must keep its inode, its bytes are overwritten in place, and
// `beforeInPlace` runs first: whatever still reads the old bytes through a mapping must let
// go of it then. `mayCommit` runs immediately before the commit (the rename, or the first
// byte written in place), with the new bytes complete and flushed; a failure it returns ends
// the replace there, with the old file untouched, and is returned. Where `replaced` is given,
// the file a rename replaced is handed over in it, still open: the system frees it only when
// that goes, which the caller may leave to another core. Where `written` is given and a
// rename put the new file in place, it takes that file's identity as of its flush, before the
// rename (which may change its change time, and nothing else of it).
Result replaceFile(const std::filesystem::path& path,
                   const std::function<void(BufferedWriter&)>& produce,
                   const std::function<void()>& beforeInPlace = {},
                   const std::function<Result()>& mayCommit = {}, KeptFile* replaced = nullptr,
                   std::optional<FileIdentity>* written = nullptr);

// Removes temporary files of this library left behind by a run that was killed mid-replace.
// Only with the write lock held: every other copy's temporaries are then stale.
void removeStaleTemporaries(const std::filesystem::path& path, const WriteLock& lock);

// An ordinary file (following symlinks) that is not hidden; never blocks.
bool isOrdinaryFile(const std::filesystem::path& path);

}  // namespace quarnel::native
