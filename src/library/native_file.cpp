#include "library/native_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <system_error>

#include "library/native_platform.h"
#include "library/write_fault_seam.h"

namespace quarnel::native {

namespace fs = std::filesystem;
using namespace os;

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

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
    return os::isOrdinaryFile(path);
}

}  // namespace quarnel::native
