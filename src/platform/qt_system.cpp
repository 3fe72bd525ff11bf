#include "platform/qt_system.h"

#include "platform/path_text.h"

#include <QCoreApplication>
#include <QProcess>
#include <cstdio>
#include <cstdlib>

namespace platform {

std::filesystem::path QtSystem::programFolder() {
#ifdef __linux__
    // The folder's bytes as the system has them: Qt's text of a name that is not valid
    // UTF-8 holds replacement characters and names no folder.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && program.is_absolute()) return program.parent_path();
#endif
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String());
}

bool QtSystem::startProgram(const std::filesystem::path& program, QString* reason) {
    const QString file = pathText(program);
    std::error_code error;
    if (!std::filesystem::is_regular_file(program, error)) {
        if (reason) *reason = QStringLiteral("找不到程序文件");
        return false;
    }
    QProcess process;
    process.setProgram(file);
    process.setWorkingDirectory(pathText(program.parent_path()));
    if (process.startDetached()) return true;
    if (reason) *reason = process.errorString();
    return false;
}

void QtSystem::endRun() {
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace platform
