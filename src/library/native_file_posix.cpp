// The engine's file primitives on POSIX systems.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef __linux__
#include <sys/xattr.h>
#endif

#include "library/native_platform.h"
#include "library/write_fault_seam.h"

namespace quarnel::native::os {

namespace fs = std::filesystem;

int openRetrying(const char* path, int flags, unsigned mode) {
    for (;;) {
        if (const int injected = detail::stepFault(detail::Step::Open)) {
            errno = injected;
        } else {
            const int fd = ::open(path, flags, static_cast<mode_t>(mode));
            if (fd >= 0) return fd;
        }
        if (errno != EINTR) return -1;
    }
}

namespace {

// O_NONBLOCK: opening a FIFO must not wait for the other end; it is then refused.
Result openOrdinary(const fs::path& path, int flags, int& fd) {
    fd = openRetrying(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return errnoFailure(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return notOrdinaryFile();
    }
    return {};
}

#ifdef __linux__
std::vector<std::string> attributeNames(ssize_t (*list)(const char*, char*, size_t),
                                        const char* path) {
    std::vector<std::string> names;
    const ssize_t size = list(path, nullptr, 0);
    if (size <= 0) return names;
    std::string buffer(static_cast<std::size_t>(size), '\0');
    const ssize_t got = list(path, buffer.data(), buffer.size());
    for (std::size_t at = 0; got > 0 && at < static_cast<std::size_t>(got);) {
        names.emplace_back(buffer.c_str() + at);
        at += names.back().size() + 1;
    }
    return names;
}

// The target's extended attributes, its POSIX ACLs among them, on `fd` and no others (the
// folder's default ACL may have given the new file one the target lacks). False when one
// cannot be carried.
bool copyAttributes(const fs::path& target, int fd) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const std::vector<std::string> wanted = attributeNames(::listxattr, target.c_str());
    for (const std::string& name : attributeNames(::listxattr, self.c_str()))
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
            ::fremovexattr(fd, name.c_str()) != 0)
            return false;
    for (const std::string& name : wanted) {
        const ssize_t size = ::getxattr(target.c_str(), name.c_str(), nullptr, 0);
        if (size < 0) return false;
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::getxattr(target.c_str(), name.c_str(), value.data(), value.size());
        if (got < 0 ||
            ::fsetxattr(fd, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) != 0)
            return false;
    }
    return true;
}
#else
bool copyAttributes(const fs::path&, int) {
    return true;
}
#endif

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

Result identityOf(int fd, FileIdentity& out) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errnoFailure(errno);
    const auto nanoseconds = [](const timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    out.volume = static_cast<std::uint64_t>(st.st_dev);
    out.file = static_cast<std::uint64_t>(st.st_ino);
    out.size = static_cast<std::uint64_t>(st.st_size);
    out.modified = nanoseconds(st.st_mtim);
    out.changed = nanoseconds(st.st_ctim);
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

Result seekTo(int fd, std::uint64_t offset) {
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return errnoFailure(errno);
    return {};
}

Result reserveLength(int fd, std::uint64_t size) {
    // Returns the error itself; EINTR only where the C library writes zeros instead.
    for (;;) {
        const int error = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
        if (error == 0) return {};
        if (error != EINTR) return errnoFailure(error);
    }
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
    fd = openRetrying(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errnoFailure(errno);
    return {};
}

Result copyMetadata(const fs::path& target, int fd, const fs::path&, bool& complete) {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) return errnoFailure(errno);
    complete = st.st_nlink == 1;  // after a rename the other names would keep the old bytes
    // The owner can only be kept by a privileged user; the group when we belong to it.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) complete = false;
    if (::fchmod(fd, st.st_mode & 07777) != 0) return errnoFailure(errno);
    // Last: an access ACL sets the group bits from its mask.
    if (!copyAttributes(target, fd)) complete = false;
    return {};
}

Result openOverwrite(const fs::path& path, int& fd) {
    return openOrdinary(path, O_WRONLY, fd);
}

// Not through the test seam: no write depends on it, and a fault made for a write's own opens
// must not land here.
Result openToKeep(const fs::path& target, int& fd) {
    for (;;) {
        fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) return {};
        if (errno != EINTR) return errnoFailure(errno);
    }
}

Result renameOver(const fs::path& temp, const fs::path& target) {
    if (::rename(temp.c_str(), target.c_str()) != 0) return errnoFailure(errno);
    return {};
}

// The folder's own flush; where it cannot be opened or fails, the flush of the whole file
// system by way of a file in it, which includes the folder.
Result syncFolder(const fs::path& folder, const fs::path& file) {
    const int fd =
        openRetrying(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if (::fsync(fd) != 0) error = errno;
        ::close(fd);
    }
    const int injected = detail::stepFault(detail::Step::FolderFlush);
    if (injected != 0) return errnoFailure(injected);  // both ways, for a test
    if (error == 0) return {};
#ifdef __linux__
    const int any = openRetrying(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (any >= 0) {
        const int synced = ::syncfs(any);
        ::close(any);
        if (synced == 0) return {};
    }
#else
    (void)file;
#endif
    return errnoFailure(error);
}

std::size_t nameLimit(const fs::path& folder) {
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

// The folder: every copy can open it, whoever made the files in it, and a rename in it
// leaves it the same folder.
fs::path lockName(const fs::path& target, const fs::path&) {
    const fs::path folder = target.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

Result openLock(const fs::path& name, int& fd) {
    fd = openRetrying(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errnoFailure(errno);
    return {};
}

bool lockStillNamed(int fd, const fs::path& name) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(name.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void releaseLock(int fd, const fs::path&) {
    ::close(fd);
}

Result linkCount(const fs::path& target, std::uint64_t& links) {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) return errnoFailure(errno);
    links = static_cast<std::uint64_t>(st.st_nlink);
    return {};
}

Result openFileLock(const fs::path& target, int& fd) {
    return openOrdinary(target, O_RDONLY, fd);
}

int tryLock(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno == EINTR) continue;
        return errno == EAGAIN ? EWOULDBLOCK : errno;
    }
}

bool isOrdinaryFile(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);  // follows symlinks
}

}  // namespace quarnel::native::os
