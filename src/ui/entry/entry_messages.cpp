/*
 * Builds the texts shown when an entry needs confirming or cannot be saved. saveFailedMessage
 * sends an encoding error to unencodableMessage, which locates and names the character, and other
 * failures to failureMessage. Error positions count code points while the texts are UTF-16, so the
 * content is walked to find a line and column.
 */
#include "ui/entry/entry_messages.h"

#include <QDir>

#include "library/entry_table.h"
#include "platform/path_text.h"
#include "ui/common/failure_message.h"
#include "ui/common/u16string_qstring.h"

namespace entry {

namespace {

constexpr std::u16string_view lineEnd = u"\r\n";

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

QString characterText(char32_t character) {
    // Pads to four digits: code E9 shows as U+00E9, while 1F600 keeps its five.
    const QString hex =
        QString::number(static_cast<uint>(character), 16).toUpper().rightJustified(4, u'0');
    return QStringLiteral("“%1”（U+%2）").arg(QString::fromUcs4(&character, 1), hex);
}

// Line and column (both from 1) of the code point at `position`, lines split at CR LF.
std::pair<std::size_t, std::size_t> lineAndColumn(std::u16string_view text, std::size_t position) {
    std::size_t line = 1;
    std::size_t column = 1;
    std::size_t codePoint = 0;
    for (std::size_t i = 0; i < text.size() && codePoint < position; ++codePoint) {
        if (text.substr(i, lineEnd.size()) == lineEnd) {
            ++line;
            column = 1;
            i += lineEnd.size();
            ++codePoint;  // CR LF is two code points
            continue;
        }
        // A surrogate pair is two units but one code point, so it advances the column once.
        i += isHighSurrogate(text[i]) && i + 1 < text.size() ? 2 : 1;
        ++column;
    }
    return {line, column};
}

}  // namespace

std::optional<int> firstTitleLikeLine(std::u16string_view content) {
    constexpr std::u16string_view marker = u"----------";
    static_assert(marker.size() == quarnel::TitleMarker.size());
    int line = 1;
    for (std::size_t start = 0;; ++line) {
        // After a final CR LF, start equals the content's size; substr then gives an empty view,
        // which cannot match, and the search ends.
        if (content.substr(start, marker.size()) == marker) return line;
        const std::size_t end = content.find(lineEnd, start);
        if (end == std::u16string_view::npos) return std::nullopt;
        start = end + lineEnd.size();
    }
}

QString titleLikeLineQuestion(int line) {
    return QStringLiteral(
               "内容的第%1行以十个连字符“----------”开头。\r\n"
               "下次打开代码库时，这一行会被当作一条新代码的标题，"
               "它和后面的内容会变成另一条代码。\r\n"
               "仍要添加吗？")
        .arg(line);
}

QString unencodableMessage(const quarnel::Error& error, std::u16string_view text) {
    QString where;
    if (error.field == quarnel::Field::Title) {
        where = QStringLiteral("标题的第%1个字符").arg(error.position + 1);
    } else {
        const auto [line, column] = lineAndColumn(text, error.position);
        where = QStringLiteral("内容第%1行的第%2个字符").arg(line).arg(column);
    }
    return where + characterText(error.character) +
           QStringLiteral(
               "无法保存到代码库文件（文件使用 GBK 编码，不支持这个字符）。\r\n"
               "什么也没有写入。请删除或换掉这个字符后再添加。");
}

QString saveFailedMessage(const quarnel::Error& error, const QString& title,
                          const QString& content) {
    if (error.operation != quarnel::Operation::Encode) return failureMessage(error);
    // The position counts within the field that failed, so the text passed on must be that same
    // field.
    const QString& text = error.field == quarnel::Field::Title ? title : content;
    return unencodableMessage(error, toView(text));
}

QString restartFailedMessage(const std::filesystem::path& program, const QString& reason) {
    const QString file = QDir::toNativeSeparators(platform::pathText(program));
    // The path and reason are joined with +, so a "%1" inside either stays literal.
    return QStringLiteral("这条代码已经保存，但无法重新启动程序：\r\n") + file +
           QStringLiteral("\r\n原因：") + reason +
           QStringLiteral("\r\n请手动启动本程序，就能看到新添加的代码。");
}

}  // namespace entry
