/*
 * Keeps one byte budget, shared by all callers, after which writes fail: writeAllowance caps a
 * write by it, and only noteWritten spends it.
 */
#include "library/write_fault.h"

#include <algorithm>

#include "library/write_fault_seam.h"

namespace {

struct Fault {
    bool active = false;
    std::size_t remaining = 0;
    int errorCode = 0;
};

Fault& fault() {
    static Fault instance;
    return instance;
}

}  // namespace

namespace quarnel::testing {

void failWritesAfter(std::size_t bytes, int errorCode) {
    fault() = Fault{true, bytes, errorCode};
}

void clearWriteFault() {
    fault() = Fault{};
}

}  // namespace quarnel::testing

namespace quarnel::detail {

std::size_t writeAllowance(std::size_t wanted, int& error) {
    const Fault& f = fault();
    if (!f.active) return wanted;
    if (f.remaining == 0) error = f.errorCode;
    // With 10 bytes left, a wish for 16 gets 10 and no error; once those are noted, the next gets
    // 0 and the code.
    return std::min(wanted, f.remaining);
}

void noteWritten(std::size_t bytes) {
    Fault& f = fault();
    if (f.active) f.remaining -= std::min(bytes, f.remaining);
}

}  // namespace quarnel::detail
