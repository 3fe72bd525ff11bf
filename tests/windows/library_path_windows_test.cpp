// libraryPath() with Windows folders, and the existence test with file attributes.
#include <gtest/gtest.h>

#include <string>

#include "library/library_path.h"
#include "windows_folder.h"

namespace quarnel {
namespace {

using test::setAttributes;
using test::WindowsFolder;
using test::writeBytes;

TEST(LibraryPath, windowsFolder_backslashNameAsTypedTxt) {
    const struct {
        const wchar_t* folder;
        std::u16string name;
        const wchar_t* path;
    } cases[] = {
        {L"C:\\prog", u"代码记录文档", L"C:\\prog\\代码记录文档.txt"},
        {L"C:\\prog", u"lib.txt", L"C:\\prog\\lib.txt.txt"},
        {L"C:\\prog", u" a ", L"C:\\prog\\ a .txt"},
        {L"C:\\prog\\", u"lib", L"C:\\prog\\lib.txt"},  // no doubled separator
        {L"C:\\", u"lib", L"C:\\lib.txt"},
        {L"\\\\server\\share\\程序", u"代码", L"\\\\server\\share\\程序\\代码.txt"},
        // Appended as text: an absolute name never replaces the folder.
        {L"C:\\prog", u"D:\\x", L"C:\\prog\\D:\\x.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(libraryPath(c.folder, c.name).native(), c.path) << "case " << &c - cases;
}

TEST(LibraryFileExists, hiddenSystemOrFolder_missing_plainOrReadOnly_exists) {
    WindowsFolder folder;
    for (const wchar_t* name : {L"plain.txt", L"readonly.txt", L"hidden.txt", L"system.txt",
                                L"hiddensystem.txt", L"archived.txt"})
        writeBytes(folder / name, "x");
    ASSERT_TRUE(setAttributes(folder / L"readonly.txt", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(setAttributes(folder / L"hidden.txt", FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(setAttributes(folder / L"system.txt", FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(
        setAttributes(folder / L"hiddensystem.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(setAttributes(folder / L"archived.txt", FILE_ATTRIBUTE_ARCHIVE));
    std::filesystem::create_directory(folder / L"dir.txt");
    std::filesystem::create_directory(folder / L"sub");
    writeBytes(folder / L"sub" / L"inner.txt", "x");

    const struct {
        std::u16string name;
        bool exists;
    } cases[] = {
        {u"plain", true},       {u"readonly", true},      {u"archived", true}, {u"hidden", false},
        {u"system", false},     {u"hiddensystem", false}, {u"dir", false},     {u"missing", false},
        {u"plain.txt", false},  // looks for plain.txt.txt
        {u"sub\\inner", false}, {u"sub/inner", false},    {u"CON", false},  // a device, not a file
        {u"NUL", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(libraryFileExists(folder.path(), c.name), c.exists) << "case " << &c - cases;
}

}  // namespace
}  // namespace quarnel
