// The program's folder comes from the system's bytes: a folder whose name is not valid UTF-8
// (made on Linux by an older system or an archive) still holds a library that is found.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "temp_folder.h"

namespace {

std::string probeIn(const std::filesystem::path& folder) {
    const auto program = folder / "probe";
    std::filesystem::copy_file(QUARNEL_PROBE, program);
    std::ofstream(folder / "lib.txt", std::ios::binary) << "----------A\r\na\r\n";
    std::string out;
    if (FILE* pipe = ::popen(("'" + program.string() + "' 2>/dev/null").c_str(), "r")) {
        char buffer[64] = {};
        if (std::fgets(buffer, sizeof buffer, pipe)) out = buffer;
        ::pclose(pipe);
    }
    return out;
}

TEST(ProgramFolder, nameNotValidUtf8_libraryBesideItFound) {
    quarnel::test::TempFolder base;
    for (const std::string name : {"plain", "caf\xE9", "\xFF\xFE-gbk-\xD6\xD0"}) {
        const auto folder = base.path() / name;
        std::filesystem::create_directory(folder);
        EXPECT_EQ(probeIn(folder), "found\n") << name;
    }
}

}  // namespace
