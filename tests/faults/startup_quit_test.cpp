// Start-up to quit with the platform fakes: the whole path the Valgrind run checks for
// leaks and invalid accesses (a ctest runs this binary under memcheck).
#include <gtest/gtest.h>

#include <QApplication>
#include <QListView>

#include "fresh_start.h"
#include "ui/main/form1.h"

namespace {

TEST(StartupToQuit, opensShowsAndClosesTheMainWindow) {
    FreshStart run;
    Form1& form = run.open("\r\n----------\xbf\xec\xcb\xd9\xc5\xc5\xd0\xf2\r\nvoid sort();\r\n");
    form.show();
    form.selectRow(0);
    QApplication::processEvents();
    EXPECT_EQ(form.List1->model()->rowCount(), 1);
    form.close();
    QApplication::processEvents();
}

}  // namespace
