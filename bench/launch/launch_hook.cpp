// Preloaded (LD_PRELOAD) into a Qt program under measure. Answers the name dialog with
// $QUARNEL_LAUNCH_NAME as a user pressing Enter would, and ends the process at once after
// the first paint of its main window's filled list (or, in a window without a list, of the
// window itself), after writing its peak resident memory (VmHWM, bytes) and the time of that
// moment (the steady clock, which all processes share, in nanoseconds) to the file
// $QUARNEL_LAUNCH_REPORT. The parent's own memory would count in what wait4() reports, since
// the kernel takes the peak of the process image that exec replaced; and the parent's wait
// would take in the release of the process's memory, which a process with few threads does
// before its parent hears of its end. A message box means the open failed: exit status 3.
#include <unistd.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void reportPeakAndExit() {
    const auto painted = std::chrono::steady_clock::now().time_since_epoch();
    unsigned long long kilobytes = 0;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "VmHWM:", 6) == 0)
                kilobytes = std::strtoull(line + 6, nullptr, 10);
        std::fclose(status);
    }
    if (FILE* report = std::fopen(std::getenv("QUARNEL_LAUNCH_REPORT"), "w")) {
        std::fprintf(report, "%llu %lld\n", kilobytes * 1024,
                     static_cast<long long>(
                         std::chrono::duration_cast<std::chrono::nanoseconds>(painted).count()));
        std::fclose(report);
    }
    ::_exit(0);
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

class LaunchWatcher : public QObject {
  public:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<QInputDialog*>(object)) {
                dialog->setTextValue(QString::fromLocal8Bit(std::getenv("QUARNEL_LAUNCH_NAME")));
                QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
            } else if (qobject_cast<QMessageBox*>(object)) {
                ::_exit(3);
            }
        } else if (event->type() == QEvent::Paint && !m_done) {
            if (auto* widget = qobject_cast<QWidget*>(object);
                widget && isFirstPaintTarget(widget)) {
                m_done = true;
                // After the paint has been flushed to the screen, not inside it.
                QTimer::singleShot(0, reportPeakAndExit);
            }
        }
        return false;
    }

  private:
    bool m_done = false;
};

void installWatcher() {
    ::alarm(120);  // a program that never paints is ended rather than waited for
    QCoreApplication::instance()->installEventFilter(new LaunchWatcher);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installWatcher)
