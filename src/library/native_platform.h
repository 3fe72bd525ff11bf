#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "library/native_file.h"

// The primitives native_file.cpp builds on, one file per platform (file descriptors on both,
// the CRT's on Windows). Internal to the engine.
namespace quarnel::native::os {

inline Failure errnoFailure(int code) {
    return Failure{code, std::generic_category().message(code)};
}

// A folder, FIFO, socket or device where the library should be.
inline Failure notOrdinaryFile() {
    return Failure{EINVAL, "not an ordinary file"};
}

Result openRead(const std::filesystem::path& path, int& fd);
Result openAppend(const std::filesystem::path& path, int& fd);
long long readSome(int fd, char* data, std::size_t size);
long long writeSome(int fd, const char* data, std::size_t size);
Result fileSize(int fd, std::uint64_t& size);
Result identityOf(int fd, FileIdentity& out);
Result flushFile(int fd);
Result truncateFile(int fd, std::uint64_t size);
Result seekTo(int fd, std::uint64_t offset);
// Makes the file `size` bytes long (zeros past its end) with the space for all of them taken,
// so that writing them cannot run out of it.
Result reserveLength(int fd, std::uint64_t size);
Result closeFile(int fd);

// The file a symlink (or junction) finally names, so that the link stays a link.
Result resolveTarget(const std::filesystem::path& path, std::filesystem::path& target);
// A read-only library is not replaced behind the user's back.
Result checkWritable(const std::filesystem::path& target);
Result createTemporary(const std::filesystem::path& name, int& fd);
// Gives the new file `fd` (named `temp`) the target's permissions and what else the system
// keeps with a file. `complete` false: a new file cannot carry all of it (another hard link,
// an owner or group this user cannot give, an attribute that cannot be set), so the new
// bytes must go into the target itself.
Result copyMetadata(const std::filesystem::path& target, int fd, const std::filesystem::path& temp,
                    bool& complete);
// Opens an existing file for writing over its bytes in place.
Result openOverwrite(const std::filesystem::path& path, int& fd);
Result renameOver(const std::filesystem::path& temp, const std::filesystem::path& target);
// Opens the target of a replace, to keep it across the rename: fails where a file held open
// cannot be replaced (Windows, without delete sharing), which then goes as it always did.
Result openToKeep(const std::filesystem::path& target, int& fd);
// Makes a rename or removal in `folder` durable where the system needs it; `file` is one in
// the same folder, for another way when the folder itself cannot be flushed.
Result syncFolder(const std::filesystem::path& folder, const std::filesystem::path& file);

// The longest file name the folder takes, in the units of a path's native string.
std::size_t nameLimit(const std::filesystem::path& folder);

// What all copies lock for the library `target`: its folder, or where folders take no locks
// the companion file `companion`.
std::filesystem::path lockName(const std::filesystem::path& target,
                               const std::filesystem::path& companion);
// Opens (creating a companion file when the folder allows) what all copies lock.
Result openLock(const std::filesystem::path& name, int& fd);
// 0 when the exclusive lock is now held, EWOULDBLOCK while another holds it, or the error.
int tryLock(int fd);
// Whether what a held lock is on still has its name; if not, the lock is worth nothing.
bool lockStillNamed(int fd, const std::filesystem::path& name);
// Lets the lock go and removes a companion file where no other copy needs it.
void releaseLock(int fd, const std::filesystem::path& name);
// How many names the file has (1 where the system cannot tell).
Result linkCount(const std::filesystem::path& target, std::uint64_t& links);
// Opens the library itself for a lock that all its names share (taken with tryLock, let go
// with closeFile); the lock never keeps anyone from its bytes.
Result openFileLock(const std::filesystem::path& target, int& fd);

bool isOrdinaryFile(const std::filesystem::path& path);

#ifndef _WIN32
// open(2), tried again when a signal interrupts it (as it may on network file systems).
int openRetrying(const char* path, int flags, unsigned mode = 0);
#endif

}  // namespace quarnel::native::os
