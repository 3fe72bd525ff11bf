#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Code page 936 (GBK with the Windows extensions), lossless in both directions.
// Bytes that are not valid text decode to the escapes U+DC80..U+DCFF (U+DC00 + byte),
// one byte each, so any byte string survives decode + encode unchanged.
namespace quarnel::cp936 {

// Appends the decoded form of `bytes` to `out`.
void decodeAppend(std::string_view bytes, std::u16string& out);
// Writes the decoded form of `bytes` to `out`, which has room for bytes.size() units (never
// more are needed), and returns the end of what was written.
char16_t* decodeTo(std::string_view bytes, char16_t* out);
std::u16string decode(std::string_view bytes);

struct Unencodable {
    char32_t character = 0;    // the code point (a lone surrogate is reported as itself)
    std::size_t position = 0;  // its index in code points from the start of the text
};

// Whether escapes U+DC80..U+DCFF are written back as their byte. Only text that came
// from the file may hold them; text a user typed is encoded with Escapes::Refuse.
enum class Escapes { Restore, Refuse };

// Appends the encoded form of `text` to `out`. On failure `out` is left as it was and
// the first character that cannot be stored is returned.
std::optional<Unencodable> encodeAppend(std::u16string_view text, std::string& out,
                                        Escapes escapes);

}  // namespace quarnel::cp936
