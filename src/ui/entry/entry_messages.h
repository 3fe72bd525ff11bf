#pragma once

#include <QString>
#include <filesystem>
#include <optional>
#include <string_view>

#include "library/status.h"

// The texts Form2 shows beyond the fixed ones, and the facts they are built from.
namespace entry {

// The 1-based number of the first content line (lines separated by CR LF) that begins with
// the title marker and so would start an entry of its own when the library is next read.
std::optional<int> firstTitleLikeLine(std::u16string_view content);

// The question asked before appending such a content.
QString titleLikeLineQuestion(int line);

// A character the code page cannot store: where it is in the box the user typed it into
// (line and column for the content), which character, and that nothing was written.
QString unencodableMessage(const quarnel::Error& error, std::u16string_view text);

// Why an entry typed as `title` and `content` could not be saved: the character the code page
// cannot store (unencodableMessage), or what became of the file.
QString saveFailedMessage(const quarnel::Error& error, const QString& title,
                          const QString& content);

// The entry was saved but the new copy of the program could not be started.
QString restartFailedMessage(const std::filesystem::path& program, const QString& reason);

}  // namespace entry
