#pragma once

#include <cstdint>
#include <string_view>

namespace quarnel {

// A fast 64-bit hash that can be fed in pieces: the digest does not depend on how the
// bytes were split. Used to tell whether the library still holds what this run wrote.
// Four independent lanes of eight bytes each, so that a 100 MB library hashes at memory
// speed rather than at the pace of one chain of multiplications. Not made to withstand
// crafted collisions: it only has to notice edits.
class StreamHash {
  public:
    void update(std::string_view bytes);
    std::uint64_t digest() const;
    std::uint64_t size() const { return m_size; }

    friend bool operator==(const StreamHash& a, const StreamHash& b) {
        return a.m_size == b.m_size && a.digest() == b.digest();
    }

  private:
    static constexpr unsigned kBlock = 32;

    std::uint64_t m_lanes[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                                0x082EFA98EC4E6C89ull};
    std::uint64_t m_size = 0;
    unsigned char m_pending[kBlock] = {};  // the last size % kBlock bytes, not yet mixed
};

}  // namespace quarnel
