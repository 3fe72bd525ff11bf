// One copy of the program's engine on one library, driven line by line on stdin, for the
// test of two copies writing at once. Each command answers one line on stdout.
//   open                  compacts and loads, as a start does       -> ok | failed
//   append TITLE          adds TITLE with one content line   -> saved | busy | maybe | failed
//   delete TITLE          deletes the first entry titled TITLE      -> saved | busy | failed
//   fail flush|close      the next write's flush or close fails (EIO)     -> ready
//   hold MOMENT           the next write stops at MOMENT (locked, appended, replacing) -> ready;
//                         answers "held" there and goes on after a line "go"
// argv: the library, how long a write waits for the lock, in milliseconds, and optionally
// "nobody": run as that ordinary user (when started as root).
#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <utility>

#include "library/library_file.h"
#include "write_fault.h"

namespace {

using quarnel::testing::Moment;
using quarnel::testing::Step;

std::u16string wide(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

const char* outcome(const quarnel::Status& status) {
    if (status.ok()) return "saved";
    if (status.error().otherCopyWriting) return "busy";
    return status.error().mayBeSaved ? "maybe" : "failed";
}

void answer(const char* text) {
    std::cout << text << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return 2;
    if (argc == 4 && std::string(argv[3]) == "nobody" && ::geteuid() == 0) {
        constexpr uid_t kNobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0)
            return 3;
    }
    quarnel::LibraryFile file(argv[1], std::chrono::milliseconds(std::stoi(argv[2])));
    quarnel::EntryTable table;
    std::optional<Step> failing;  // for the next write only
    std::string command;
    while (std::cin >> command) {
        std::string argument;
        if (command != "open") std::cin >> argument;
        if (command == "open") {
            const bool ok = file.openLibrary(table).ok();
            answer(ok ? "ok" : "failed");
        } else if (command == "append") {
            answer(outcome(file.appendEntry(wide(argument), u"c")));
        } else if (command == "delete") {
            const std::size_t index = table.findTitle(wide(argument));  // titles never nest
            if (index == table.slotCount()) {
                answer("failed");
                continue;
            }
            table.blank(index);
            answer(outcome(file.rewriteLibrary(table)));
        } else if (command == "fail") {
            failing = argument == "flush" ? Step::Flush : Step::Close;
            quarnel::testing::failStep(*failing, EIO);
            answer("ready");
            continue;
        } else if (command == "hold") {
            const Moment moment = argument == "locked"     ? Moment::Locked
                                  : argument == "appended" ? Moment::Appended
                                                           : Moment::Replacing;
            quarnel::testing::onMoment(moment, [moment] {
                quarnel::testing::onMoment(moment, {});
                answer("held");
                std::string go;
                std::cin >> go;
            });
            answer("ready");
            continue;
        }
        if (failing) quarnel::testing::failStep(*std::exchange(failing, std::nullopt), 0);
    }
    return 0;
}
