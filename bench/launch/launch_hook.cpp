// Preloaded (LD_PRELOAD) into a Qt program under measure. Answers the name dialog with
// $QUARNEL_LAUNCH_NAME as a user pressing Enter would, and right after the first paint of its
// main window's filled list (or, in a window without a list, of the window itself) notes the
// moment (the steady clock, which all processes share). Then it works the window as a user
// would, through the steps named in $QUARNEL_LAUNCH_ACTIONS (comma-separated, in order):
//   click   a click on the first title -> its content painted (after a click on the second)
//   search  the last title typed into the search box, "查找" -> the list painted on that row
//   add     a new entry typed, "确认添加" -> the question after the append shows ("否")
//   delete  "删除选中代码" on the selected row, "是" -> the list painted without it
// and ends the process at once, after writing to $QUARNEL_LAUNCH_REPORT the first paint's
// moment in nanoseconds ("painted N"), each step's seconds and the peak resident memory after
// it ("step NAME SECONDS BYTES"), and the peak of the whole run ("peak BYTES", VmHWM). The
// parent's own memory would count in what wait4() reports, since the kernel takes the peak of
// the process image that exec replaced; and the parent's wait would take in the release of the
// process's memory. A message box at start means the open failed: exit status 3; a message
// box no step expects, or a step that cannot be done, exit status 4.
#include <unistd.h>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

unsigned long long peakBytes() {
    unsigned long long kilobytes = 0;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "VmHWM:", 6) == 0)
                kilobytes = std::strtoull(line + 6, nullptr, 10);
        std::fclose(status);
    }
    return kilobytes * 1024;
}

[[noreturn]] void fail(const char* why) {
    std::fprintf(stderr, "launch hook: %s\n", why);
    std::fflush(stderr);
    ::_exit(4);
}

// What the next message box is answered with; any other box is a failure.
enum class Expect { Nothing, Yes, No };

struct Session {
    Clock::time_point painted;
    std::string report;  // the step lines
    Expect expect = Expect::Nothing;
    Clock::time_point boxShown;
    bool done = false;
};

Session& session() {
    static Session s;
    return s;
}

void finish() {
    Session& s = session();
    if (FILE* report = std::fopen(std::getenv("QUARNEL_LAUNCH_REPORT"), "w")) {
        std::fprintf(report, "painted %lld\n%speak %llu\n",
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                s.painted.time_since_epoch())
                                                .count()),
                     s.report.c_str(), peakBytes());
        std::fclose(report);
    }
    ::_exit(0);
}

void noteStep(const char* name, Clock::duration took) {
    char line[128];
    std::snprintf(line, sizeof line, "step %s %.9f %llu\n", name,
                  std::chrono::duration<double>(took).count(), peakBytes());
    session().report += line;
}

QWidget* window(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String(name) && top->isVisible()) return top;
    fail("a window is missing");
}

template <class T>
T* control(QWidget* window, const char* name) {
    if (T* found = window->findChild<T*>(QString::fromLatin1(name))) return found;
    fail("a control is missing");
}

// Notes the paints of one widget.
class PaintSeen : public QObject {
  public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

// Runs `cause`, then the events up to the next paint of `widget` and its flush; returns that
// moment. Paints inside `cause` (a message box's own event loop) do not count: what `cause`
// changed is painted after it returns.
template <class Cause>
Clock::time_point paintAfter(QWidget* widget, Cause&& cause) {
    PaintSeen seen;
    widget->installEventFilter(&seen);
    cause();
    seen.painted = false;
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(60);
    while (!seen.painted) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (Clock::now() > limit) fail("no paint came");
    }
    widget->removeEventFilter(&seen);
    QCoreApplication::processEvents();  // the flush that follows the paint
    return Clock::now();
}

void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

void clickRow(QAbstractItemView* list, int row) {
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    if (!rect.isValid()) fail("the row is not shown");
    const QPointF at = rect.center();
    const QPointF global = list->viewport()->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &press);
    QCoreApplication::sendEvent(list->viewport(), &release);
}

// The median of a few clicks: one alone is a few milliseconds, within the machine's noise.
void stepClick(QWidget* form) {
    auto* list = control<QAbstractItemView>(form, "List1");
    auto* content = control<QPlainTextEdit>(form, "Text1");
    if (list->model()->rowCount() < 2) fail("too few rows to click");
    std::vector<Clock::duration> took;
    for (int i = 0; i < 7; ++i) {
        clickRow(list, 1);
        settle();
        const Clock::time_point start = Clock::now();
        const Clock::time_point end = paintAfter(content->viewport(), [&] { clickRow(list, 0); });
        took.push_back(end - start);
        if (list->currentIndex().row() != 0) fail("the click did not select its row");
    }
    std::sort(took.begin(), took.end());
    noteStep("click", took[took.size() / 2]);
}

void stepSearch(QWidget* form) {
    auto* list = control<QAbstractItemView>(form, "List1");
    auto* box = control<QPlainTextEdit>(form, "Text2");
    auto* button = control<QAbstractButton>(form, "Command4");
    const int last = list->model()->rowCount() - 1;
    box->setPlainText(list->model()->index(last, 0).data().toString());
    settle();
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = paintAfter(list->viewport(), [&] { button->click(); });
    if (list->currentIndex().row() != last) fail("the search did not find the last title");
    noteStep("search", end - start);
}

void stepAdd(QWidget* form) {
    control<QAbstractButton>(form, "Command7")->click();
    settle();
    QWidget* entry = window("Form2");
    control<QLineEdit>(entry, "Text1")->setText(QStringLiteral("基准测试新增的条目"));
    control<QPlainTextEdit>(entry, "Text2")->setPlainText(QStringLiteral("    bench();"));
    settle();
    Session& s = session();
    s.expect = Expect::No;  // the restart offer: this run goes on
    const Clock::time_point start = Clock::now();
    control<QAbstractButton>(entry, "Command1")->click();  // returns once the box is answered
    if (s.expect != Expect::Nothing) fail("the append asked nothing");
    noteStep("add", s.boxShown - start);
    settle();
}

void stepDelete(QWidget* form) {
    auto* list = control<QAbstractItemView>(form, "List1");
    auto* button = control<QAbstractButton>(form, "Command5");
    const int row = list->currentIndex().row();
    if (row < 0) fail("no row to delete");
    Session& s = session();
    s.expect = Expect::Yes;
    // From the moment "是" is pressed, to the list's paint once the rewrite returned.
    const Clock::time_point end = paintAfter(list->viewport(), [&] { button->click(); });
    if (s.expect != Expect::Nothing) fail("the deletion asked nothing");
    if (!list->model()->index(row, 0).data().toString().isEmpty()) fail("the row stayed");
    noteStep("delete", end - s.boxShown);
}

void runSteps() {
    const char* actions = std::getenv("QUARNEL_LAUNCH_ACTIONS");
    const std::string list = actions ? actions : "";
    QWidget* form = list.empty() ? nullptr : window("Form1");
    for (std::size_t pos = 0; pos < list.size();) {
        std::size_t end = list.find(',', pos);
        if (end == std::string::npos) end = list.size();
        const std::string step = list.substr(pos, end - pos);
        pos = end + 1;
        if (step == "click")
            stepClick(form);
        else if (step == "search")
            stepSearch(form);
        else if (step == "add")
            stepAdd(form);
        else if (step == "delete")
            stepDelete(form);
        else if (!step.empty())
            fail("unknown step");
    }
    finish();
}

bool isFirstPaintTarget(QWidget* widget) {
    QWidget* window = widget->window();
    if (qobject_cast<QDialog*>(window)) return false;
    const auto views = window->findChildren<QAbstractItemView*>();
    if (views.isEmpty()) return widget == window;
    for (const QAbstractItemView* view : views)
        if (widget == view->viewport() && view->model() && view->model()->rowCount() > 0)
            return true;
    return false;
}

void answer(QMessageBox* box) {
    Session& s = session();
    if (!s.done) ::_exit(3);
    const QMessageBox::ButtonRole wanted = s.expect == Expect::Yes  ? QMessageBox::YesRole
                                           : s.expect == Expect::No ? QMessageBox::NoRole
                                                                    : QMessageBox::InvalidRole;
    s.expect = Expect::Nothing;
    for (QAbstractButton* button : box->buttons())
        if (wanted != QMessageBox::InvalidRole && box->buttonRole(button) == wanted) {
            s.boxShown = Clock::now();
            QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
            return;
        }
    std::fprintf(stderr, "launch hook: unexpected message: %s\n", box->text().toUtf8().constData());
    fail("a message no step expects");
}

class LaunchWatcher : public QObject {
  public:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<QInputDialog*>(object)) {
                dialog->setTextValue(QString::fromLocal8Bit(std::getenv("QUARNEL_LAUNCH_NAME")));
                QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
            } else if (auto* box = qobject_cast<QMessageBox*>(object)) {
                answer(box);
            }
        } else if (event->type() == QEvent::Paint && !session().done) {
            if (auto* widget = qobject_cast<QWidget*>(object);
                widget && isFirstPaintTarget(widget)) {
                session().done = true;
                // After the paint has been flushed to the screen, not inside it.
                QTimer::singleShot(0, [] {
                    session().painted = Clock::now();
                    runSteps();
                });
            }
        }
        return false;
    }
};

void installWatcher() {
    ::alarm(300);  // a program that never paints is ended rather than waited for
    QCoreApplication::instance()->installEventFilter(new LaunchWatcher);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installWatcher)
