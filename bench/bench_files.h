#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

// The plain file operations that baselines are made of, and the preparation of the files the
// programs under measure find.
namespace quarnel::bench {

// Writes `bytes` into a new file at `path` (replacing what was there) and flushes it to disk,
// as a program that keeps its data safe writes: the plain way of a write.
void writeSynced(const std::filesystem::path& path, std::string_view bytes);
// Copies `from` to `to` by writing the bytes of its mapping, then flushes `to` to disk.
void copySynced(const std::filesystem::path& from, const std::filesystem::path& to);
// Flushes everything the file system that holds `path` still has to write (syncfs), so that
// a measurement that follows does not wait for an earlier one's writes.
void syncFileSystem(const std::filesystem::path& path);
// Sets a file's modification and change times to now, as a write would: the program must then
// take the file's bytes for what they hold, not its times.
void touch(const std::filesystem::path& path);

// A file's bytes in a private read-only mapping, its pages faulted in.
class MappedBytes {
  public:
    explicit MappedBytes(const std::filesystem::path& path);
    ~MappedBytes();
    MappedBytes(const MappedBytes&) = delete;
    MappedBytes& operator=(const MappedBytes&) = delete;
    std::string_view view() const { return {m_data, m_size}; }

  private:
    const char* m_data = nullptr;
    std::size_t m_size = 0;
};

}  // namespace quarnel::bench
