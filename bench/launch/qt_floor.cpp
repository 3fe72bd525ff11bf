// The floor of a launch: a Qt Widgets program that asks for the library's name with the same
// dialog as the real program, then shows an empty window of the main window's size.
#include <QApplication>
#include <QWidget>

#include "platform/qt_dialogs.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    platform::QtDialogs dialogs;
    const QString name =
        dialogs.inputText(QStringLiteral("请将txt文本移到本程序的相同目录下\r\n请填写该文件名称："),
                          QStringLiteral("提示"), QStringLiteral("代码记录文档"));
    if (name.isEmpty()) return 0;
    QWidget window;
    window.resize(878, 524);
    window.show();
    return application.exec();
}
