#pragma once

#include <filesystem>
#include <map>
#include <string>

// Starting a Qt program under measure, with the hook of launch_hook.cpp preloaded.
namespace quarnel::bench {

struct Launch {
    double seconds = 0;    // start -> the first paint of the filled list, flushed
    double peakBytes = 0;  // over the whole run
    std::map<std::string, double> stepSeconds;  // the hook's steps, by name
    std::map<std::string, double> stepPeakBytes;
};

// Starts `program`, answering the name dialog with `name`, runs the hook's `steps`
// (comma-separated: click, search, add, delete) and returns when the process has ended. The
// process runs on the calling thread's cores. Throws when the program did not get through.
Launch launch(const std::filesystem::path& program, const std::string& name,
              const std::string& steps = {});

// A copy of `program` in the work folder, beside the libraries, which it looks for in its
// own folder.
std::filesystem::path besideLibraries(const std::filesystem::path& program);

}  // namespace quarnel::bench
