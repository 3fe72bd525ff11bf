#pragma once

#include <QString>

// Program-wide state: the library's name exactly as typed at start-up, without ".txt".
// Set once by the start-up dialog; never empty once the library is open.
namespace Module1 {
inline QString libraryName;
}  // namespace Module1
