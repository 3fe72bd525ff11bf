#pragma once

#include <QString>
#include <string>
#include <string_view>

// The engine speaks UTF-16 in std::u16string; Qt in QString. Both are UTF-16 code units,
// so views convert without decoding.
inline QString toQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

inline std::u16string_view toView(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}
