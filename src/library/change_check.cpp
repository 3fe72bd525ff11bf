#include "library/change_check.h"

#include <algorithm>
#include <cstdint>

#include "library/mapped_file.h"

namespace quarnel {

namespace fs = std::filesystem;

ChangeCheck::Sources ChangeCheck::systemSources() {
    Sources sources;
    sources.now = [] { return Clock::now(); };
    sources.identity = [](const fs::path& path, native::FileIdentity& out) {
        return native::fileIdentity(path, out);
    };
    sources.hash = [](const fs::path& path, StreamHash& out, native::FileIdentity& identity) {
        return native::hashMappedFile(path, out, &identity);
    };
    return sources;
}

ChangeCheck::ChangeCheck(std::chrono::milliseconds settle, Sources sources)
    : m_settle(settle), m_sources(std::move(sources)) {}

// File times are in the system clock's nanoseconds since 1970. `seen` is taken before the
// identity, so that the times are compared with a moment no later than their reading.
bool ChangeCheck::settledAt(const native::FileIdentity& identity, Clock::time_point seen) const {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(seen.time_since_epoch()).count();
    const std::int64_t margin = std::chrono::nanoseconds(m_settle).count();
    return std::max(identity.modified, identity.changed) < now - margin;
}

bool ChangeCheck::needsHash(const native::FileIdentity& identity, Clock::time_point seen) const {
    return !settledAt(identity, seen);
}

void ChangeCheck::note(const native::FileIdentity& identity, Clock::time_point seen,
                       const StreamHash& hash) {
    m_known = true;
    m_identity = identity;
    m_settled = settledAt(identity, seen);
    m_hash = hash;
    m_unhashed.reset();
}

void ChangeCheck::noteUnhashed(const native::FileIdentity& identity, Clock::time_point seen,
                               std::shared_ptr<const Bytes> bytes) {
    if (needsHash(identity, seen)) {  // young times: the bytes decide, as they are now
        StreamHash hash;
        hash.update(bytes->view());
        return note(identity, seen, hash);
    }
    m_known = true;
    m_identity = identity;
    m_settled = true;
    m_hash.reset();
    m_unhashed = std::move(bytes);
}

bool ChangeCheck::noteWritten(const fs::path& path, const StreamHash& written) {
    const Clock::time_point seen = now();
    native::FileIdentity identity;
    if (m_sources.identity(path, identity)) {
        forget();
        return false;
    }
    note(identity, seen, written);
    return true;
}

bool ChangeCheck::noteAppended(const fs::path& path, std::string_view bytes) {
    if (!m_known) return false;
    // The file was just found to hold what this run knows, and an append leaves the bytes
    // before it as they were: those kept unhashed are still what was read.
    StreamHash hash = m_hash ? *m_hash : StreamHash();
    if (!m_hash && m_unhashed) hash.update(m_unhashed->view());
    hash.update(bytes);
    return noteWritten(path, hash);
}

void ChangeCheck::forget() {
    m_known = false;
    m_hash.reset();
    m_unhashed.reset();
}

// The hash of what the file should hold; none when it cannot be known. Bytes kept unhashed
// are only still what was read when they are a copy of their own, or when the name now leads
// to another file (the one read, replaced, is left as it was): a change in place shows through
// a mapping, which then holds bytes this run never read.
std::optional<StreamHash> ChangeCheck::expectedHash(const native::FileIdentity& current) {
    if (m_hash || !m_unhashed) return m_hash;
    const bool sameFile = current.volume == m_identity.volume && current.file == m_identity.file;
    const bool ownCopy = m_unhashed->data != nullptr;
    if (sameFile && !(current == m_identity) && !ownCopy) return std::nullopt;
    StreamHash hash;
    hash.update(m_unhashed->view());
    m_hash = hash;
    m_unhashed.reset();
    return m_hash;
}

// The bytes decide (another program may have saved the same bytes anew). A write during the
// read shows in the identity after it.
native::Result ChangeCheck::bytesHold(const fs::path& path, Clock::time_point seen,
                                      const native::FileIdentity& current, bool& holds) {
    const std::optional<StreamHash> expected = expectedHash(current);
    if (!expected) return {};
    StreamHash actual;
    native::FileIdentity read;
    if (auto failure = m_sources.hash(path, actual, read)) return failure;
    if (!(actual == *expected)) return {};
    native::FileIdentity after;
    if (auto failure = m_sources.identity(path, after)) return failure;
    if (!(after == read)) return {};
    m_identity = read;
    m_settled = settledAt(read, seen);
    holds = true;
    return {};
}

native::Result ChangeCheck::holds(const fs::path& path, bool& holds) {
    holds = false;
    if (!m_known) return {};
    const Clock::time_point seen = now();
    native::FileIdentity current;
    if (auto failure = m_sources.identity(path, current)) return failure;
    if (current == m_identity && m_settled) {
        holds = true;
        return {};
    }
    return bytesHold(path, seen, current, holds);
}

native::Result ChangeCheck::mayHold(const fs::path& path, bool& holds) {
    holds = false;
    if (!m_known) return {};
    native::FileIdentity current;
    if (auto failure = m_sources.identity(path, current)) return failure;
    if (current == m_identity) {
        holds = true;
        return {};
    }
    return this->holds(path, holds);
}

}  // namespace quarnel
