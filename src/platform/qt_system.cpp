#include "platform/qt_system.h"

#include <QCoreApplication>
#include <QProcess>
#include <cstdio>
#include <cstdlib>

namespace platform {

std::filesystem::path QtSystem::programFolder() {
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String());
}

bool QtSystem::startProgram(const std::filesystem::path& program, QString* reason) {
    const QString file = QString::fromStdU16String(program.u16string());
    std::error_code error;
    if (!std::filesystem::is_regular_file(program, error)) {
        if (reason) *reason = QStringLiteral("找不到程序文件");
        return false;
    }
    QProcess process;
    process.setProgram(file);
    process.setWorkingDirectory(QString::fromStdU16String(program.parent_path().u16string()));
    if (process.startDetached()) return true;
    if (reason) *reason = process.errorString();
    return false;
}

void QtSystem::endRun() {
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace platform
