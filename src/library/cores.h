#pragma once

#include <functional>

// Threads kept waiting for work handed to other cores. A new thread takes the process's lock
// on its mappings for its stack, and at start-up, where allocations, plugins and a large
// file's pages all want that lock, new threads have started several milliseconds late; a
// thread that waits takes its work within microseconds.
namespace quarnel::cores {

// Starts the waiting threads, from a thread of their own, unless they are started; returns at
// once. Work handed over before they wait starts threads of its own, as it would without them.
void warmUp();

// Runs `work` on another thread: a waiting one, else a new one. False, with `work` untouched,
// where no thread can be had.
[[nodiscard]] bool runAside(std::function<void()>& work);

}  // namespace quarnel::cores
