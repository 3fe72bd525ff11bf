// Starting the program creates the main window, whose load handler asks for the library;
// the window shows only when the library opened.
#include <QApplication>
#include <QIcon>
#include <QScopeGuard>

#include "ui/common/font_substitutes.h"
#include "ui/main/form1.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    installProgramFonts();
    // The windows must go before the application object does.
    const auto endOfRun = qScopeGuard([] { Form1::destroyInstance(); });

    Form1& form = Form1::instance();
    if (!form.libraryOpen()) return 0;
    application.setWindowIcon(form.windowIcon());
    form.show();
    return application.exec();
}
