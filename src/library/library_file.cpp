#include "library/library_file.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "library/blank_lines.h"
#include "library/block_ring.h"
#include "library/change_check.h"
#include "library/compaction.h"
#include "library/cp936.h"
#include "library/entry_table_storage.h"
#include "library/mapped_file.h"
#include "library/native_file.h"
#include "library/spare_cores.h"
#include "library/stream_hash.h"

namespace quarnel {

namespace fs = std::filesystem;

struct LibraryFile::State {
    State(fs::path path, std::chrono::milliseconds lockWait, std::chrono::milliseconds settle)
        : path(std::move(path)), lockWait(lockWait), settle(settle), check(settle) {}

    fs::path path;
    std::chrono::milliseconds lockWait;
    std::chrono::milliseconds settle;
    std::optional<Error> unsavedTidy;
    std::optional<InterruptedWrite> interrupted;
    // Set by the first successful openLibrary(): a rewrite needs a table read from the file.
    bool opened = false;
    // What this run knows the file to hold; nothing once it was found changed outside.
    ChangeCheck check;
    // Why the check knows nothing when that was this run's own failure to read or write the
    // file, not another program's write: the message then names that failure.
    std::optional<native::Failure> lostBy;
    // Entries appended since the last compaction: in the file, never in the table.
    std::string appended;
    // The file the last rewrite or the open's tidy replaced, still open, until
    // letGoOfReplaced().
    native::KeptFile replaced;
    // Where letGoOfReplaced() closes such a file; declared after it, so that it is done with
    // it before the file is.
    spare_cores::Aside releasing;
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

Error changedOutsideError(Operation operation, const fs::path& path) {
    Error error = plainError(operation, path, "the library was changed outside this program");
    error.changedOutside = true;
    return error;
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

// What the check of a write found. A failed look at the file is a failed write: nothing was
// written. A file gone was changed outside.
Status checked(Operation operation, const fs::path& path, const native::Result& failure,
               bool holds) {
    if (failure && failure->code != ENOENT) return systemError(operation, path, *failure);
    if (failure || !holds) return changedOutsideError(operation, path);
    return {};
}

// The failure a refusing check hands the write to end it; the caller reports the refusal.
native::Failure refusal() {
    return native::Failure{ECANCELED, "the check refused the write"};
}

// ---- The open: read, tidy where needed, load.

// A small file is hashed as it is read whatever its times: that costs next to nothing, and a
// change in place that leaves its bytes as they were is then no change.
constexpr std::size_t kAlwaysHashed = std::size_t{1} << 20;
// How often the tidy reads the file again when another program changed it before the commit.
constexpr int kTidyAttempts = 3;

// What the open makes of the file: the bytes the table reads and their title lines, what this
// run knows the file to hold, and why the tidied bytes could not be saved.
struct Opening {
    std::shared_ptr<const Bytes> bytes;
    TitleStarts titles;
    ChangeCheck check;
    std::optional<Error> unsaved;
    std::optional<InterruptedWrite> interrupted;
    std::optional<native::Failure> lostBy;  // why the check knows nothing, where this run failed
    native::KeptFile replaced;              // the file the tidy replaced, still open
};

// The file as read: its bytes, mapped, and their identity, taken just after `seen`.
struct Found {
    std::shared_ptr<Bytes> bytes = std::make_shared<Bytes>();
    native::FileIdentity identity;
    ChangeCheck::Clock::time_point seen;
    // The hash of the bytes, where the scan took it (their times were too young to trust).
    std::optional<StreamHash> hash;

    std::string_view view() const { return bytes->view(); }
};

Status readFound(const fs::path& path, const ChangeCheck& check, Found& found) {
    found.seen = check.now();
    if (auto failure = native::mapFile(path, *found.bytes, &found.identity))
        return systemError(Operation::Read, path, *failure);
    if (const Foreign kind = foreignKind(found.view()); kind != Foreign::None) {
        Error error = plainError(Operation::Read, path, "not text in the code page");
        error.foreign = kind;
        return error;
    }
    return {};
}

// A compact file opens as it is, with nothing to write; false for one that needs tidying, whose
// hash, where taken, the tidy keeps.
bool openCompact(Found& found, Opening& opening) {
    const bool hashed =
        found.view().size() < kAlwaysHashed || opening.check.needsHash(found.identity, found.seen);
    StreamHash hash;
    const bool compact = isCompact(found.view(), opening.titles, hashed ? &hash : nullptr);
    if (hashed) found.hash = hash;
    if (!compact) return false;
    if (hashed)
        opening.check.note(found.identity, found.seen, hash);
    else
        opening.check.noteUnhashed(found.identity, found.seen, found.bytes);
    opening.bytes = found.bytes;
    return true;
}

// The tidied bytes in memory: where they cannot be written, or where they are written into
// the file in place, which would change the bytes as found under this run.
void holdTidied(const Found& found, Opening& opening) {
    if (!opening.bytes)
        opening.bytes = std::make_shared<Bytes>(compact(found.view(), opening.titles));
}

// The snippets are still readable: the open goes on from memory, the file as it was.
void openFromMemory(const Found& found, Error why, Opening& opening) {
    holdTidied(found, opening);
    opening.unsaved = std::move(why);
    if (!opening.check.known()) {
        if (opening.check.needsHash(found.identity, found.seen)) {
            StreamHash hash;
            if (found.hash)
                hash = *found.hash;
            else
                hash.update(found.view());
            opening.check.note(found.identity, found.seen, hash);
        } else {
            opening.check.noteUnhashed(found.identity, found.seen, found.bytes);
        }
    }
}

// How a tidy's write ended.
struct Tidied {
    native::Result failure;
    bool changed = false;  // the file no longer held what was read: nothing was written
    StreamHash written;
    TitleStarts titles;  // of what was written
    // The new file's identity as of its flush, where a rename put it in place.
    std::optional<native::FileIdentity> identity;
};

// Compacted a chunk at a time straight into the new file, hashing what is written and, where
// the times are too young to show a later change and the scan did not hash it yet, what is
// read, in the same pass; the whole tidied library is never held in fresh memory beside the
// file's own pages. Committed only if the file still holds what was read.
Tidied writeTidied(const fs::path& path, const Found& found, Opening& opening) {
    Tidied tidied;
    const bool young = opening.check.needsHash(found.identity, found.seen);
    if (!young) opening.check.noteUnhashed(found.identity, found.seen, found.bytes);
    if (young && found.hash) opening.check.note(found.identity, found.seen, *found.hash);
    const bool hashRead = young && !found.hash;
    const auto produce = [&](native::BufferedWriter& out) {
        tidied.written = StreamHash();
        StreamHash read;
        StreamHash* const asRead = hashRead ? &read : nullptr;
        // On a second core where one may be used, a block ahead of the writes; what it throws
        // comes out here, once the writes have ended.
        std::exception_ptr failed;
        const auto make = [&](const auto& put) {
            try {
                compactTo(found.view(), put, asRead, &tidied.titles);
            } catch (...) {
                failed = std::current_exception();
            }
        };
        if (!writeBeside(make, out, tidied.written)) {
            out.hashInto(tidied.written);
            make([&](std::string_view piece) { out.put(piece); });
        }
        if (failed) std::rethrow_exception(failed);
        if (hashRead) opening.check.note(found.identity, found.seen, read);
    };
    const auto mayCommit = [&]() -> native::Result {
        bool holds = false;
        native::Result failure = opening.check.holds(path, holds);
        if (failure && failure->code != ENOENT) return failure;
        if (!failure && holds) return {};
        tidied.changed = true;
        return refusal();
    };
    tidied.failure = native::replaceFile(
        path, produce, [&] { holdTidied(found, opening); }, mayCommit, &opening.replaced,
        &tidied.identity);
    return tidied;
}

// Whether the file mapped is, by its identity, the one the tidy flushed: the same file, size
// and last write. Its change time is left out, as the rename may move it. A write of the same
// size within the same tick of the clock is not seen here, as after any scan: the check before
// the next commit hashes the young file and finds it.
bool isWritten(const native::FileIdentity& mapped, const Tidied& tidied) {
    return tidied.identity && mapped.volume == tidied.identity->volume &&
           mapped.file == tidied.identity->file && mapped.size == tidied.identity->size &&
           mapped.modified == tidied.identity->modified;
}

// Read back as any compact library is opened, but without scanning it again where it is the
// file written, whose title starts the compaction noted. Should the file not be what this run
// wrote (another program wrote in between), the table shows what is there, and the next write
// finds the file changed.
void readBack(const fs::path& path, const Found& found, Tidied& tidied, Opening& opening) {
    auto written = std::make_shared<Bytes>();
    native::FileIdentity identity;
    const ChangeCheck::Clock::time_point seen = opening.check.now();
    if (auto failure = native::mapFile(path, *written, &identity)) {
        holdTidied(found, opening);
        opening.check.forget();
        opening.lostBy = *failure;
    } else if (isWritten(identity, tidied)) {
        opening.titles = std::move(tidied.titles);
        opening.check.note(identity, seen, tidied.written);
        opening.bytes = std::move(written);
    } else if (!isCompact(written->view(), opening.titles)) {
        opening.bytes = std::make_shared<Bytes>(compact(written->view(), opening.titles));
        opening.check.forget();
    } else {
        opening.check.note(identity, seen, tidied.written);
        opening.bytes = std::move(written);
    }
}

// The lock is held from the read to the commit, so that no other copy's entry lands in
// between; another program's change is found by the check before the commit, and the file is
// then read again.
Status readTidied(const fs::path& path, std::chrono::milliseconds lockWait, Opening& opening) {
    native::WriteLock lock;
    const native::Result locked = native::lockLibrary(path, lockWait, lock);
    opening.interrupted = interruptedWriteFound(path, lock);
    native::removeStaleTemporaries(path, lock);
    for (int attempt = 1;; ++attempt) {
        Found found;
        opening.bytes.reset();
        opening.check.forget();
        opening.lostBy.reset();
        if (Status status = readFound(path, opening.check, found); !status) return status;
        if (openCompact(found, opening)) return {};
        if (locked) {
            openFromMemory(found, systemError(Operation::Compact, path, *locked), opening);
            return {};
        }
        Tidied tidied = writeTidied(path, found, opening);
        if (!tidied.failure) {
            readBack(path, found, tidied, opening);
            return {};
        }
        if (!tidied.changed) {
            openFromMemory(found, systemError(Operation::Compact, path, *tidied.failure), opening);
            return {};
        }
        if (attempt == kTidyAttempts) {
            openFromMemory(found, changedOutsideError(Operation::Compact, path), opening);
            opening.check.forget();  // this run never read the file as it is now
            return {};
        }
    }
}

// ---- The append and the rewrite.

// CR LF, TitleMarker + title CR LF, content CR LF: encoded in full first, so that text the
// code page cannot store leaves the file untouched.
Status encodeEntry(const fs::path& path, std::u16string_view title, std::u16string_view content,
                   std::string& bytes) {
    bytes = "\r\n";
    bytes += TitleMarker;
    const auto encode = [&](std::u16string_view text, Field field) -> Status {
        if (const auto bad = cp936::encodeAppend(text, bytes, cp936::Escapes::Refuse)) {
            Error error =
                plainError(Operation::Encode, path, "the code page cannot store this character");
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
    const std::string kept =
        blank_lines::keep(std::string_view(bytes).substr(contentAt, bytes.size() - 2 - contentAt));
    bytes.replace(contentAt, bytes.size() - 2 - contentAt, kept);
    return {};
}

}  // namespace

LibraryFile::LibraryFile(fs::path path, std::chrono::milliseconds lockWait,
                         std::chrono::milliseconds settle)
    : m_state(std::make_unique<State>(std::move(path), lockWait, settle)) {}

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

Status LibraryFile::openLibrary(EntryTable& table) {
    State& s = *m_state;
    Opening opening{{}, {}, ChangeCheck(s.settle), {}, {}, {}, {}};
    const Status read = guarded(Operation::Compact, s.path,
                                [&] { return readTidied(s.path, s.lockWait, opening); });
    if (!read) return read;
    return guarded(Operation::Read, s.path, [&]() -> Status {
        EntryTable loaded;
        EntryTableAccess::load(loaded, opening.bytes,
                               std::make_shared<const TitleStarts>(std::move(opening.titles)));
        s.check = std::move(opening.check);
        s.lostBy = std::move(opening.lostBy);
        s.unsavedTidy = std::move(opening.unsaved);
        s.interrupted = std::move(opening.interrupted);
        s.replaced = std::move(opening.replaced);
        s.opened = true;
        s.appended.clear();
        table = std::move(loaded);
        return {};
    });
}

Status LibraryFile::appendEntry(std::u16string_view title, std::u16string_view content) {
    State& s = *m_state;
    return guarded(Operation::Append, s.path, [&]() -> Status {
        std::string bytes;
        if (Status status = encodeEntry(s.path, title, content, bytes); !status) return status;
        native::WriteLock lock;
        if (Status status = lockFor(Operation::Append, lock); !status) return status;
        // What this run knows can only be carried forward when the file held it before.
        bool held = false;
        if (s.check.known()) {
            if (auto failure = s.check.holds(s.path, held)) {
                held = false;
                s.lostBy = *failure;
            } else if (!held) {
                s.lostBy.reset();  // another program's change
            }
        }
        if (auto failure = native::appendFile(s.path, bytes)) {
            if (failure->mayBeWritten) lose(*failure);  // this run no longer knows the file
            return systemError(Operation::Append, s.path, *failure);
        }
        s.appended += bytes;
        if (!held) {
            s.check.forget();
        } else if (!s.check.noteAppended(s.path, bytes)) {
            s.lostBy = unknownAfterWrite();
        }
        return {};
    });
}

// Closed on another core where there is one: the system frees the old file's pages as it
// closes (10 ms and more at a million entries), and the window then waits for none of it.
void LibraryFile::letGoOfReplaced() {
    State& s = *m_state;
    if (!s.replaced.held()) return;
    auto kept = std::make_shared<native::KeptFile>(std::move(s.replaced));
    s.releasing.run([kept] { *kept = native::KeptFile(); });
}

Status LibraryFile::rewriteLibrary(const EntryTable& table) {
    State& s = *m_state;
    return guarded(Operation::Rewrite, s.path, [&]() -> Status {
        if (!s.opened) return plainError(Operation::Rewrite, s.path, "the library was not read");
        native::WriteLock lock;
        if (Status status = lockFor(Operation::Rewrite, lock); !status) return status;
        if (Status status = checkBeforeWriting(); !status) return status;
        return writeTable(table);
    });
}

// Takes the write lock, noting an interrupted write of an earlier run that it met.
Status LibraryFile::lockFor(Operation operation, native::WriteLock& lock) {
    State& s = *m_state;
    const native::Result locked = native::lockLibrary(s.path, s.lockWait, lock);
    if (auto found = interruptedWriteFound(s.path, lock)) s.interrupted = std::move(found);
    if (locked) return systemError(operation, s.path, *locked);
    return {};
}

// This run no longer knows what the file holds, through its own failure.
void LibraryFile::lose(const native::Failure& failure) {
    m_state->check.forget();
    m_state->lostBy = failure;
}

// Refuses at once a rewrite the check before the commit would refuse.
Status LibraryFile::checkBeforeWriting() {
    State& s = *m_state;
    if (!s.check.known())
        return s.lostBy ? notKnownError(s.path, *s.lostBy)
                        : changedOutsideError(Operation::Rewrite, s.path);
    bool holds = false;
    const native::Result failure = s.check.mayHold(s.path, holds);
    return checked(Operation::Rewrite, s.path, failure, holds);
}

// The table's entries and those appended in this run, written beside the library and hashed as
// they are written (made and hashed on another core while this one writes, where there is
// one); committed only if the file still holds what this run knows.
Status LibraryFile::writeTable(const EntryTable& table) {
    State& s = *m_state;
    StreamHash written;
    const auto produce = [&](native::BufferedWriter& out) {
        written = StreamHash();
        const auto make = [&](auto&& put) {
            EntryTableAccess::write(table, put);
            put(std::string_view(s.appended));
        };
        if (writeBeside(make, out, written)) return;
        out.hashInto(written);
        make([&](std::string_view piece) { out.put(piece); });
    };
    std::optional<Status> refused;
    const auto mayCommit = [&]() -> native::Result {
        bool holds = false;
        const native::Result failure = s.check.holds(s.path, holds);
        if (Status status = checked(Operation::Rewrite, s.path, failure, holds); !status) {
            refused = std::move(status);
            return refusal();
        }
        return {};
    };
    // The table may read the file through a mapping, which an in-place write would change under
    // it: the next rewrite would then write bytes this run never read. The file a rename
    // replaces is kept open, so that the system frees it (10 ms and more at a million entries)
    // only once the deletion shows.
    native::KeptFile replaced;
    const native::Result failure = native::replaceFile(
        s.path, produce, [&] { EntryTableAccess::ownBytes(table); }, mayCommit, &replaced);
    if (replaced.held()) s.replaced = std::move(replaced);
    if (failure) {
        if (refused) return *refused;
        if (failure->mayBeWritten) lose(*failure);  // this run no longer knows the file
        return systemError(Operation::Rewrite, s.path, *failure);
    }
    if (s.check.noteWritten(s.path, written))
        s.lostBy.reset();
    else
        s.lostBy = unknownAfterWrite();
    return {};
}

}  // namespace quarnel
