#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "library/bytes.h"
#include "library/stream_hash.h"

// The engine's own file access: whole-file reads, a flushed append that is cut back when it
// fails, and a safe replace (temporary file in the same folder, flush, rename over). Every
// write goes through the test seam of write_fault.h. The platform primitives are in
// native_file_posix.cpp and native_file_windows.cpp.
namespace quarnel::native {

struct Failure {
    int code = 0;        // errno; Windows' own error codes are mapped to it
    std::string reason;  // the system's message
};
using Result = std::optional<Failure>;  // empty on success

// Only ordinary files are read; a FIFO or device is refused without blocking.
Result readFile(const std::filesystem::path& path, Bytes& out);
Result hashFile(const std::filesystem::path& path, StreamHash& out);

// Writes `bytes` at the end in one go and flushes; on failure cuts the file back.
Result appendFile(const std::filesystem::path& path, std::string_view bytes);

// Collects the pieces of a new file and writes them in large blocks.
class BufferedWriter {
  public:
    explicit BufferedWriter(int fd);
    ~BufferedWriter();
    BufferedWriter(const BufferedWriter&) = delete;
    BufferedWriter& operator=(const BufferedWriter&) = delete;

    void put(std::string_view bytes);
    int finish();  // writes what is buffered; 0 or the first error

  private:
    void drain(const char* data, std::size_t size);

    int m_fd;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_used = 0;
    int m_error = 0;
};

// Replaces the file (the target, when `path` is a symlink) with what `produce` puts,
// keeping its permissions. On failure the old file is untouched and no temporary is left.
Result replaceFile(const std::filesystem::path& path,
                   const std::function<void(BufferedWriter&)>& produce);

// Removes temporary files of this library left behind by a run that was killed mid-replace.
void removeStaleTemporaries(const std::filesystem::path& path);

// An ordinary file (following symlinks) that is not hidden; never blocks.
bool isOrdinaryFile(const std::filesystem::path& path);

}  // namespace quarnel::native
