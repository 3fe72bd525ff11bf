// Renders the main window offscreen with a few Chinese entries, the first one selected.
//   main_window_screenshot OUT.png
#include <QApplication>
#include <QListView>
#include <QTest>
#include <cstdio>

#include "fresh_start.h"
#include "ui/main/form1.h"

// Opens a small library with the tests' own FreshStart helper, shows the main window, selects the
// first row and saves a grab of the window. The exit status tells a calling script what happened:
// 2 for wrong arguments, 1 if the library did not open, the window was not exposed or the image
// could not be saved, and 0 once it is written.
int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
        return 2;
    }
    FreshStart run;
    // 快速排序 / 二分查找 / 链表反转 / 插入排序, with short C snippets.
    Form1& form = run.open(
        "----------\xbf\xec\xcb\xd9\xc5\xc5\xd0\xf2\r\n"
        "// \xb4\xd3\xd0\xa1\xb5\xbd\xb4\xf3\xc5\xc5\xd0\xf2\r\n"
        "void quickSort(int* a, int left, int right) {\r\n"
        "    if (left >= right) return;\r\n"
        "    int i = left, j = right, pivot = a[left];\r\n"
        "    while (i < j) {\r\n"
        "        while (i < j && a[j] >= pivot) --j;\r\n"
        "        a[i] = a[j];\r\n"
        "        while (i < j && a[i] <= pivot) ++i;\r\n"
        "        a[j] = a[i];\r\n"
        "    }\r\n"
        "    a[i] = pivot;\r\n"
        "    quickSort(a, left, i - 1);\r\n"
        "    quickSort(a, i + 1, right);\r\n"
        "}\r\n"
        "----------\xb6\xfe\xb7\xd6\xb2\xe9\xd5\xd2\r\n"
        "// \xb7\xb5\xbb\xd8\xcf\xc2\xb1\xea\r\n"
        "int find(const int* a, int n, int x);\r\n"
        "----------\xc1\xb4\xb1\xed\xb7\xb4\xd7\xaa\r\n"
        "Node* reverse(Node* head);\r\n"
        "----------\xb2\xe5\xc8\xeb\xc5\xc5\xd0\xf2\r\n"
        "void insertionSort(int* a, int n);\r\n");
    if (!form.libraryOpen()) return 1;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    form.selectRow(0);
    // Lets the events queued by the selection run before the picture is taken.
    QApplication::processEvents();
    // Qt picks the image format from the file name's extension.
    return form.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
