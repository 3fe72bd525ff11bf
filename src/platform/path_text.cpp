/*
 * Converts a native path to Qt text, from wide characters on Windows and through Qt's file-name
 * decoding elsewhere.
 */
#include "platform/path_text.h"

#include <QFile>

namespace platform {

QString pathText(const std::filesystem::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    const std::string& bytes = path.native();
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
#endif
}

}  // namespace platform
