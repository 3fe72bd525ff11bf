#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "library/bytes.h"
#include "library/native_file.h"
#include "library/stream_hash.h"

namespace quarnel {

// Whether the library file still holds what this run last read or wrote. The file's identity
// (which file, its size, its modification and change times to the nanosecond) shows every later
// write, unless the write fell in the same tick of the file system's clock as the times already
// there: while those times are younger than the settle window, the bytes decide, by their hash.
// The hash of bytes read is taken in the pass that reads them, that of bytes written while they
// are written. Where the times were already settled when the file was read, the bytes are kept
// unhashed and hashed only if the identity changes.
class ChangeCheck {
  public:
    using Clock = std::chrono::system_clock;

    // What the check asks of the world; tests hand in their own.
    struct Sources {
        std::function<Clock::time_point()> now;
        std::function<native::Result(const std::filesystem::path&, native::FileIdentity&)> identity;
        // The hash of the file's bytes and its identity, taken from one open before the read.
        std::function<native::Result(const std::filesystem::path&, StreamHash&,
                                     native::FileIdentity&)>
            hash;
    };
    static Sources systemSources();

    explicit ChangeCheck(std::chrono::milliseconds settle, Sources sources = systemSources());

    Clock::time_point now() const { return m_sources.now(); }
    // Whether times taken just after `seen` are too young to show every later write, so that
    // the bytes read with them must be hashed in the same pass.
    bool needsHash(const native::FileIdentity& identity, Clock::time_point seen) const;

    // The file, as `identity` (taken just after `seen`) names it, holds bytes hashing to `hash`.
    void note(const native::FileIdentity& identity, Clock::time_point seen, const StreamHash& hash);
    // As note(), for bytes read while the times were settled: hashed only when needed. A
    // mapping of the file shows a change made in place; a copy of their own does not.
    void noteUnhashed(const native::FileIdentity& identity, Clock::time_point seen,
                      std::shared_ptr<const Bytes> bytes);
    // After this run wrote the whole file, bytes hashing to `written`. False, and the file no
    // longer known, when its identity cannot be taken.
    bool noteWritten(const std::filesystem::path& path, const StreamHash& written);
    // After this run appended `bytes` to the file it knew; as noteWritten().
    bool noteAppended(const std::filesystem::path& path, std::string_view bytes);
    // This run no longer knows what the file holds.
    void forget();
    bool known() const { return m_known; }

    // Whether the file still holds what this run knows. Call with the write lock held,
    // immediately before a write is committed. Fails only when the file cannot be looked at.
    native::Result holds(const std::filesystem::path& path, bool& holds);
    // As holds(), but while the identity is unchanged the bytes are left to the check before
    // the commit: the early refusal of a write that is certain to be refused.
    native::Result mayHold(const std::filesystem::path& path, bool& holds);

  private:
    native::Result bytesHold(const std::filesystem::path& path, Clock::time_point seen,
                             const native::FileIdentity& current, bool& holds);
    std::optional<StreamHash> expectedHash(const native::FileIdentity& current);
    bool settledAt(const native::FileIdentity& identity, Clock::time_point seen) const;

    std::chrono::milliseconds m_settle;
    Sources m_sources;
    bool m_known = false;
    native::FileIdentity m_identity;
    bool m_settled = false;
    std::optional<StreamHash> m_hash;
    std::shared_ptr<const Bytes> m_unhashed;
};

}  // namespace quarnel
