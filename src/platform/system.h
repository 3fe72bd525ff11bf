#pragma once

#include <QString>
#include <filesystem>

namespace platform {

// What the operating system gives the program: its folder, starting programs, ending the run.
class System {
  public:
    virtual ~System() = default;

    // The folder that holds the program's executable (not the working folder).
    virtual std::filesystem::path programFolder() = 0;

    // Starts a program file in a normal window; on failure returns false and sets *reason.
    virtual bool startProgram(const std::filesystem::path& program, QString* reason) = 0;

    // Ends the run at once, with no further events. Fakes record the call and return.
    virtual void endRun() = 0;
};

}  // namespace platform
