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

// A ":" never reaches an alternate data stream and a reserved device name never opens a
// device: refused as missing like a name with "\\", also where a file of that name exists.
TEST(LibraryFileExists, streamOrDeviceName_missing) {
    WindowsFolder folder;
    writeBytes(folder / L"plain", "x");
    // The stream "x.txt" of the file "plain", and names a system may let be files.
    for (const wchar_t* name : {L"plain:x.txt", L"a:b.txt", L"COM1.backup.txt", L"nul.old.txt"}) {
        const HANDLE h = CreateFileW((folder / name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);  // where the system allows such a file
    }
    for (const std::u16string name :
         {u"plain:x", u"a:b", u"CON", u"con", u"NUL", u"Aux", u"prn", u"COM1", u"com9", u"LPT1",
          u"COM1.backup", u"nul.old", u"CON ", u"NUL..", u"CONIN$", u"COM\u00B9"})
        EXPECT_FALSE(libraryFileExists(folder.path(), name))
            << std::string(name.begin(), name.end());
    for (const std::u16string name : {u"CONSOLE", u"COM10", u"LPT", u"nullable", u"auxiliary"}) {
        writeBytes(folder / (std::wstring(name.begin(), name.end()) + L".txt"), "x");
        EXPECT_TRUE(libraryFileExists(folder.path(), name))
            << std::string(name.begin(), name.end());
    }
}

}  // namespace
}  // namespace quarnel
