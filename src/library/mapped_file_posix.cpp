#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

#include "library/mapped_file.h"
#include "library/native_platform.h"
#include "library/spare_cores.h"

namespace quarnel::native {

namespace {

// Another program may shorten the file while it is mapped; reading a page past its new end
// would then raise SIGBUS and end the run. The guard puts a page of zeros in its place
// instead: what shows of those bytes is wrong, but the file itself now differs from what this
// run read, so the change check refuses to write from them.
struct Region {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
};
constexpr int kRegions = 64;
Region g_regions[kRegions];
struct sigaction g_previous {};
std::once_flag g_installed;

bool isGuarded(std::uintptr_t address) {
    for (const Region& r : g_regions) {
        const std::uintptr_t begin = r.begin.load(std::memory_order_acquire);
        if (begin != 0 && address >= begin && address < r.end.load(std::memory_order_acquire))
            return true;
    }
    return false;
}

void onBusError(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (isGuarded(address)) {
        const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        void* at = reinterpret_cast<void*>(address & ~(page - 1));
        if (::mmap(at, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
            MAP_FAILED)
            return;  // the read is retried and finds zeros
    }
    // Not ours: as if the guard were not there.
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) return g_previous.sa_sigaction(signal, info, context);
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        return g_previous.sa_handler(signal);
    }
    ::signal(SIGBUS, SIG_DFL);  // the fault repeats and ends the run as it would have
}

void installGuard() {
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &g_previous);
}

Region* guard(const char* data, std::size_t size) {
    std::call_once(g_installed, installGuard);
    for (Region& r : g_regions) {
        std::uintptr_t free = 0;
        if (r.begin.load() == 0 &&
            r.begin.compare_exchange_strong(free, reinterpret_cast<std::uintptr_t>(data))) {
            r.end.store(reinterpret_cast<std::uintptr_t>(data) + size, std::memory_order_release);
            return &r;
        }
    }
    return nullptr;  // more live mappings than regions: unguarded, as any plain mapping is
}

}  // namespace

Result mapFile(const std::filesystem::path& path, Bytes& out, FileIdentity* identity) {
    const int fd = os::openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return os::errnoFailure(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Failure{EINVAL, "not an ordinary file"};
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size == 0) {  // empty, or a file whose size the system does not tell (/proc): read it
        ::close(fd);
        return readFile(path, out, identity);
    }
    if (identity) {
        if (Result failure = os::identityOf(fd, *identity)) {
            ::close(fd);
            return failure;
        }
    }
    Bytes bytes;
    {
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map == MAP_FAILED) {
            const int error = errno;
            ::close(fd);
            return os::errnoFailure(error);
        }
        bytes.begin = static_cast<const char*>(map);
        bytes.size = size;
        Region* region = guard(bytes.begin, size);
        bytes.keeper = std::shared_ptr<const void>(map, [size, region](const void* p) {
            if (region) region->begin.store(0, std::memory_order_release);
            ::munmap(const_cast<void*>(p), size);
        });
    }
    ::close(fd);
    out = std::move(bytes);
    return {};
}

// A window at a time, each let go of once hashed: the table may hold a mapping of the same
// file, and the pages of a second mapping would count twice in the resident memory (each part
// still holds what one fault maps, up to a large folio of the page cache: at a million entries
// the peak grew by 2 MB alone, 8 MB in four parts). A large file in parts on several cores, each
// from a chunk of the hash, joined in order.
Result hashMappedFile(const std::filesystem::path& path, StreamHash& out, FileIdentity* identity) {
    Bytes bytes;
    if (Result failure = mapFile(path, bytes, identity)) return failure;
    const std::string_view all = bytes.view();
    constexpr std::size_t kWindow = std::size_t{1} << 20;  // a multiple of any page size
    const auto hashRange = [&](std::size_t begin, std::size_t end, StreamHash& hash) {
        for (std::size_t at = begin; at < end; at += kWindow) {
            const std::string_view window = all.substr(at, std::min(kWindow, end - at));
            hash.update(window);
            // Of a mapping (page-aligned): an empty file was read into memory of its own.
            if (bytes.keeper)
                ::madvise(const_cast<char*>(window.data()), window.size(), MADV_DONTNEED);
        }
    };
    const unsigned parts = spare_cores::partsFor(all.size());
    const std::size_t chunks = (all.size() + StreamHash::kChunk - 1) / StreamHash::kChunk;
    StreamHash part[spare_cores::kMostParts];
    spare_cores::runParts(parts, [&](unsigned k) {
        const std::size_t begin = chunks * k / parts * StreamHash::kChunk;
        const std::size_t end = std::min(chunks * (k + 1) / parts * StreamHash::kChunk, all.size());
        part[k] = StreamHash::startingAt(begin);
        hashRange(begin, end, part[k]);
    });
    StreamHash hash;
    for (unsigned k = 0; k < parts; ++k) hash.join(part[k]);
    out = hash;
    return {};
}

}  // namespace quarnel::native
