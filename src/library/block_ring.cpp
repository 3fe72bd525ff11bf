/*
 * Passes blocks round a ring from a filling thread to a writing one. Both counters only grow, and
 * their remainder by kBlocks picks the slot. The mutex guards counters and sizes; a block's bytes
 * are touched outside it by the side holding that block.
 */
#include "library/block_ring.h"

#include <new>

namespace quarnel {

bool BlockRing::allocate() {
    m_blocks.reset(new (std::nothrow) char[kBlock * kBlocks]);
    return m_blocks != nullptr;
}

char* BlockRing::first() {
    return m_blocks.get();
}

char* BlockRing::handOn(std::size_t size) {
    std::unique_lock lock(m_mutex);
    m_sizes[m_filled % kBlocks] = size;
    ++m_filled;
    m_changed.notify_all();
    // With 4 blocks handed on and none given back, the filler sleeps here; giveBack() makes
    // m_freed 1, and slot 4 % 4 = 0 is reused.
    m_changed.wait(lock, [&] { return m_filled - m_freed < kBlocks; });
    return m_blocks.get() + (m_filled % kBlocks) * kBlock;
}

void BlockRing::close(std::size_t size) {
    std::lock_guard lock(m_mutex);
    m_sizes[m_filled % kBlocks] = size;
    ++m_filled;
    m_closed = true;
    m_changed.notify_all();
}

std::optional<std::string_view> BlockRing::take() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_freed < m_filled || m_closed; });
    // Closing alone ends nothing: blocks still queued come out first.
    if (m_freed == m_filled) return std::nullopt;
    const std::size_t at = m_freed % kBlocks;
    return std::string_view(m_blocks.get() + at * kBlock, m_sizes[at]);
}

void BlockRing::giveBack() {
    std::lock_guard lock(m_mutex);
    ++m_freed;
    m_changed.notify_all();
}

void BlockFiller::putAcross(std::string_view piece) {
    while (!piece.empty()) {
        const std::size_t n = std::min(piece.size(), BlockRing::kBlock - m_used);
        std::memcpy(m_block + m_used, piece.data(), n);
        m_used += n;
        piece.remove_prefix(n);
        // Handing on at exactly full keeps m_used below kBlock between calls, as put()'s
        // subtraction needs.
        if (m_used == BlockRing::kBlock) {
            m_hash.update(std::string_view(m_block, m_used));
            m_block = m_ring.handOn(m_used);
            m_used = 0;
        }
    }
}

void BlockFiller::end() {
    m_hash.update(std::string_view(m_block, m_used));
    m_ring.close(m_used);
}

}  // namespace quarnel
