// Bad-input catalogue, engine rows about writing: read-only file or folder (as an ordinary
// user, since root passes every permission check), a real full filesystem, and a library
// changed by another program. The write-fault seam's full disk is in tests/library.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "fault_support.h"
#include "library/library_file.h"
#include "library_on_disk.h"
#include "unprivileged.h"

namespace {

using quarnel::test::readBytes;
using quarnel::test::TempFolder;
using quarnel::test::writeBytes;

// The same two entries as kCompact, but with an empty line before each title and no line end after
// b1. Opening it therefore has something to tidy, and a successful tidy leaves exactly kCompact.
const std::string kLoose = "\r\n----------A\r\na1\r\n\r\n----------B\r\nb1";
const std::string kCompact = "----------A\r\na1\r\n----------B\r\nb1\r\n";

enum class Step { Open, Rewrite, Append };

// Opens the library as a run does, then deletes the first entry or appends one.
quarnel::Status runStep(const std::filesystem::path& path, Step step) {
    // One LibraryFile serves both the opening and the step after it, so the rewrite is judged
    // against the file as this run read it.
    quarnel::LibraryFile file(path);
    quarnel::EntryTable table;
    if (quarnel::Status s = file.openLibrary(table); !s) return s;
    // A tidy that could not be written (the library opens from memory) is what opening reports.
    if (step == Step::Open && file.unsavedTidy()) return *file.unsavedTidy();
    // The other steps pass over an unsaved tidy, so their rows start from bytes that need none;
    // otherwise a failed tidy would go unnoticed here.
    if (step == Step::Rewrite) {
        table.blank(0);
        return file.rewriteLibrary(table);
    }
    if (step == Step::Append) return file.appendEntry(u"N", u"n");
    return {};
}

// The modes are set on a folder and the one library file in it before the step runs. The bytes are
// pointed to, not copied, so they must be constants that live as long as the tests.
struct PermissionRow {
    const char* row;
    mode_t folderMode;
    mode_t fileMode;
    const std::string* bytes;
    Step step;
    bool ok;  // otherwise refused with EACCES and the file unchanged
    // Compared only when the row expects a refusal; rows that succeed leave it at its default.
    quarnel::Operation operation;
};

const PermissionRow kPermissionRows[] = {
    // A read-only file is the user's "do not change": nothing rewrites or appends to it.
    {"readOnlyFile_compactionRefused", 0755, 0444, &kLoose, Step::Open, false,
     quarnel::Operation::Compact},
    {"readOnlyFile_compactFileOpens", 0755, 0444, &kCompact, Step::Open, true, {}},
    {"readOnlyFile_rewriteRefused", 0755, 0444, &kCompact, Step::Rewrite, false,
     quarnel::Operation::Rewrite},
    {"readOnlyFile_appendRefused", 0755, 0444, &kCompact, Step::Append, false,
     quarnel::Operation::Append},
    // A read-only folder: no temporary file can be made for a safe replace.
    {"readOnlyFolder_compactionRefused", 0555, 0644, &kLoose, Step::Open, false,
     quarnel::Operation::Compact},
    {"readOnlyFolder_rewriteRefused", 0555, 0644, &kCompact, Step::Rewrite, false,
     quarnel::Operation::Rewrite},
    {"readOnlyFolder_appendStillWorks", 0555, 0644, &kCompact, Step::Append, true, {}},
    {"unreadableFile_readRefused", 0755, 0200, &kCompact, Step::Open, false,
     quarnel::Operation::Read},
};

class Permissions : public ::testing::TestWithParam<PermissionRow> {};

TEST_P(Permissions, asOrdinaryUser_refusedWithReasonFileUnchanged) {
    const PermissionRow& c = GetParam();
    TempFolder scratch;
    // Lets the unprivileged user pass through the scratch folder to reach the library below it.
    std::filesystem::permissions(scratch.path(), std::filesystem::perms(0755));
    const auto folder = scratch / "lib";
    std::filesystem::create_directory(folder);
    const auto path = folder / "lib.txt";
    writeBytes(path, *c.bytes);
    // The modes in the table are meant for the owner. If root kept the file, 0644 would let the
    // other user only read it, and readOnlyFolder_appendStillWorks would be refused. When the
    // tests are not run by root, the files already belong to the right user.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), faults::kNobody, faults::kNobody), 0);
        ASSERT_EQ(::chown(path.c_str(), faults::kNobody, faults::kNobody), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), c.fileMode), 0);
    // Comes after the file is written, since nothing can be created in a folder set to 0555.
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);

    std::string why;
    // The outcome is kept until the folder is writable again, so that neither a skip nor a failed
    // check leaves behind a folder whose file an ordinary user cannot remove.
    const auto outcome = faults::runUnprivileged([&] { return runStep(path, c.step); }, why);
    ::chmod(folder.c_str(), 0755);
    if (!outcome) GTEST_SKIP() << why;

    ASSERT_EQ(outcome->ok, c.ok) << "error code " << outcome->code;
    if (c.ok) {
        // An append puts an empty line before its title, so the new entry begins with CRLF even
        // though the file already ended in one.
        EXPECT_EQ(readBytes(path),
                  c.step == Step::Append ? kCompact + "\r\n----------N\r\nn\r\n" : kCompact);
    } else {
        EXPECT_EQ(outcome->code, EACCES);
        EXPECT_EQ(outcome->operation, c.operation);
        EXPECT_EQ(readBytes(path), *c.bytes);
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits. A file of mode 0444 must still be 0444 afterwards,
    // whether the step was refused or not.
    EXPECT_EQ(st.st_mode & 07777, c.fileMode) << "permissions kept";
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"lib.txt"}) << "no temporary left";
}

// The row names become the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(, Permissions, ::testing::ValuesIn(kPermissionRows),
                         [](const auto& info) { return std::string(info.param.row); });

// Never locked out: a library whose tidy cannot be written where it lies still opens (code
// -1 here means it did not), and one that another user owns in a shared sticky folder, as
// /tmp is, is tidied in place.
TEST(Lockout, symlinkIntoReadOnlyFolderOrSharedStickyFolder_libraryOpens) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the files their owners";
    TempFolder scratch;
    const auto readOnly = scratch / "ro";
    const auto sticky = scratch / "sticky";
    std::filesystem::create_directory(readOnly);
    std::filesystem::create_directory(sticky);
    writeBytes(readOnly / "real.txt", kLoose);
    std::filesystem::create_symlink(readOnly / "real.txt", scratch / "link.txt");
    // The file itself is writable by anyone, so the refusal expected below comes from its folder,
    // where no replacement can be made.
    ASSERT_EQ(::chmod((readOnly / "real.txt").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(readOnly.c_str(), 0555), 0);
    writeBytes(sticky / "lib.txt", kLoose);
    ASSERT_EQ(::chmod((sticky / "lib.txt").c_str(), 0666), 0);
    // In a sticky folder anyone may create files, but only the owner of a file or of the folder,
    // or root, may rename over it. The other user cannot replace root's file there, yet mode 0666
    // lets it write into it.
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
    // Tells apart two failures that could both carry EACCES: -1 when the library did not open, the
    // tidy's own error when it opened but could not be written. A wrong number of entries also
    // counts as a failure.
    const auto openOnly = [](const std::filesystem::path& path) -> quarnel::Status {
        quarnel::LibraryFile file(path);
        quarnel::EntryTable table;
        if (quarnel::Status s = file.openLibrary(table); !s) {
            quarnel::Error error = s.error();
            error.code = -1;
            return error;
        }
        if (file.unsavedTidy()) return *file.unsavedTidy();
        return table.entryCount() == 2 ? quarnel::Status() : quarnel::Error{};
    };

    std::string why;
    const auto viaLink =
        faults::runUnprivileged([&] { return openOnly(scratch / "link.txt"); }, why);
    if (!viaLink) GTEST_SKIP() << why;
    EXPECT_FALSE(viaLink->ok);
    EXPECT_EQ(viaLink->code, EACCES) << "opens, the tidy refused for the folder";
    EXPECT_EQ(viaLink->operation, quarnel::Operation::Compact);
    EXPECT_EQ(readBytes(readOnly / "real.txt"), kLoose);

    const auto inSticky =
        faults::runUnprivileged([&] { return openOnly(sticky / "lib.txt"); }, why);
    // The first run has shown that this machine can run code unprivileged, so a missing result is
    // now a failure and not a reason to skip.
    ASSERT_TRUE(inSticky);
    EXPECT_TRUE(inSticky->ok) << "error code " << inSticky->code;
    EXPECT_EQ(readBytes(sticky / "lib.txt"), kCompact);
    struct stat st {};
    ASSERT_EQ(::stat((sticky / "lib.txt").c_str(), &st), 0);
    // A replacement made by the other user would belong to that user; root as owner shows that the
    // bytes were written into the existing file.
    EXPECT_EQ(st.st_uid, 0u) << "the owner stays";
    ::chmod(readOnly.c_str(), 0755);
}

// A real filesystem too small for the replace or the append, where the machine lets a test
// mount one (root in a private mount namespace); otherwise skipped with the reason.
TEST(FullDisk, realSmallFilesystem_everyWriteRefusedFileUnchanged) {
    TempFolder scratch;
    // The mount is made in a forked child to keep it out of the test process. Failed checks there
    // would not reach this process, so the child sends its findings as text through the pipe:
    // nothing when all is well, "skip: " and a reason when it cannot mount.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string report;
        const auto say = [&](const std::string& line) { report += line + "\n"; };
        // Making the whole mount tree private keeps the tmpfs from spreading back to the machine's
        // own namespace. The calls stop at the first failure, so errno belongs to that one.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", scratch.path().c_str(), "tmpfs", 0, "size=1m") != 0) {
            report = std::string("skip: cannot mount a small tmpfs here: ") + std::strerror(errno);
        } else {
            // About 600 KB: it fits once, not twice.
            std::string compact;
            // An entry takes 105 bytes plus the digits of its number, so the loop stops after 5515
            // entries at 600025 bytes. Two copies need 1200050, more than the 1048576 bytes of the
            // filesystem.
            for (int i = 0; compact.size() < 600000; ++i)
                compact +=
                    "----------T" + std::to_string(i) + "\r\n" + std::string(90, 'c') + "\r\n";
            // The leading empty line gives the opening something to tidy, and so a reason to write
            // a second copy.
            std::string loose = "\r\n" + compact;
            const auto path = scratch / "lib.txt";
            const struct {
                const char* row;
                const std::string* bytes;
                Step step;
                quarnel::Operation operation;
                std::u16string content;
            } rows[] = {
                {"compaction", &loose, Step::Open, quarnel::Operation::Compact, u""},
                {"rewrite", &compact, Step::Rewrite, quarnel::Operation::Rewrite, u""},
                {"append", &compact, Step::Append, quarnel::Operation::Append,
                 std::u16string(600000, u'x')},
            };
            for (const auto& r : rows) {
                writeBytes(path, *r.bytes);
                quarnel::Status status;
                // The short entry that runStep appends would fit. This one adds 600000 characters,
                // one byte each in CP936, to a file of 600025 bytes and overruns the filesystem.
                if (r.step == Step::Append) {
                    quarnel::LibraryFile file(path);
                    status = file.appendEntry(u"N", r.content);
                } else {
                    status = runStep(path, r.step);
                }
                if (status.ok())
                    say(std::string(r.row) + ": succeeded on a full disk");
                else if (status.error().code != ENOSPC || status.error().operation != r.operation)
                    say(std::string(r.row) + ": wrong error " + status.error().reason);
                if (readBytes(path) != *r.bytes) say(std::string(r.row) + ": file changed");
                std::size_t names = 0;
                for ([[maybe_unused]] const auto& e :
                     std::filesystem::directory_iterator(scratch.path()))
                    ++names;
                // The filesystem was mounted empty, so the library must be the only name in it.
                if (names != 1) say(std::string(r.row) + ": a temporary file was left");
            }
            ::umount(scratch.path().c_str());
        }
        // After this the child leaves by _exit, which runs no destructors, so its copy of the
        // scratch folder object does not act on the folder the parent still uses.
        [[maybe_unused]] auto n = ::write(fds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char buffer[256];
    // Reading ends only when no write end is open, which is why the parent closes its own first.
    // It also comes before waitpid, so a child with a long report cannot block on a full pipe.
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, got);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that crashed could leave an empty report, which would otherwise pass as success.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (report.starts_with("skip: ")) GTEST_SKIP() << report.substr(6);
    EXPECT_EQ(report, "");
}

// Another program changed the library while this run had it open.
struct OutsideRow {
    const char* row;
    void (*change)(const std::filesystem::path& path);
    std::string after;  // what the file holds after the change
};

// Stands in for a second running program: its own LibraryFile, which knows nothing of the one
// under test. A failed ASSERT ends only this function, not the test that called it.
void secondCopyAppends(const std::filesystem::path& path) {
    quarnel::LibraryFile other(path);
    ASSERT_TRUE(other.appendEntry(u"Other", u"o").ok());
}

// Renaming puts a different file at the path instead of changing the bytes of the one that was
// read.
void replacedByRename(const std::filesystem::path& path) {
    writeBytes(path.string() + ".new", "----------Z\r\n");
    std::filesystem::rename(path.string() + ".new", path);
}

void replacedBySameBytes(const std::filesystem::path& path) {
    writeBytes(path.string() + ".new", kCompact);
    std::filesystem::rename(path.string() + ".new", path);
}

const OutsideRow kOutsideRows[] = {
    {"secondCopyAppended", secondCopyAppends, kCompact + "\r\n----------Other\r\no\r\n"},
    {"replacedByAnotherFile", replacedByRename, "----------Z\r\n"},
};

class ChangedOutside : public ::testing::TestWithParam<OutsideRow> {};

// The first refusal must leave the outside change in place. The append then succeeds, but must not
// make the file count as known: a second rewrite from the old table would still lose what the
// other program wrote.
TEST_P(ChangedOutside, deletionNotSavedChangeKeptAppendStillAdds) {
    const OutsideRow& c = GetParam();
    quarnel::test::Library lib(kCompact);
    lib.open();
    c.change(lib.path);

    lib.table.blank(0);
    const quarnel::Status status = lib.file.rewriteLibrary(lib.table);
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.error().changedOutside);
    EXPECT_EQ(lib.bytes(), c.after);
    ASSERT_TRUE(lib.file.appendEntry(u"Mine", u"m").ok());  // only adds at the end
    EXPECT_EQ(lib.bytes(), c.after + "\r\n----------Mine\r\nm\r\n");
    EXPECT_FALSE(lib.file.rewriteLibrary(lib.table).ok()) << "still not what this run knows";
    EXPECT_EQ(lib.bytes(), c.after + "\r\n----------Mine\r\nm\r\n");
}

INSTANTIATE_TEST_SUITE_P(, ChangedOutside, ::testing::ValuesIn(kOutsideRows),
                         [](const auto& info) { return std::string(info.param.row); });

// Replaced by a file with exactly the bytes this run read: nothing is lost by rewriting it.
TEST(ChangedOutsideSameBytes, replacedBySameBytes_deletionSaved) {
    quarnel::test::Library lib(kCompact);
    lib.open();
    replacedBySameBytes(lib.path);
    lib.table.blank(0);
    ASSERT_TRUE(lib.file.rewriteLibrary(lib.table).ok());
    // A rewrite puts an empty line before the title and another before the content, so the result
    // is looser than kCompact.
    EXPECT_EQ(lib.bytes(), "\r\n----------B\r\n\r\nb1\r\n");
}

// A folder this user may write in but not read: it cannot be locked, so nothing is written,
// and the message names it as the lock that could not be had.
TEST(Lock, folderThatCannotBeRead_nothingWrittenLockNamed) {
    TempFolder folder;
    const auto path = folder / "lib.txt";
    writeBytes(path, kCompact);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0333), 0);
    std::string why;
    const auto outcome = faults::runUnprivileged(
        [&]() -> quarnel::Status {
            quarnel::LibraryFile file(path);
            quarnel::EntryTable table;
            if (quarnel::Status s = file.openLibrary(table); !s) return s;
            return file.appendEntry(u"N", u"n");
        },
        why);
    ::chmod(folder.path().c_str(), 0700);
    if (!outcome) GTEST_SKIP() << why;
    ASSERT_FALSE(outcome->ok);
    EXPECT_EQ(outcome->code, EACCES);
    EXPECT_TRUE(outcome->lockNamed);
    EXPECT_EQ(readBytes(path), kCompact);
}

// A hard-linked library on a real, nearly full file system: the deletion, written in place,
// makes the file longer (each entry gains its empty line) and would run out of room part-way.
// Nothing of it may reach the library: both names keep every entry, nothing stays beside.
TEST(FullDisk, inPlaceDeletionThatWouldNotFit_libraryUntouched) {
    TempFolder scratch;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string report;
        const auto say = [&](const std::string& line) { report += line + "\n"; };
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", scratch.path().c_str(), "tmpfs", 0, "size=1m") != 0) {
            report = std::string("skip: cannot mount a small tmpfs here: ") + std::strerror(errno);
        } else {
            std::string compact;
            for (int i = 0; i < 5000; ++i)
                compact += "----------T" + std::to_string(i) + "\r\nc\r\n";
            const auto path = scratch / "lib.txt";
            const auto other = scratch / "other.txt";
            writeBytes(path, compact);
            if (::link(path.c_str(), other.c_str()) != 0) say("no hard link");
            // Fill the disk, then free one page more than the new bytes take: room for them
            // beside the library, not for them and the library's longer length as well.
            const auto filler = scratch / "filler";
            const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
            const std::string page(4096, 'f');
            off_t filled = 0;
            while (::write(fd, page.data(), page.size()) == 4096) filled += 4096;
            const off_t newPages = (static_cast<off_t>(compact.size()) + 2 * 5000 + 4095) / 4096;
            if (::ftruncate(fd, filled - (newPages + 1) * 4096) != 0) say("cannot free room");
            ::close(fd);
            quarnel::LibraryFile file(path);
            quarnel::EntryTable table;
            if (!file.openLibrary(table).ok()) say("open failed");
            table.blank(0);
            const quarnel::Status status = file.rewriteLibrary(table);
            if (status.ok())
                say("the deletion fitted after all");
            else if (status.error().code != ENOSPC || status.error().mayBeSaved)
                say("wrong error " + status.error().reason);
            if (readBytes(path) != compact) say("the library changed");
            if (readBytes(other) != compact) say("its other name changed");
            std::size_t names = 0;
            for ([[maybe_unused]] const auto& e :
                 std::filesystem::directory_iterator(scratch.path()))
                ++names;
            if (names != 3) say("a file was left beside the library");
            quarnel::LibraryFile next(path);
            quarnel::EntryTable again;
            if (!next.openLibrary(again).ok() || again.entryCount() != 5000 ||
                next.interruptedWrite() || next.unsavedTidy())
                say("the next start did not read every entry without a word");
            ::umount(scratch.path().c_str());
        }
        [[maybe_unused]] auto n = ::write(fds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char buffer[256];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, got);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (report.starts_with("skip: ")) GTEST_SKIP() << report.substr(6);
    EXPECT_EQ(report, "");
}

}  // namespace
