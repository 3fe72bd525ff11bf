/*
 * Writes, copies, maps and flushes files through direct POSIX calls, turning the failures it
 * checks for into exceptions. copySynced() joins the two main parts: it maps the source as
 * MappedBytes and hands that view to writeSynced(), which returns only after fsync(). A view is
 * valid only while its MappedBytes lives.
 */
#include "bench_files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace quarnel::bench {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kWriteStep = std::size_t{4} << 20;

}  // namespace

void writeSynced(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path.string());
    // Advances by what write() reports, which may be less than asked: 10 MiB goes out as 4, 4 and
    // 2 MiB if no write falls short. Empty input skips the loop but still leaves an empty, flushed
    // file.
    for (std::size_t done = 0; done < bytes.size();) {
        // A step at a time: one write of a whole large file now and then stalls for
        // hundreds of milliseconds on this machine, where steps of a few MiB do not.
        const ssize_t n =
            ::write(fd, bytes.data() + done, std::min(bytes.size() - done, kWriteStep));
        if (n <= 0) throw std::runtime_error("cannot write " + path.string());
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) throw std::runtime_error("cannot flush " + path.string());
    ::close(fd);
}

MappedBytes::MappedBytes(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path.string());
    struct stat st {};
    ::fstat(fd, &st);
    m_size = static_cast<std::size_t>(st.st_size);
    // mmap() refuses a length of zero, so an empty file keeps a null pointer, gives an empty view
    // and is not unmapped.
    void* map =
        m_size ? ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0) : nullptr;
    ::close(fd);
    if (map == MAP_FAILED) throw std::runtime_error("cannot map " + path.string());
    m_data = static_cast<const char*>(map);
}

MappedBytes::~MappedBytes() {
    if (m_data) ::munmap(const_cast<char*>(m_data), m_size);
}

void copySynced(const fs::path& from, const fs::path& to) {
    const MappedBytes bytes(from);
    writeSynced(to, bytes.view());
}

void syncFileSystem(const fs::path& path) {
    // syncfs() takes any descriptor on the file system, so opening for reading is enough.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path.string());
    ::syncfs(fd);
    ::close(fd);
}

void touch(const fs::path& path) {
    if (::utimensat(AT_FDCWD, path.c_str(), nullptr, 0) != 0)
        throw std::runtime_error("cannot touch " + path.string());
}

}  // namespace quarnel::bench
