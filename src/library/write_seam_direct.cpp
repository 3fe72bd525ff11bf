// The program's side of the write seam: every write goes straight through. Alone in its file,
// so that a test that links its own seam (tests/support/write_fault.cpp) replaces this one:
// the linker never takes this object from the library once those names are defined.
#include "library/write_fault_seam.h"

namespace quarnel::detail {

std::size_t writeAllowance(std::size_t wanted, int&) {
    return wanted;
}

void noteWritten(std::size_t) {}

int stepFault(Step) {
    return 0;
}

void reached(Moment) {}

}  // namespace quarnel::detail
