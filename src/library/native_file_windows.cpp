// The engine's file primitives on Windows: the CRT's file descriptors over Win32 handles.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "library/native_platform.h"
#include "library/write_fault_seam.h"

namespace quarnel::native::os {

namespace fs = std::filesystem;

namespace {

// Windows' error codes in errno's terms, which callers and the messages know (raw, a
// denied access, 5, would read as EIO); the rest as the CRT maps unknown codes.
int errnoFor(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD:
            return EACCES;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EBUSY;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_CRC:
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_GEN_FAILURE:
            return EIO;
        default:
            return EINVAL;
    }
}

// The system's message in UTF-8, like every other text the engine hands out; the narrow
// FormatMessageA text would be in the ANSI code page (GBK on a Chinese system).
std::string systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (length != 0) {
        DWORD used = length;
        while (used != 0 &&
               (text[used - 1] == L'\r' || text[used - 1] == L'\n' || text[used - 1] == L' '))
            --used;
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(used), nullptr, 0,
                                             nullptr, nullptr);
        out.resize(static_cast<std::size_t>(std::max(size, 0)));
        if (size > 0)
            WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(used), out.data(), size, nullptr,
                                nullptr);
    }
    LocalFree(text);
    return out.empty() ? "system error " + std::to_string(code) : out;
}

Failure systemFailure(DWORD code) {
    return Failure{errnoFor(code), systemMessage(code)};
}

// Disk files only: a console, pipe or device name ("CON", "COM1") is not a library.
bool isDiskFile(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK;
}

}  // namespace

Result openRead(const fs::path& path, int& fd) {
    if (_wsopen_s(&fd, path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, 0) != 0)
        return errnoFailure(errno);
    struct _stat64 st {};
    if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG || !isDiskFile(fd)) {
        _close(fd);
        return notOrdinaryFile();
    }
    return {};
}

Result openAppend(const fs::path& path, int& fd) {
    // The attribute decides, as it does on Windows for every user, also where the file
    // system underneath would let the write through (wine run as root).
    if (Result failure = checkWritable(path)) return failure;
    if (_wsopen_s(&fd, path.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                  _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0)
        return errnoFailure(errno);
    if (!isDiskFile(fd)) {
        _close(fd);
        return notOrdinaryFile();
    }
    return {};
}

long long readSome(int fd, char* data, std::size_t size) {
    return _read(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}

long long writeSome(int fd, const char* data, std::size_t size) {
    return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}

Result fileSize(int fd, std::uint64_t& size) {
    const __int64 length = _filelengthi64(fd);
    if (length < 0) return errnoFailure(errno);
    size = static_cast<std::uint64_t>(length);
    return {};
}

Result identityOf(int fd, FileIdentity& out) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandle(handle, &info)) return systemFailure(GetLastError());
    // The change time is NTFS's; FAT has none, and its absence leaves the others to tell.
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        basic.ChangeTime.QuadPart = 0;
    // FILETIME counts 100 ns from 1601.
    constexpr std::int64_t kFrom1601 = 116444736000000000;
    const auto nanoseconds = [](std::int64_t ticks) {
        return ticks == 0 ? 0 : (ticks - kFrom1601) * 100;
    };
    const auto wide = [](DWORD high, DWORD low) {
        return static_cast<std::uint64_t>(high) << 32 | low;
    };
    out.volume = info.dwVolumeSerialNumber;
    out.file = wide(info.nFileIndexHigh, info.nFileIndexLow);
    out.size = wide(info.nFileSizeHigh, info.nFileSizeLow);
    out.modified = nanoseconds(static_cast<std::int64_t>(
        wide(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)));
    out.changed = nanoseconds(basic.ChangeTime.QuadPart);
    return {};
}

Result flushFile(int fd) {
    if (_commit(fd) != 0) return errnoFailure(errno);
    return {};
}

Result truncateFile(int fd, std::uint64_t size) {
    if (const errno_t e = _chsize_s(fd, static_cast<__int64>(size)); e != 0) return errnoFailure(e);
    return {};
}

Result seekTo(int fd, std::uint64_t offset) {
    if (_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) return errnoFailure(errno);
    return {};
}

// Setting the end of file allocates the clusters at once (the bytes read as zeros).
Result reserveLength(int fd, std::uint64_t size) {
    return truncateFile(fd, size);
}

Result closeFile(int fd) {
    if (_close(fd) != 0) return errnoFailure(errno);
    return {};
}

// The file a symlink (or junction) finally names.
Result resolveTarget(const fs::path& path, fs::path& target) {
    const HANDLE h =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return systemFailure(GetLastError());
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= buffer.size()) {
        buffer.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    const DWORD error = GetLastError();
    CloseHandle(h);
    if (n == 0 || n >= buffer.size()) return systemFailure(error);
    buffer.resize(n);
    target = fs::path(buffer);
    return {};
}

// A read-only library is not replaced behind the user's back.
Result checkWritable(const fs::path& target) {
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return errnoFailure(EACCES);
    return {};
}

Result createTemporary(const fs::path& name, int& fd) {
    if (_wsopen_s(&fd, name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0)
        return errnoFailure(errno);
    return {};
}

// The security descriptor, attributes and alternate data streams go with ReplaceFileW; the
// archive and indexing attributes are set here too, for when the target went meanwhile.
// Another hard link would keep the old bytes after a replace.
Result copyMetadata(const fs::path& target, int /*fd*/, const fs::path& temp, bool& complete) {
    complete = true;
    const HANDLE h =
        CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileInformationByHandle(h, &info) && info.nNumberOfLinks > 1) complete = false;
        CloseHandle(h);
    }
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};
    const DWORD kept = attributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (kept && !SetFileAttributesW(temp.c_str(), kept)) return systemFailure(GetLastError());
    return {};
}

Result openOverwrite(const fs::path& path, int& fd) {
    if (_wsopen_s(&fd, path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, 0) != 0)
        return errnoFailure(errno);
    if (!isDiskFile(fd)) {
        _close(fd);
        return notOrdinaryFile();
    }
    return {};
}

namespace {

// ReplaceFileW does not wait for the disk: the name's new file is flushed, its entry in the
// folder with it, before anything written later can depend on it (a later append's flush
// would otherwise reach the disk first, and a power cut leave the name on the old file).
Result flushReplaced(const fs::path& target) {
    const HANDLE h = CreateFileW(target.c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (h != INVALID_HANDLE_VALUE) {
        if (!FlushFileBuffers(h)) error = GetLastError();
        CloseHandle(h);
    }
    Failure failure = systemFailure(error);
    if (const int injected = detail::stepFault(detail::Step::FolderFlush))
        failure = errnoFailure(injected);
    else if (error == 0)
        return {};
    failure.mayBeWritten = true;  // the name leads to the new bytes already
    failure.notDurable = true;
    return failure;
}

}  // namespace

// Held open, the library could not be replaced: ReplaceFileW needs delete sharing.
Result openToKeep(const fs::path&, int&) {
    return errnoFailure(ENOTSUP);
}

// ReplaceFileW keeps the old file's security, attributes and streams; never hidden or a
// system file afterwards, though (such a library counts as missing).
Result renameOver(const fs::path& temp, const fs::path& target) {
    // A program holding the library open without delete sharing blocks any replace: asked
    // first, so that a refused replace leaves nothing behind (wine's leaves a backup file).
    const HANDLE probe =
        CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) return systemFailure(error);
    } else {
        CloseHandle(probe);
    }
    if (ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                     nullptr)) {
        const DWORD attributes = GetFileAttributesW(target.c_str());
        const DWORD hiding = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & hiding))
            SetFileAttributesW(target.c_str(), attributes & ~hiding);
        return flushReplaced(target);
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) return systemFailure(error);
    // The target went meanwhile: the new file takes its name as it is.
    if (!MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return systemFailure(GetLastError());
    return {};
}

// Each rename here is write-through itself, and each replaced file is flushed.
Result syncFolder(const fs::path&, const fs::path&) {
    return {};
}

std::size_t nameLimit(const fs::path&) {
    return 255;  // UTF-16 units, on every file system Windows writes
}

// Folders take no byte-range locks here: a companion file beside the library.
fs::path lockName(const fs::path&, const fs::path& companion) {
    return companion;
}

// Opened without delete sharing: the release's DeleteFileW then succeeds only when no
// other copy has the file open, so no copy ever waits on a file that lost its name.
Result openLock(const fs::path& name, int& fd) {
    for (const DWORD access : {GENERIC_READ | GENERIC_WRITE, DWORD{GENERIC_READ}}) {
        const HANDLE h = CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, access == GENERIC_READ ? OPEN_EXISTING : OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_ACCESS_DENIED && access != GENERIC_READ) continue;
            return systemFailure(error == ERROR_FILE_NOT_FOUND ? ERROR_ACCESS_DENIED : error);
        }
        fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
        if (fd < 0) {
            CloseHandle(h);
            return errnoFailure(EMFILE);
        }
        return {};
    }
    return errnoFailure(EACCES);
}

bool lockStillNamed(int, const fs::path&) {
    return true;  // the name cannot go while the file is open
}

void releaseLock(int fd, const fs::path& name) {
    _close(fd);
    DeleteFileW(name.c_str());  // fails, harmlessly, while another copy has it open
}

Result linkCount(const fs::path& target, std::uint64_t& links) {
    const HANDLE h =
        CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return systemFailure(GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(h, &info);
    const DWORD error = GetLastError();
    CloseHandle(h);
    if (!known) return systemFailure(error);
    links = info.nNumberOfLinks;
    return {};
}

Result openFileLock(const fs::path& target, int& fd) {
    const HANDLE h = CreateFileW(target.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return systemFailure(GetLastError());
    fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_RDONLY);
    if (fd < 0) {
        CloseHandle(h);
        return errnoFailure(EMFILE);
    }
    return {};
}

// A byte far past any end of file: Windows' locks keep other handles from the bytes they
// cover, and the library's own bytes must stay readable and writable by every program.
int tryLock(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    OVERLAPPED at{};
    at.OffsetHigh = 0x7FFFFFFF;
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return 0;
    const DWORD error = GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? EWOULDBLOCK
                                                                      : errnoFor(error);
}

bool isOrdinaryFile(const fs::path& path) {
    const DWORD own = GetFileAttributesW(path.c_str());  // the link itself when it is one
    if (own == INVALID_FILE_ATTRIBUTES || (own & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
        return false;
    const HANDLE h =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
                    !(info.dwFileAttributes &
                      (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    CloseHandle(h);
    return ok;
}

}  // namespace quarnel::native::os
