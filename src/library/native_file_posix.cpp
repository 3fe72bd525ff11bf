// The engine's file primitives on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "library/native_platform.h"

namespace quarnel::native::os {

namespace fs = std::filesystem;

namespace {

// O_NONBLOCK: opening a FIFO must not wait for the other end; it is then refused.
Result openOrdinary(const fs::path& path, int flags, int& fd) {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return errnoFailure(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return notOrdinaryFile();
    }
    return {};
}

}  // namespace

Result openRead(const fs::path& path, int& fd) {
    return openOrdinary(path, O_RDONLY, fd);
}

Result openAppend(const fs::path& path, int& fd) {
    return openOrdinary(path, O_WRONLY | O_APPEND | O_CREAT, fd);
}

long long readSome(int fd, char* data, std::size_t size) {
    return ::read(fd, data, size);
}

long long writeSome(int fd, const char* data, std::size_t size) {
    return ::write(fd, data, size);
}

Result fileSize(int fd, std::uint64_t& size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errnoFailure(errno);
    size = static_cast<std::uint64_t>(st.st_size);
    return {};
}

Result flushFile(int fd) {
    if (::fsync(fd) != 0) return errnoFailure(errno);
    return {};
}

Result truncateFile(int fd, std::uint64_t size) {
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return errnoFailure(errno);
    return {};
}

Result closeFile(int fd) {
    if (::close(fd) != 0 && errno != EINTR) return errnoFailure(errno);
    return {};
}

// The file a symlink finally names, so that the link stays a link.
Result resolveTarget(const fs::path& path, fs::path& target) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return errnoFailure(errno);
    target = fs::path(resolved);
    std::free(resolved);
    return {};
}

// A rename would replace even a file the user may not write: ask as an append would.
Result checkWritable(const fs::path& target) {
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return errnoFailure(errno);
    return {};
}

Result createTemporary(const fs::path& name, int& fd) {
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errnoFailure(errno);
    return {};
}

Result copyPermissions(const fs::path& target, int fd, const fs::path&) {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) return errnoFailure(errno);
    // The owner can only be kept by a privileged user; the group when we belong to it.
    [[maybe_unused]] const int owned = ::fchown(fd, st.st_uid, st.st_gid);
    if (::fchmod(fd, st.st_mode & 07777) != 0) return errnoFailure(errno);
    return {};
}

Result renameOver(const fs::path& temp, const fs::path& target) {
    if (::rename(temp.c_str(), target.c_str()) != 0) return errnoFailure(errno);
    return {};
}

// Makes the rename itself durable; a failure here cannot be undone and is not reported.
void syncFolder(const fs::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool isOrdinaryFile(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);  // follows symlinks
}

}  // namespace quarnel::native::os
