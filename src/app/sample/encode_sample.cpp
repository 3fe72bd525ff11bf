// Build step: turns the sample library, kept as UTF-8 with LF line ends so that it reads
// well in the sources, into the file the program opens: code page 936, CR LF after every
// line. Refuses anything the program itself would change or misread: an empty line (the
// first start would rewrite the file to drop it), a first line that is no title line, a
// character the code page cannot store.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "library/cp936.h"
#include "library/title_rule.h"

namespace {

// UTF-8 to UTF-16 by the standard conversion; nothing on a malformed sequence. The
// conversion throws on most, but on Linux takes an overlong form (C0 80 reads as U+0000),
// so only text that converts back to the very same bytes counts.
std::optional<std::u16string> fromUtf8(std::string_view in) {
    try {
        const std::u8string bytes(in.begin(), in.end());
        std::u16string wide = std::filesystem::path(bytes).u16string();
        if (std::filesystem::path(wide).u8string() != bytes) return std::nullopt;
        return wide;
    } catch (const std::exception&) {
        return std::nullopt;
    }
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
        if (number == 1 && !line.starts_with(quarnel::TitleMarker))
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
