#include "library/library_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <future>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "library/blank_lines.h"
#include "library/compaction.h"
#include "library/cores.h"
#include "library/cp936.h"
#include "library/entry_table_storage.h"
#include "library/mapped_file.h"
#include "library/native_file.h"
#include "library/stream_hash.h"

namespace quarnel {

namespace fs = std::filesystem;

// What this run knows the file to hold: the hash of its bytes, and the file's identity as
// last read or written, which spares reading the file again while it is unchanged.
// Work for another core: where no thread can be had, it runs when its result is first
// asked for instead.
constexpr std::launch kAside = std::launch::async | std::launch::deferred;

struct Known {
    native::FileIdentity identity;
    // The times were already old when taken, so any later write shows in them. A write in the
    // same tick as the times would not; until they are old, the bytes decide.
    bool settled = false;
    StreamHash hash;
    // While the identity alone shows the file unchanged the hash is needed only once that
    // changes, so it is taken after the open, on another core, from the bytes as read. It is
    // kept if the bytes were read into a buffer of their own, or if, once it was taken, the
    // name still led to the same file unchanged, or to another file (the one mapped,
    // replaced, is left as it was): a change in place may have shown through the mapping, and
    // then the bytes read are in doubt, and so is the file.
    std::future<std::optional<StreamHash>> later;
    bool lost = false;

    void hashLater(std::shared_ptr<const Bytes> read, fs::path path) {
        const auto task = [read = std::move(read), path = std::move(path),
                           before = identity]() -> std::optional<StreamHash> {
            StreamHash taken;
            taken.update(read->view());
            if (read->data) return taken;  // a copy of its own, which nothing else changes
            native::FileIdentity after;
            if (native::fileIdentity(path, after)) return std::nullopt;
            const bool sameFile = after.volume == before.volume && after.file == before.file;
            if (sameFile && !(after == before)) return std::nullopt;
            return taken;
        };
        later = std::async(kAside, task);
    }
    void set(const StreamHash& taken) {
        later = {};
        hash = taken;
        lost = false;
    }
    // The hash of what the file should hold; null when it cannot be known.
    StreamHash* expected() {
        if (later.valid()) {
            if (const std::optional<StreamHash> taken = later.get())
                hash = *taken;
            else
                lost = true;
        }
        return lost ? nullptr : &hash;
    }
};

struct LibraryFile::State {
    fs::path path;
    std::chrono::milliseconds lockWait{};
    std::chrono::milliseconds settle{};
    std::optional<Error> unsavedTidy;
    std::optional<InterruptedWrite> interrupted;
    // Set by the first successful openLibrary(): a rewrite needs a table read from the file.
    bool opened = false;
    // False once the file was found changed outside, or before it was read.
    bool inSync = false;
    // Why inSync is false when that was this run's own failure to read or write the file,
    // not another program's write: the message then names that failure.
    std::optional<native::Failure> lostBy;
    Known known;
    // Entries appended since the last compaction: in the file, never in the table.
    std::string appended;
};

namespace {

// UTF-8 for the message box; on Linux the name's own bytes, which are UTF-8 unless the
// name is not valid text (the window then shows replacement characters, never nothing).
std::string displayPath(const fs::path& path) {
#ifdef _WIN32
    try {
        const std::u8string u8 = path.u8string();
        return std::string(u8.begin(), u8.end());
    } catch (...) {
        return "?";
    }
#else
    return path.native();
#endif
}

Error systemError(Operation operation, const fs::path& path, const native::Failure& failure) {
    Error error;
    error.operation = operation;
    error.path = displayPath(path);
    error.code = failure.code;
    error.reason = failure.reason;
    error.otherCopyWriting = failure.otherCopy;
    error.inFolder = failure.inFolder;
    error.mayBeSaved = failure.mayBeWritten;
    if (!failure.lock.empty()) error.lockPath = displayPath(failure.lock);
    error.notDurable = failure.notDurable;
    return error;
}

// Byte-order marks of UTF-32 before UTF-16's, whose LE mark begins UTF-32 LE's.
Foreign foreignKind(std::string_view bytes) {
    const auto starts = [&](std::string_view mark) { return bytes.starts_with(mark); };
    using namespace std::string_view_literals;
    if (starts("\xFF\xFE\0\0"sv) || starts("\0\0\xFE\xFF"sv)) return Foreign::Utf32;
    if (starts("\xFF\xFE"sv) || starts("\xFE\xFF"sv)) return Foreign::Utf16;
    // Text in the code page holds no NUL; a stray one is kept, many mean another format,
    // unless a title line shows a library (whose entries may hold them: it wrote them).
    const std::string_view head = bytes.substr(0, 4096);
    if (head.find(TitleMarker) != std::string_view::npos) return Foreign::None;
    std::size_t nulsAt[2] = {0, 0};  // at even and at odd offsets
    for (std::size_t i = 0; i < head.size(); ++i)
        if (head[i] == '\0') ++nulsAt[i % 2];
    const std::size_t nuls = nulsAt[0] + nulsAt[1];
    // UTF-16 without a mark: Chinese text has few NULs, but those it has (the high bytes of
    // ASCII) all fall on one side, and its line ends are CR and LF each widened by a NUL.
    const auto alignedAt = [&](std::string_view lineEnd) {
        for (std::size_t at = head.find(lineEnd); at != std::string_view::npos;
             at = head.find(lineEnd, at + 1))
            if (at % 2 == 0) return true;
        return false;
    };
    const bool oneSide = nuls >= 4 && std::max(nulsAt[0], nulsAt[1]) * 10 >= nuls * 9;
    if (oneSide && nulsAt[1] > nulsAt[0] && alignedAt("\r\0\n\0"sv)) return Foreign::Utf16;
    if (oneSide && nulsAt[0] > nulsAt[1] && alignedAt("\0\r\0\n"sv)) return Foreign::Utf16;
    if (nuls >= 4 && nuls * 32 >= head.size()) return Foreign::Binary;
    return Foreign::None;
}

// Once the file was replaced, a mapping of the old one is the last hold on it, and the system
// frees it when that goes: tens of milliseconds for a large library, which nobody need wait
// for (the old file's descriptor is let go the same way).
void letGoAside(std::shared_ptr<Bytes>&& bytes) {
    std::function<void()> letGo = [held = std::move(bytes)]() mutable { held.reset(); };
    // No thread to be had: let go here, once the work that holds it is gone.
    (void)cores::runAside(letGo);
}

Error plainError(Operation operation, const fs::path& path, std::string reason, int code = 0) {
    Error error;
    error.operation = operation;
    error.path = displayPath(path);
    error.code = code;
    error.reason = std::move(reason);
    return error;
}

// Runs `work`, turning anything thrown into an Error: nothing escapes the engine.
template <class Work>
Status guarded(Operation operation, const fs::path& path, Work&& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return plainError(operation, path, std::generic_category().message(ENOMEM), ENOMEM);
    } catch (const std::exception& e) {
        return plainError(operation, path, e.what());
    } catch (...) {
        return plainError(operation, path, "unexpected failure");
    }
}

using Clock = std::chrono::system_clock;

// From this size on, a file's hash at open is taken on a thread of its own.
constexpr std::size_t kHashAside = std::size_t{1} << 20;

// File times are in the system clock's nanoseconds since 1970. `seen` is taken before the
// identity, so that the times are compared with a moment no later than their reading.
bool settledAt(const native::FileIdentity& identity, Clock::time_point seen,
               std::chrono::milliseconds settle) {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(seen.time_since_epoch()).count();
    const std::int64_t margin = std::chrono::nanoseconds(settle).count();
    return std::max(identity.modified, identity.changed) < now - margin;
}

// After this run wrote the file: its identity from now on. False when it cannot be taken.
bool noteWritten(const fs::path& path, std::chrono::milliseconds settle, Known& known) {
    const Clock::time_point seen = Clock::now();
    if (native::fileIdentity(path, known.identity)) return false;
    known.settled = settledAt(known.identity, seen, settle);
    return true;
}

// The first half of the check whether the file still holds what this run last read or wrote:
// one look at its identity. `bytesDecide` is set unless the identity, unchanged and with old
// times, already proves it. Call with the write lock held.
native::Result identityHolds(const fs::path& path, const Known& known, bool& bytesDecide) {
    native::FileIdentity now;
    if (auto failure = native::fileIdentity(path, now)) return failure;
    bytesDecide = !(now == known.identity && known.settled);
    return {};
}

// The second half: the bytes decide (another program may have saved the same bytes anew).
// `seen` is a moment before the identity was looked at.
native::Result bytesHold(const fs::path& path, std::chrono::milliseconds settle,
                         Clock::time_point seen, Known& known, bool& holds) {
    holds = false;
    StreamHash actual;
    native::FileIdentity now;
    if (auto failure = native::hashMappedFile(path, actual, &now)) return failure;
    const StreamHash* expected = known.expected();
    if (!expected || !(actual == *expected)) return {};
    known.identity = now;
    known.settled = settledAt(now, seen, settle);
    holds = true;
    return {};
}

native::Result stillHolds(const fs::path& path, std::chrono::milliseconds settle, Known& known,
                          bool& holds) {
    const Clock::time_point seen = Clock::now();
    bool bytesDecide = false;
    if (auto failure = identityHolds(path, known, bytesDecide)) return failure;
    if (bytesDecide) return bytesHold(path, settle, seen, known, holds);
    holds = true;
    return {};
}

// What a write that this run could not finish or check says of the file afterwards.
native::Failure unknownAfterWrite() {
    return native::Failure{0, "the state of the file after the write could not be read"};
}

Error notKnownError(const fs::path& path, const native::Failure& lostBy) {
    Error error = systemError(Operation::Rewrite, path, lostBy);
    error.notKnown = true;
    return error;
}

Error changedOutsideError(const fs::path& path) {
    Error error =
        plainError(Operation::Rewrite, path, "the library was changed outside this program");
    error.changedOutside = true;
    return error;
}

}  // namespace

LibraryFile::LibraryFile(fs::path path, std::chrono::milliseconds lockWait,
                         std::chrono::milliseconds settle)
    : m_state(std::make_unique<State>()) {
    m_state->path = std::move(path);
    m_state->lockWait = lockWait;
    m_state->settle = settle;
}

LibraryFile::~LibraryFile() = default;

const fs::path& LibraryFile::path() const {
    return m_state->path;
}

const std::optional<Error>& LibraryFile::unsavedTidy() const {
    return m_state->unsavedTidy;
}

const std::optional<InterruptedWrite>& LibraryFile::interruptedWrite() const {
    return m_state->interrupted;
}

std::optional<InterruptedWrite> LibraryFile::takeInterruptedWrite() {
    return std::exchange(m_state->interrupted, std::nullopt);
}

namespace {

std::optional<InterruptedWrite> interruptedWriteFound(const fs::path& path,
                                                      const native::WriteLock& lock) {
    using Outcome = native::InterruptedWrite::Outcome;
    const auto& found = lock.found();
    if (!found) return std::nullopt;
    InterruptedWrite note;
    note.finished = found->outcome == Outcome::Finished;
    note.undone = found->outcome == Outcome::Undone;
    note.library = displayPath(path);
    if (found->outcome == Outcome::KeptAside) note.keptAside = displayPath(found->kept);
    return note;
}

}  // namespace

Status LibraryFile::openLibrary(EntryTable& table) {
    State& s = *m_state;
    std::shared_ptr<const Bytes> bytes;
    std::optional<Error> unsaved;
    std::optional<InterruptedWrite> interrupted;
    TitleStarts titles;
    Known known;
    bool knownNow = true;  // false when the identity of what this run wrote could not be taken
    std::optional<native::Failure> lostBy;
    const Status compacted = guarded(Operation::Compact, s.path, [&]() -> Status {
        // Held from the read to the write, so that no other copy's entry lands in between.
        native::WriteLock lock;
        const native::Result locked = native::lockLibrary(s.path, s.lockWait, lock);
        interrupted = interruptedWriteFound(s.path, lock);
        native::removeStaleTemporaries(s.path, lock);
        auto original = std::make_shared<Bytes>();
        const Clock::time_point seen = Clock::now();
        if (auto failure = native::mapFile(s.path, *original, &known.identity))
            return systemError(Operation::Read, s.path, *failure);
        if (const Foreign kind = foreignKind(original->view()); kind != Foreign::None) {
            Error error = plainError(Operation::Read, s.path, "not text in the code page");
            error.foreign = kind;
            return error;
        }
        // The bytes as found are hashed beside the scan, on another core where the file is
        // large: the hash is taken at once, since another program's write in place would
        // show through a mapping. A file that needs tidying is written anew: its hash is
        // then not needed, and the hashing stops. Where the file's times are old, any such
        // write shows in them, and the hash can wait until after the open.
        const std::string_view found = original->view();
        known.settled = settledAt(known.identity, seen, s.settle);
        const bool hashAfter = known.settled && found.size() >= kHashAside;
        std::atomic<bool> hashWanted{true};
        const auto hashFound = [original, &hashWanted] {  // which keeps the bytes mapped
            constexpr std::size_t kPiece = std::size_t{1} << 20;
            const std::string_view all = original->view();
            StreamHash hash;
            for (std::size_t at = 0; at < all.size() && hashWanted.load(std::memory_order_relaxed);
                 at += kPiece)
                hash.update(all.substr(at, kPiece));
            return hash;
        };
        std::future<StreamHash> hashed;
        if (!hashAfter)
            hashed =
                std::async(found.size() >= kHashAside ? kAside : std::launch::deferred, hashFound);
        if (isCompact(found, titles)) {
            if (hashAfter)
                known.hashLater(original, s.path);
            else
                known.hash = hashed.get();
            bytes = std::move(original);  // nothing to write: the file stays as it is
            return {};
        }
        hashWanted = false;
        hashed = {};  // waits for the thread to stop
        // Compacted a chunk at a time straight into the new file: the whole compacted library
        // is never held in fresh memory beside the file's own pages, unless the write fails, or
        // goes into the file in place, which would change the bytes as found under this run.
        StreamHash written;
        std::shared_ptr<Bytes> held;
        StreamHash asFound;
        const auto holdCopy = [&] {
            if (held) return;
            held = std::make_shared<Bytes>(compact(found, titles));
            asFound.update(found);
        };
        native::Result failure = locked;
        if (!failure)
            failure = native::replaceFile(
                s.path,
                [&](native::BufferedWriter& out) {
                    written = StreamHash();
                    compactTo(found, [&](std::string_view piece) {
                        written.update(piece);
                        out.put(piece);
                    });
                },
                holdCopy);
        if (failure) {
            // The snippets are still readable: open from memory, the file as it was.
            unsaved = systemError(Operation::Compact, s.path, *failure);
            holdCopy();
            known.set(asFound);
            bytes = std::move(held);
            letGoAside(std::move(original));
            return {};
        }
        // Read back as any compact library is opened. What this run wrote is known by its hash;
        // should the file not be it (another program wrote in between), the table shows what
        // is there and the next write finds the file changed.
        known.set(written);
        auto readBack = std::make_shared<Bytes>();
        const Clock::time_point writtenSeen = Clock::now();
        if (auto failure = native::mapFile(s.path, *readBack, &known.identity)) {
            holdCopy();
            bytes = std::move(held);
            knownNow = false;
            lostBy = *failure;
        } else if (!isCompact(readBack->view(), titles)) {
            bytes = std::make_shared<Bytes>(compact(readBack->view(), titles));
            knownNow = false;
        } else {
            known.settled = settledAt(known.identity, writtenSeen, s.settle);
            bytes = std::move(readBack);
        }
        letGoAside(std::move(original));
        return {};
    });
    if (!compacted) return compacted;
    return guarded(Operation::Read, s.path, [&]() -> Status {
        EntryTable loaded;
        EntryTableAccess::load(loaded, bytes,
                               std::make_shared<const TitleStarts>(std::move(titles)));
        s.known = std::move(known);
        s.inSync = knownNow;
        s.lostBy = std::move(lostBy);
        s.unsavedTidy = std::move(unsaved);
        s.interrupted = std::move(interrupted);
        s.opened = true;
        s.appended.clear();
        table = std::move(loaded);
        return {};
    });
}

Status LibraryFile::appendEntry(std::u16string_view title, std::u16string_view content) {
    State& s = *m_state;
    return guarded(Operation::Append, s.path, [&]() -> Status {
        // Encoded in full first: text the code page cannot store leaves the file untouched.
        std::string bytes = "\r\n";
        bytes += TitleMarker;
        const auto encode = [&](std::u16string_view text, Field field) -> Status {
            if (const auto bad = cp936::encodeAppend(text, bytes, cp936::Escapes::Refuse)) {
                Error error = plainError(Operation::Encode, s.path,
                                         "the code page cannot store this character");
                error.field = field;
                error.character = bad->character;
                error.position = bad->position;
                return error;
            }
            bytes += "\r\n";
            return {};
        };
        if (Status status = encode(title, Field::Title); !status) return status;
        const std::size_t contentAt = bytes.size();
        if (Status status = encode(content, Field::Content); !status) return status;
        // A line left empty inside the content is stored as one the next start keeps.
        const std::string kept = blank_lines::keep(
            std::string_view(bytes).substr(contentAt, bytes.size() - 2 - contentAt));
        bytes.replace(contentAt, bytes.size() - 2 - contentAt, kept);

        native::WriteLock lock;
        const native::Result locked = native::lockLibrary(s.path, s.lockWait, lock);
        if (auto found = interruptedWriteFound(s.path, lock)) s.interrupted = std::move(found);
        if (locked) return systemError(Operation::Append, s.path, *locked);
        // The expected state can only be carried forward when the file held it before.
        bool wasInSync = false;
        if (s.inSync) {
            if (auto failure = stillHolds(s.path, s.settle, s.known, wasInSync)) {
                wasInSync = false;
                s.lostBy = *failure;
            } else if (!wasInSync) {
                s.lostBy.reset();  // another program's change
            }
        }
        if (auto failure = native::appendFile(s.path, bytes)) {
            if (failure->mayBeWritten) {  // this run no longer knows the file
                s.inSync = false;
                s.lostBy = *failure;
            }
            return systemError(Operation::Append, s.path, *failure);
        }
        s.appended += bytes;
        if (wasInSync) {
            StreamHash* expected = s.known.expected();
            if (expected) expected->update(bytes);
            s.inSync = expected && noteWritten(s.path, s.settle, s.known);
            if (!s.inSync) s.lostBy = unknownAfterWrite();
        } else {
            s.inSync = false;
        }
        return {};
    });
}

Status LibraryFile::rewriteLibrary(const EntryTable& table) {
    State& s = *m_state;
    return guarded(Operation::Rewrite, s.path, [&]() -> Status {
        if (!s.opened) return plainError(Operation::Rewrite, s.path, "the library was not read");
        native::WriteLock lock;
        const native::Result locked = native::lockLibrary(s.path, s.lockWait, lock);
        if (auto found = interruptedWriteFound(s.path, lock)) s.interrupted = std::move(found);
        if (locked) return systemError(Operation::Rewrite, s.path, *locked);
        if (!s.inSync)
            return s.lostBy ? notKnownError(s.path, *s.lostBy) : changedOutsideError(s.path);
        const Clock::time_point seen = Clock::now();
        bool bytesDecide = false;
        // A failed check read is a failed rewrite: nothing was written.
        if (auto failure = identityHolds(s.path, s.known, bytesDecide))
            return failure->code == ENOENT ? changedOutsideError(s.path)
                                           : systemError(Operation::Rewrite, s.path, *failure);
        // Where the bytes decide, they are read on another core while the new file is
        // written beside the library, and the new file takes its place only if they hold.
        struct Checked {
            native::Result failure;
            bool holds = false;
        };
        const auto checkBytes = [&] {
            Checked checked;
            checked.failure = bytesHold(s.path, s.settle, seen, s.known, checked.holds);
            return checked;
        };
        std::future<Checked> bytesChecked;
        if (bytesDecide) bytesChecked = std::async(kAside, checkBytes);
        std::optional<Status> refused;
        const auto mayCommit = [&]() -> native::Result {
            if (!bytesChecked.valid()) return {};
            const Checked checked = bytesChecked.get();
            if (checked.failure && checked.failure->code != ENOENT)
                refused = systemError(Operation::Rewrite, s.path, *checked.failure);
            else if (!checked.holds)
                refused = changedOutsideError(s.path);
            if (!refused) return {};
            return native::Failure{ECANCELED, "the check refused the rewrite"};
        };

        // The slots' pieces are gathered into large blocks (two small pieces per entry would
        // cost a hash call each), and each block is hashed and written on another core while
        // the next is gathered.
        StreamHash written;
        constexpr std::size_t kGather = std::size_t{2} << 20;  // past the writer's own block
        std::string blocks[2];
        for (std::string& block : blocks) block.reserve(kGather);
        std::size_t filling = 0;
        std::future<void> writing;
        const auto hand = [&](native::BufferedWriter& out) {
            if (writing.valid()) writing.get();  // the other block is free again
            std::string& block = blocks[filling];
            const auto hashAndPut = [&written, &out, &block] {
                written.update(block);
                out.put(block);
                block.clear();
            };
            writing = std::async(kAside, hashAndPut);
            filling ^= 1;
        };
        const auto put = [&](native::BufferedWriter& out, std::string_view bytes) {
            if (blocks[filling].size() + bytes.size() > kGather) hand(out);
            blocks[filling] += bytes;
        };
        const auto produce = [&](native::BufferedWriter& out) {
            // The other core writes into `out`: it is done before this returns, also when
            // something throws.
            struct Join {
                std::future<void>& pending;
                ~Join() {
                    if (pending.valid()) pending.wait();
                }
            } join{writing};
            EntryTableAccess::write(table, [&](std::string_view bytes) { put(out, bytes); });
            put(out, s.appended);
            hand(out);
            writing.get();
        };
        // The table may read the file through a mapping, which an in-place write would change
        // under it: the next rewrite would then write bytes this run never read.
        if (auto failure = native::replaceFile(
                s.path, produce, [&] { EntryTableAccess::ownBytes(table); }, mayCommit)) {
            if (refused) return *refused;
            if (failure->mayBeWritten) {  // this run no longer knows the file
                s.inSync = false;
                s.lostBy = *failure;
            }
            return systemError(Operation::Rewrite, s.path, *failure);
        }
        s.known.set(written);
        s.inSync = noteWritten(s.path, s.settle, s.known);
        if (s.inSync)
            s.lostBy.reset();
        else
            s.lostBy = unknownAfterWrite();
        return {};
    });
}

}  // namespace quarnel
