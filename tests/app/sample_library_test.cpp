// The sample library put beside the program: the program opens it as it is, and it holds
// exactly the text of its UTF-8 source.
#include <gtest/gtest.h>
#include <QFile>
#include <QString>

#include <filesystem>
#include <string>

#include "library/cp936.h"
#include "library/entry_table.h"
#include "library/library_file.h"
#include "library/library_path.h"
#include "temp_folder.h"

namespace {

using quarnel::test::readBytes;

// Decodes to UTF-16, whose units have the size of a QChar. The QString constructor copies them, so
// the result outlives the local text.
QString fromFile(std::string_view bytes) {
    const std::u16string text = quarnel::cp936::decode(bytes);
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

class SampleLibrary : public ::testing::Test {
  protected:
    // Each test works on its own copy, and its bytes are taken before the program opens it, so a
    // later difference can only come from opening.
    void SetUp() override {
        m_copy = m_folder.path() / std::filesystem::path(u8"代码记录文档.txt");
        std::filesystem::copy_file(QUARNEL_SAMPLE_BUILT, m_copy);
        m_bytes = readBytes(m_copy);
    }

    quarnel::test::TempFolder m_folder;
    std::filesystem::path m_copy;
    std::string m_bytes;
};

TEST_F(SampleLibrary, firstStart_opensWithoutRewritingIt) {
    ASSERT_TRUE(quarnel::libraryFileExists(m_folder.path(), u"代码记录文档"));
    quarnel::LibraryFile file(quarnel::libraryPath(m_folder.path(), u"代码记录文档"));
    quarnel::EntryTable table;
    ASSERT_TRUE(file.openLibrary(table));

    EXPECT_EQ(readBytes(m_copy), m_bytes);  // already compact: the first start writes nothing
    ASSERT_EQ(table.entryCount(), 9);
    EXPECT_EQ(table.titles()[0], u"Python：逐行读取文本文件");
    EXPECT_EQ(table.titles()[8], u"正则表达式：中国大陆手机号");
    // A content keeps the line break in front of its line but not the one after it.
    EXPECT_EQ(table.contents()[8], u"\r\n^1[3-9]\\d{9}$");
}

TEST_F(SampleLibrary, bytes_areTheSourceInCodePage936WithCrLf) {
    QFile source(QStringLiteral(QUARNEL_SAMPLE_SOURCE));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QString expected = QString::fromUtf8(source.readAll());
    // Expects a source with bare LF line ends: a CRLF in it would become CR CR LF here and fail
    // the comparison.
    expected.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));

    EXPECT_EQ(fromFile(m_bytes), expected);
    // The full-width colon in the titles is EF BC 9A in UTF-8, so a file copied without conversion
    // would hold this pair.
    EXPECT_EQ(m_bytes.find("\xef\xbc"), std::string::npos);  // no UTF-8 left in it
    EXPECT_TRUE(m_bytes.ends_with("\r\n"));
}

}  // namespace
