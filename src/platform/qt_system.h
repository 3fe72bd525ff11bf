/*
 * Implements System with Qt, plus standard library calls for checking files and ending the run.
 */
#pragma once

#include "platform/system.h"

namespace platform {

class QtSystem : public System {
  public:
    std::filesystem::path programFolder() override;
    bool startProgram(const std::filesystem::path& program, QString* reason) override;
    void endRun() override;
};

}  // namespace platform
