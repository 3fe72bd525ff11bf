/*
 * Keeps one process-wide set of armed faults and hooks: tests fill it through quarnel::testing,
 * and the engine's writer consults it through quarnel::detail. For a write, writeAllowance says
 * how many bytes may go out and noteWritten takes the written ones off the budget; stepFault and
 * reached cover the other points. Each of these four runs the every-call hook first. What a test
 * arms stays armed until clearWriteFault, so it would reach later tests in the same process.
 */
#include "write_fault.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::size_t kSteps = 6;
constexpr std::size_t kMoments = 3;

struct Fault {
    bool active = false;
    std::size_t remaining = 0;
    int errorCode = 0;
    std::array<int, kSteps> stepErrors{};
    std::array<int, kSteps> stepTimes{};  // how many more fail; -1 for every one
    std::array<int, kSteps> stepSkips{};  // how many pass first
    std::array<std::function<void()>, kMoments> hooks{};
    std::function<void()> everyCall;
};

Fault& fault() {
    static Fault instance;
    return instance;
}

void seamCalled() {
    if (fault().everyCall) fault().everyCall();
}

}  // namespace

namespace quarnel::testing {

void failWritesAfter(std::size_t bytes, int errorCode) {
    Fault& f = fault();
    f.active = true;
    f.remaining = bytes;
    f.errorCode = errorCode;
}

void failStep(Step step, int errorCode, int times, int skip) {
    fault().stepErrors.at(static_cast<std::size_t>(step)) = errorCode;
    fault().stepTimes.at(static_cast<std::size_t>(step)) = times;
    fault().stepSkips.at(static_cast<std::size_t>(step)) = skip;
}

void onMoment(Moment moment, std::function<void()> hook) {
    fault().hooks.at(static_cast<std::size_t>(moment)) = std::move(hook);
}

void onEverySeamCall(std::function<void()> hook) {
    fault().everyCall = std::move(hook);
}

void clearWriteFault() {
    fault() = Fault{};
}

}  // namespace quarnel::testing

namespace quarnel::detail {

std::size_t writeAllowance(std::size_t wanted, int& error) {
    seamCalled();
    const Fault& f = fault();
    if (!f.active) return wanted;
    // The error is set only once the budget is used up. With 7 bytes left and 10 wanted, the first
    // call returns 7 and leaves `error` alone; after noteWritten(7) the next returns 0 with the
    // error.
    if (f.remaining == 0) error = f.errorCode;
    return std::min(wanted, f.remaining);
}

void noteWritten(std::size_t bytes) {
    seamCalled();
    Fault& f = fault();
    if (f.active) f.remaining -= std::min(bytes, f.remaining);
}

int stepFault(Step step) {
    seamCalled();
    Fault& f = fault();
    const auto at = static_cast<std::size_t>(step);
    if (f.stepErrors[at] == 0 || f.stepTimes[at] == 0) return 0;
    // Skips are used up before failures: times 1 and skip 2 give success, success, the error, then
    // success again.
    if (f.stepSkips[at] > 0) {
        --f.stepSkips[at];
        return 0;
    }
    if (f.stepTimes[at] > 0) --f.stepTimes[at];
    return f.stepErrors[at];
}

void reached(Moment moment) {
    seamCalled();
    // A copy: the hook may replace itself.
    const std::function<void()> hook = fault().hooks.at(static_cast<std::size_t>(moment));
    if (hook) hook();
}

}  // namespace quarnel::detail
