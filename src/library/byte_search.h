#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarnel {

// The first position at or after `from` where `needle` (not empty) occurs in `haystack`, or
// std::string_view::npos. Runs the byte search of the kernel table (kernels.h).
std::size_t findBytes(std::string_view haystack, std::string_view needle, std::size_t from);

// The byte search's kernels: where the `n` bytes (n >= 1) at `needle` first start in the `size`
// bytes at `haystack`, or null. The vector ones test the places where both the needle's first
// and its last byte are, 64 places at a time.
const char* findBytesPlain(const char* haystack, std::size_t size, const char* needle,
                           std::size_t n);
const char* findBytesSse2(const char* haystack, std::size_t size, const char* needle,
                          std::size_t n);
// Built with AVX2 enabled (byte_search_avx2.cpp).
const char* findBytesAvx2(const char* haystack, std::size_t size, const char* needle,
                          std::size_t n);

// Whether `at` starts a character of `bytes` (code page 936) rather than falling on the second
// byte of a two-byte one.
bool startsCharacter(std::string_view bytes, std::size_t at);

// startsCharacter() for places of one text asked for in increasing order, each walk going on
// from where the last one ended: a search's matches in a line of megabytes cost one walk over
// it, not one each.
class CharacterWalk {
  public:
    // `known` starts a character of `bytes` (a line's start does).
    explicit CharacterWalk(std::string_view bytes, std::size_t known = 0)
        : m_bytes(bytes), m_known(known) {}
    std::string_view bytes() const { return m_bytes; }
    // Whether `at` starts a character; `at` at or after the place asked for before.
    bool startsAt(std::size_t at);

  private:
    std::string_view m_bytes;
    std::size_t m_known;  // a character starts here, at or before the next place asked for
};

// A text looked for among the characters of undecoded code-page bytes. Its bytes can turn up
// where no character starts (a second byte can be an ASCII one, 0x40-0x7E), or end in a lone
// lead byte (an escape) that the byte after the match would take as its second byte: a match
// counts only where it is whole characters of the bytes it lies in.
struct CharacterNeedle {
    std::string bytes;
    bool endsOnLead = false;  // the last byte is a lead byte standing alone

    // `bytes` not empty.
    explicit CharacterNeedle(std::string bytes);
    // Whether the needle's bytes, found at `at` of the walk's bytes, are whole characters there.
    bool wholeAt(CharacterWalk& walk, std::size_t at) const;
    // The first place in `text` where the needle is whole characters; npos when none.
    std::size_t findIn(std::string_view text) const;
};

// Sets `out` to the code page's bytes of `text`, for a search. False (no bytes hold it) where
// `text` has a character without a code, or where its bytes read back as other characters (an
// escaped lead byte followed by what would be its second byte).
bool encodeForSearch(std::u16string_view text, std::string& out);

}  // namespace quarnel
