#pragma once

#include <cstddef>

// The engine's side of the write seam: write_seam_direct.cpp in the program, the tests'
// tests/support/write_fault.cpp in theirs.
namespace quarnel::detail {

// How many of `wanted` bytes the next write may pass on; when 0, `error` says why.
std::size_t writeAllowance(std::size_t wanted, int& error);
void noteWritten(std::size_t bytes);

// The steps of a write after its bytes, each of which a test can make fail, the opening of a
// file, which a test can make be interrupted by a signal, the reservation of the length an
// in-place write needs, which a test can make find the disk full, and the flush that makes a
// rename lasting (the folder's; on Windows the replaced file's).
enum class Step { Flush, Close, Truncate, Open, Reserve, FolderFlush };
// 0, or the error `step` is to fail with.
int stepFault(Step step);

// The moments inside a write where a test can hold the writing copy.
enum class Moment {
    Locked,     // the library's write lock is held, nothing read or written yet
    Appended,   // an append's bytes are written, not yet flushed
    Replacing,  // a replacement is complete beside the library: next, the last check, the commit
};
void reached(Moment moment);

}  // namespace quarnel::detail
