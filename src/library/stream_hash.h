#pragma once

#include <cstdint>
#include <string_view>

namespace quarnel {

// A fast 64-bit hash that can be fed in pieces: the digest does not depend on how the
// bytes were split. Used to tell whether the library still holds what this run wrote.
class StreamHash {
  public:
    void update(std::string_view bytes);
    std::uint64_t digest() const;
    std::uint64_t size() const { return m_size; }

    friend bool operator==(const StreamHash& a, const StreamHash& b) {
        return a.m_size == b.m_size && a.digest() == b.digest();
    }

  private:
    void mixWord(std::uint64_t word);

    std::uint64_t m_state = 0x243F6A8885A308D3ull;
    std::uint64_t m_size = 0;
    std::uint64_t m_tail = 0;  // the last size % 8 bytes, not yet mixed
};

}  // namespace quarnel
