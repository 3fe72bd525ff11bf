#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "library/page_allocator.h"

namespace quarnel {

// Where the title lines of a compacted library start, in increasing order, at four bytes a
// start: the open writes one per title into fresh memory, and each page it touches costs a
// fault. Each start keeps its low 32 bits; the high part is counted by a record of where it
// grows, for each 4 GiB boundary the index of the first start at or past it. Starts only
// grow, so a library below 4 GiB has an empty record and a larger one a few indices.
// A scan on several cores at once leaves gaps of unwritten room between the runs of starts each
// wrote, which the indices skip: moving the runs together would touch as many pages again.
class TitleStarts {
  public:
    using Low = std::uint32_t;

    // One run of starts written from `begin` on, by one of the cores of a scan.
    struct Run {
        std::size_t begin;
        std::size_t count;
    };
    static constexpr std::size_t kMaxRuns = 8;

    std::size_t size() const noexcept { return m_low.size() - m_skipped; }
    bool empty() const noexcept { return size() == 0; }
    std::size_t operator[](std::size_t i) const noexcept {
        std::size_t at = i;
        for (std::size_t g = 0; g < m_gaps && i >= m_gap[g].at; ++g) at += m_gap[g].length;
        const Low low = m_low[at];
        if (m_crossings.empty()) return low;
        const auto high = static_cast<std::uint64_t>(
            std::upper_bound(m_crossings.begin(), m_crossings.end(), i) - m_crossings.begin());
        return static_cast<std::size_t>(high << 32 | low);
    }
    std::size_t front() const noexcept { return (*this)[0]; }

    void clear() noexcept {
        m_low.clear();
        m_crossings.clear();
        m_gaps = 0;
        m_skipped = 0;
    }
    // Appends `start`, which is not below the last.
    void push_back(std::size_t start) {
        reach(size(), start);
        m_low.push_back(static_cast<Low>(start));
    }

    // How the scans fill it: the low parts of `capacity` starts at most, written straight
    // into the block returned (not initialised: only the pages written are touched).
    Low* prepare(std::size_t capacity) {
        clear();
        m_low.resize(capacity);
        return m_low.data();
    }
    // Tells that the starts written from index `from` up to `to` lie from `begin` up to `end`,
    // less than 4 GiB further, and those before `from` below `begin`.
    void noteSpan(std::size_t from, std::size_t to, std::size_t begin, std::size_t end) {
        reach(from, begin);
        if (end == begin || highOf(end - 1) == highOf(begin)) return;
        // One boundary inside: the starts past it have lower low parts than those before.
        const Low* const low = m_low.data();
        const Low* const past = std::partition_point(
            low + from, low + to, [b = static_cast<Low>(begin)](Low x) { return x >= b; });
        m_crossings.push_back(static_cast<std::size_t>(past - low));
    }
    // Keeps the first `count` starts written.
    void finish(std::size_t count) {
        m_low.resize(count);
        m_gaps = 0;
        m_skipped = 0;
        // A boundary passed by the scan with no start after it is no crossing of a start.
        while (!m_crossings.empty() && m_crossings.back() >= count) m_crossings.pop_back();
    }

    // Keeps the starts of `runs`, in order, as one list (no 4 GiB boundary among them); at most
    // kMaxRuns of them hold any.
    void finishInRuns(const Run* runs, std::size_t count) {
        m_crossings.clear();
        m_gaps = 0;
        m_skipped = 0;
        std::size_t end = 0;  // where the runs kept so far end in the block
        for (const Run* run = runs; run != runs + count; ++run) {
            if (run->count == 0) continue;
            if (run->begin != end) {
                m_gap[m_gaps++] = {end - m_skipped, run->begin - end};
                m_skipped += run->begin - end;
            }
            end = run->begin + run->count;
        }
        m_low.resize(end);
    }

    friend bool operator==(const TitleStarts& a, const TitleStarts& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    }

  private:
    static std::uint64_t highOf(std::size_t position) {
        return static_cast<std::uint64_t>(position) >> 32;
    }
    // Notes the boundaries up to `position`, where the start at index `index` lies.
    void reach(std::size_t index, std::size_t position) {
        while (m_crossings.size() < highOf(position)) m_crossings.push_back(index);
    }

    std::vector<Low, PageAllocator<Low>> m_low;
    std::vector<std::size_t> m_crossings;  // non-decreasing
    // The gaps, by the index of the first start after each, and the room they skip.
    struct Gap {
        std::size_t at;
        std::size_t length;
    };
    Gap m_gap[kMaxRuns] = {};
    std::size_t m_gaps = 0;
    std::size_t m_skipped = 0;  // the room of all gaps
};

}  // namespace quarnel
