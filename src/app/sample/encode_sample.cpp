// Build step: turns the sample library, kept as UTF-8 with LF line ends so that it reads
// well in the sources, into the file the program opens: code page 936, CR LF after every
// line. Refuses anything the program itself would change or misread: an empty line (the
// first start would rewrite the file to drop it), a first line that is no title line, a
// character the code page cannot store.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "library/cp936.h"

namespace {

// Strict UTF-8 to UTF-16; nothing on a malformed sequence.
std::optional<std::u16string> fromUtf8(std::string_view in) {
    std::u16string out;
    for (std::size_t i = 0; i < in.size();) {
        const auto b = static_cast<unsigned char>(in[i]);
        const int extra = b < 0x80           ? 0
                          : (b >> 5) == 0x6  ? 1
                          : (b >> 4) == 0xE  ? 2
                          : (b >> 3) == 0x1E ? 3
                                             : -1;
        if (extra < 0 || i + extra >= in.size()) return std::nullopt;
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto t = static_cast<unsigned char>(in[i + k]);
            if ((t & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (t & 0x3F);
        }
        constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += extra + 1;
    }
    return out;
}

int fail(const char* source, std::size_t line, const char* what) {
    std::cerr << source << ':' << line << ": " << what << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: encode_sample SOURCE.txt OUTPUT.txt\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.eof() && in.fail()) return fail(argv[1], 0, "cannot be read");

    std::string out;
    std::size_t number = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        ++number;
        if (line.empty()) return fail(argv[1], number, "empty line");
        if (line.find('\r') != std::string_view::npos) return fail(argv[1], number, "CR in a line");
        if (number == 1 && !line.starts_with("----------"))
            return fail(argv[1], number, "the first line must be a title line");
        const std::optional<std::u16string> wide = fromUtf8(line);
        if (!wide) return fail(argv[1], number, "not UTF-8");
        if (quarnel::cp936::encodeAppend(*wide, out, quarnel::cp936::Escapes::Refuse))
            return fail(argv[1], number, "a character code page 936 cannot store");
        out += "\r\n";
    }

    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    file.close();
    if (!file) return fail(argv[2], 0, "cannot be written");
    return 0;
}
