#include "library/native_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>

#include "library/write_fault_seam.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quarnel::native {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

Failure errnoFailure(int code) {
    return Failure{code, std::generic_category().message(code)};
}

// A folder, FIFO, socket or device where the library should be.
Failure notOrdinaryFile() {
    return Failure{EINVAL, "not an ordinary file"};
}

// ---- Platform primitives: file descriptors on both (the CRT's on Windows). ----

#ifdef _WIN32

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

Result checkWritable(const fs::path& target);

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

Result flushFile(int fd) {
    if (_commit(fd) != 0) return errnoFailure(errno);
    return {};
}

Result truncateFile(int fd, std::uint64_t size) {
    if (const errno_t e = _chsize_s(fd, static_cast<__int64>(size)); e != 0) return errnoFailure(e);
    return {};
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

// The new file takes the folder's inherited security, as a saved file does, and the old
// file's archive and indexing attributes; never hidden (a hidden library counts as missing)
// nor read-only (a read-only library already refuses the rename).
Result copyPermissions(const fs::path& target, int /*fd*/, const fs::path& temp) {
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};
    const DWORD kept = attributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (kept && !SetFileAttributesW(temp.c_str(), kept)) return systemFailure(GetLastError());
    return {};
}

Result renameOver(const fs::path& temp, const fs::path& target) {
    if (!MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return systemFailure(GetLastError());
    return {};
}

void syncFolder(const fs::path&) {}  // MOVEFILE_WRITE_THROUGH already waits for the rename

#else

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

#endif

// ---- Shared on both platforms. ----

Result writeAll(int fd, const char* data, std::size_t size) {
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

// The hidden, recognisable name of a temporary file for `target` (".NAME.txt.quarnel-").
fs::path::string_type temporaryPrefix(const fs::path& target) {
    fs::path::string_type prefix(1, static_cast<fs::path::value_type>('.'));
    prefix += target.filename().native();
    for (const char c : std::string_view(".quarnel-"))
        prefix += static_cast<fs::path::value_type>(c);
    return prefix;
}

constexpr std::size_t kTemporarySuffix = 8;

Result createUniqueTemporary(const fs::path& target, fs::path& temp, int& fd) {
    static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937_64 random(std::random_device{}());
    Result failure;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path::string_type name = temporaryPrefix(target);
        for (std::size_t i = 0; i < kTemporarySuffix; ++i)
            name += static_cast<fs::path::value_type>(kAlphabet[random() % kAlphabet.size()]);
        temp = target.parent_path() / fs::path(name);
        failure = createTemporary(temp, fd);
        if (!failure) return {};
        if (failure->code != EEXIST) return failure;
    }
    return failure;
}

}  // namespace

Result readFile(const fs::path& path, Bytes& out) {
    int fd = -1;
    if (Result failure = openRead(path, fd)) return failure;
    std::uint64_t expected = 0;
    Result failure = fileSize(fd, expected);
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

Result hashFile(const fs::path& path, StreamHash& out) {
    int fd = -1;
    if (Result failure = openRead(path, fd)) return failure;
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

Result appendFile(const fs::path& path, std::string_view bytes) {
    int fd = -1;
    if (Result failure = openAppend(path, fd)) return failure;
    std::uint64_t oldSize = 0;
    Result failure = fileSize(fd, oldSize);
    if (!failure) failure = writeAll(fd, bytes.data(), bytes.size());
    if (!failure) failure = flushFile(fd);
    if (failure) truncateFile(fd, oldSize);  // no half entry stays behind
    const Result closed = closeFile(fd);
    return failure ? failure : closed;
}

BufferedWriter::BufferedWriter(int fd)
    : m_fd(fd), m_buffer(std::make_unique_for_overwrite<char[]>(kBlock)) {}

BufferedWriter::~BufferedWriter() = default;

void BufferedWriter::drain(const char* data, std::size_t size) {
    if (m_error) return;
    if (Result failure = writeAll(m_fd, data, size)) m_error = failure->code ? failure->code : EIO;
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

Result replaceFile(const fs::path& path, const std::function<void(BufferedWriter&)>& produce) {
    fs::path target;
    if (Result failure = resolveTarget(path, target)) return failure;
    if (Result failure = checkWritable(target)) return failure;
    fs::path temp;
    int fd = -1;
    if (Result failure = createUniqueTemporary(target, temp, fd)) return failure;

    Result failure = copyPermissions(target, fd, temp);
    if (!failure) {
        BufferedWriter writer(fd);
        produce(writer);
        if (const int error = writer.finish()) failure = errnoFailure(error);
    }
    if (!failure) failure = flushFile(fd);
    const Result closed = closeFile(fd);
    if (!failure) failure = closed;
    if (!failure) failure = renameOver(temp, target);
    if (failure) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return failure;
    }
    syncFolder(target.parent_path());
    return {};
}

void removeStaleTemporaries(const fs::path& path) {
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
#ifdef _WIN32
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
#else
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);  // follows symlinks
#endif
}

}  // namespace quarnel::native
