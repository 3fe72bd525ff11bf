#include "library/library_file.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "library/compaction.h"
#include "library/cp936.h"
#include "library/entry_table_storage.h"
#include "library/mapped_file.h"
#include "library/native_file.h"
#include "library/stream_hash.h"

namespace quarnel {

namespace fs = std::filesystem;

struct LibraryFile::State {
    fs::path path;
    std::chrono::milliseconds lockWait{};
    std::optional<Error> unsavedTidy;
    // Set by the first successful openLibrary(): a rewrite needs a table read from the file.
    bool opened = false;
    // What the file holds as far as this run knows; `inSync` is false once the file was
    // found changed outside, or before it was read. Right after a compaction that wrote, the
    // hash of its bytes is taken only when first needed, so that opening does not pay for it.
    bool inSync = false;
    StreamHash expectedHash;
    std::shared_ptr<const Bytes> expectedBytes;

    StreamHash& expected() {
        if (expectedBytes) {
            expectedHash = StreamHash();
            expectedHash.update(expectedBytes->view());
            expectedBytes.reset();
        }
        return expectedHash;
    }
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
    const auto nuls = static_cast<std::size_t>(std::count(head.begin(), head.end(), '\0'));
    if (nuls >= 4 && nuls * 32 >= head.size() && head.find(TitleMarker) == std::string_view::npos)
        return Foreign::Binary;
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

}  // namespace

LibraryFile::LibraryFile(fs::path path, std::chrono::milliseconds lockWait)
    : m_state(std::make_unique<State>()) {
    m_state->path = std::move(path);
    m_state->lockWait = lockWait;
}

LibraryFile::~LibraryFile() = default;

const fs::path& LibraryFile::path() const {
    return m_state->path;
}

const std::optional<Error>& LibraryFile::unsavedTidy() const {
    return m_state->unsavedTidy;
}

Status LibraryFile::openLibrary(EntryTable& table) {
    State& s = *m_state;
    std::shared_ptr<const Bytes> bytes;
    std::shared_ptr<const Bytes> onDisk;  // what the file holds when the tidy stays unwritten
    std::optional<Error> unsaved;
    TitleStarts titles;
    StreamHash hash;
    bool unchanged = false;
    const Status compacted = guarded(Operation::Compact, s.path, [&]() -> Status {
        // Held from the read to the write, so that no other copy's entry lands in between.
        native::WriteLock lock;
        const native::Result locked = native::lockLibrary(s.path, s.lockWait, lock);
        native::removeStaleTemporaries(s.path, lock);
        auto original = std::make_shared<Bytes>();
        if (auto failure = native::mapFile(s.path, *original))
            return systemError(Operation::Read, s.path, *failure);
        if (const Foreign kind = foreignKind(original->view()); kind != Foreign::None) {
            Error error = plainError(Operation::Read, s.path, "not text in the code page");
            error.foreign = kind;
            return error;
        }
        // The bytes as found are hashed on the way, since another program's write in place
        // would show through a mapping.
        unchanged = isCompact(original->view(), titles, &hash);
        if (unchanged) {
            bytes = std::move(original);  // nothing to write: the file stays as it is
            return {};
        }
        auto result = std::make_shared<Bytes>(compact(original->view(), titles));
        native::Result failure = locked;
        if (!failure)
            failure = native::replaceFile(
                s.path, [&](native::BufferedWriter& out) { out.put(result->view()); });
        // The snippets are still readable: open from memory, the file as it was.
        if (failure) {
            unsaved = systemError(Operation::Compact, s.path, *failure);
            onDisk = std::move(original);
        }
        original.reset();
        bytes = std::move(result);
        return {};
    });
    if (!compacted) return compacted;
    return guarded(Operation::Read, s.path, [&]() -> Status {
        EntryTable loaded;
        EntryTableAccess::load(loaded, bytes,
                               std::make_shared<const TitleStarts>(std::move(titles)));
        s.expectedBytes.reset();
        if (unchanged) {
            s.expectedHash = hash;
        } else if (onDisk) {  // at once too: it may be a mapping
            s.expectedHash = StreamHash();
            s.expectedHash.update(onDisk->view());
        } else {
            s.expectedBytes = std::move(bytes);
        }
        s.unsavedTidy = std::move(unsaved);
        s.inSync = true;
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
        if (Status status = encode(content, Field::Content); !status) return status;

        native::WriteLock lock;
        if (auto failure = native::lockLibrary(s.path, s.lockWait, lock))
            return systemError(Operation::Append, s.path, *failure);
        // The expected state can only be carried forward when the file held it before.
        bool wasInSync = false;
        if (s.inSync) {
            StreamHash actual;
            wasInSync = !native::hashMappedFile(s.path, actual) && actual == s.expected();
        }
        if (auto failure = native::appendFile(s.path, bytes)) {
            if (failure->mayBeWritten) s.inSync = false;  // this run no longer knows the file
            return systemError(Operation::Append, s.path, *failure);
        }
        s.appended += bytes;
        if (wasInSync)
            s.expected().update(bytes);
        else
            s.inSync = false;
        return {};
    });
}

Status LibraryFile::rewriteLibrary(const EntryTable& table) {
    State& s = *m_state;
    return guarded(Operation::Rewrite, s.path, [&]() -> Status {
        if (!s.opened) return plainError(Operation::Rewrite, s.path, "the library was not read");
        native::WriteLock lock;
        if (auto failure = native::lockLibrary(s.path, s.lockWait, lock))
            return systemError(Operation::Rewrite, s.path, *failure);
        StreamHash actual;
        const auto failure = native::hashMappedFile(s.path, actual);
        // A failed check read is a failed rewrite: nothing was written.
        if (failure && failure->code != ENOENT)
            return systemError(Operation::Rewrite, s.path, *failure);
        if (!s.inSync || failure || !(actual == s.expected())) {
            Error error = plainError(Operation::Rewrite, s.path,
                                     "the library was changed outside this program");
            error.changedOutside = true;
            return error;
        }

        // The slots' pieces are gathered into large blocks, each hashed and written in one go:
        // two small pieces per entry would cost a hash call each.
        StreamHash written;
        constexpr std::size_t kGather = std::size_t{2} << 20;  // past the writer's own block
        std::string gathered;
        gathered.reserve(kGather);
        const auto flush = [&](native::BufferedWriter& out) {
            written.update(gathered);
            out.put(gathered);
            gathered.clear();
        };
        const auto put = [&](native::BufferedWriter& out, std::string_view bytes) {
            if (gathered.size() + bytes.size() > kGather) flush(out);
            gathered += bytes;
        };
        const auto produce = [&](native::BufferedWriter& out) {
            EntryTableAccess::write(table, [&](std::string_view bytes) { put(out, bytes); });
            put(out, s.appended);
            flush(out);
        };
        // The table may read the file through a mapping, which an in-place write would change
        // under it: the next rewrite would then write bytes this run never read.
        if (auto failure =
                native::replaceFile(s.path, produce, [&] { EntryTableAccess::ownBytes(table); })) {
            if (failure->mayBeWritten) s.inSync = false;  // this run no longer knows the file
            return systemError(Operation::Rewrite, s.path, *failure);
        }
        s.expectedHash = written;
        s.expectedBytes.reset();
        return {};
    });
}

}  // namespace quarnel
