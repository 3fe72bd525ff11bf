#include "ui/common/display_text.h"

#include <algorithm>

#include "library/blank_lines.h"

namespace {

// Where to cut `text` to at most `limit` units without splitting a surrogate pair.
std::size_t cutBefore(std::u16string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    const bool splitsPair = limit > 0 && text[limit - 1] >= 0xD800 && text[limit - 1] <= 0xDBFF &&
                            text[limit] >= 0xDC00 && text[limit] <= 0xDFFF;
    return splitsPair ? limit - 1 : limit;
}

void append(QString& out, std::u16string_view text) {
    out.append(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// A plain-text document breaks its lines at these (CR LF counts once); each line is laid out
// on its own, so each is what must stay short.
bool breaksLine(char16_t unit) {
    return unit == u'\n' || unit == u'\r' || unit == 0x2029;
}

void appendLine(QString& out, std::u16string_view line) {
    if (quarnel::blank_lines::showsEmpty(line)) return;  // a blank line the user typed
    if (line.size() <= maxShownLineLength) {
        append(out, line);
        return;
    }
    append(out, line.substr(0, cutBefore(line, maxShownLineLength)));
    out += QStringLiteral("……【此行过长（共 %1 个字符），只显示前 %2 个；文件中完整保存】")
               .arg(line.size())
               .arg(maxShownLineLength);
}

}  // namespace

QString titleDisplayText(std::u16string_view title) {
    QString shown;
    if (title.size() <= maxShownTitleLength) {
        append(shown, title);
        return shown;
    }
    shown = QStringLiteral("【标题过长，只显示开头】");
    append(shown, title.substr(0, cutBefore(title, maxShownTitleLength)));
    return shown;
}

QString contentDisplayText(std::u16string_view content) {
    QString shown;
    shown.reserve(static_cast<qsizetype>(std::min(content.size(), maxShownLineLength)));
    const char16_t* const units = content.data();
    for (std::size_t start = 0;;) {
        std::size_t end = start;
        while (end < content.size() && !breaksLine(units[end])) ++end;
        appendLine(shown, content.substr(start, end - start));
        if (end == content.size()) return shown;
        if (content[end] == u'\r' && end + 1 < content.size() && content[end + 1] == u'\n') ++end;
        shown += u'\n';
        start = end + 1;
    }
}
