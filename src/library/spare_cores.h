#pragma once

#include <cstddef>
#include <functional>
#include <thread>

// The engine's one way to use other cores: for the passes over a whole large library (the scan
// at its open, which hashes it too where its times are young, the change check's hash, and the
// tidy's compaction beside its writes), and for the rewrite (its bytes gathered and hashed while
// they are written, against one write of the same bytes), so that they run at the pace of a
// one-thread pass over the file, not of the work done per byte; and for the close of a replaced
// file, which no one waits for. Only the cores the process may run on count: its CPU affinity
// decides, not the machine's size; on one core nothing is started.
namespace quarnel::spare_cores {

// How many cores this process may run on (at least 1).
unsigned usable();

// The most parts runParts() takes.
constexpr unsigned kMostParts = 4;
// How many parts a pass over `bytes` bytes is split into: each takes at least 8 MiB (below
// that, starting a thread costs more than it saves), on no more cores than may be used.
unsigned partsFor(std::size_t bytes);

// Runs part(0) to part(parts - 1) at once, part(0) here and each other one on a thread of its
// own, and returns once all are done; a part whose thread cannot be had runs here, after. Call
// with no more parts than usable() cores. No part may throw.
void runParts(unsigned parts, const std::function<void(unsigned)>& part);

// Runs `beside` on a thread of its own while `here` runs here, and returns once both are done:
// for two halves of one job that wait for each other. False, with neither run, where this
// process may use one core only or no thread can be had; the caller then does the job alone.
// Neither may throw.
bool runBeside(const std::function<void()>& beside, const std::function<void()>& here);

// Work that no one waits for, one piece at a time, on a thread of its own where this process
// may use two cores or more; else (or where no thread can be had) right where it is handed in.
class Aside {
  public:
    Aside() = default;
    Aside(const Aside&) = delete;
    Aside& operator=(const Aside&) = delete;
    // Waits for the piece still running.
    ~Aside();
    // Waits for the piece handed in before, then starts `work` and returns. It may not throw.
    void run(const std::function<void()>& work);

  private:
    std::thread m_thread;
};

}  // namespace quarnel::spare_cores
