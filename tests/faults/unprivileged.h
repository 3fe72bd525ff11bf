#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "library/status.h"

// Runs an engine operation as an ordinary user, so that permission checks apply even when
// the tests run as root: a forked child drops to nobody (65534) and reports the outcome.
namespace faults {

inline constexpr uid_t kNobody = 65534;

struct Outcome {
    bool ok = false;
    int code = 0;
    quarnel::Operation operation = quarnel::Operation::Read;
    bool changedOutside = false;
    bool lockNamed = false;  // the message names the lock that could not be had
};

// Empty when the privileges cannot be dropped; `why` then says so.
inline std::optional<Outcome> runUnprivileged(const std::function<quarnel::Status()>& operation,
                                              std::string& why) {
    const auto outcomeOf = [](const quarnel::Status& status) {
        Outcome o;
        o.ok = status.ok();
        if (!o.ok) {
            o.code = status.error().code;
            o.operation = status.error().operation;
            o.changedOutside = status.error().changedOutside;
            o.lockNamed = !status.error().lockPath.empty();
        }
        return o;
    };
    if (::geteuid() != 0) return outcomeOf(operation());  // already an ordinary user

    int fds[2];
    if (::pipe(fds) != 0) {
        why = "no pipe";
        return std::nullopt;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0) {
            const int error = errno;
            [[maybe_unused]] auto n = ::write(fds[1], &error, sizeof error);
            ::_exit(1);
        }
        const Outcome o = outcomeOf(operation());
        [[maybe_unused]] auto n = ::write(fds[1], &o, sizeof o);
        ::_exit(0);
    }
    ::close(fds[1]);
    unsigned char buffer[sizeof(Outcome)] = {};
    const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == sizeof(Outcome)) {
        Outcome o;
        std::memcpy(&o, buffer, sizeof o);
        return o;
    }
    why = "cannot become an ordinary user (uid 65534)";
    if (got == sizeof(int)) {
        int error = 0;
        std::memcpy(&error, buffer, sizeof error);
        why += std::string(": ") + std::strerror(error);
    }
    return std::nullopt;
}

}  // namespace faults
