// Preloaded (LD_PRELOAD) into a Qt program under measure. Answers the name dialog with
// $QUARNEL_LAUNCH_NAME as a user pressing Enter would, and ends the process at once after
// the first paint of its main window's filled list (or, in a window without a list, of the
// window itself), after writing its peak resident memory (VmHWM, bytes) to the file
// $QUARNEL_LAUNCH_REPORT: the parent's own memory would count in what wait4() reports, since
// the kernel takes the peak of the process image that exec replaced. A message box means the
// open failed: exit status 3.
#include <unistd.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void reportPeakAndExit() {
    unsigned long long kilobytes = 0;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "VmHWM:", 6) == 0)
                kilobytes = std::strtoull(line + 6, nullptr, 10);
        std::fclose(status);
    }
    if (FILE* report = std::fopen(std::getenv("QUARNEL_LAUNCH_REPORT"), "w")) {
        std::fprintf(report, "%llu\n", kilobytes * 1024);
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
