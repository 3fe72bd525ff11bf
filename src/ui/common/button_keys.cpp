/*
 * Installs an event filter that turns an Enter reaching the window into a click on its focused
 * push button; the window, as QObject parent, owns the filter.
 */
#include "ui/common/button_keys.h"

#include <QKeyEvent>
#include <QPushButton>

namespace {

// A key a button leaves unhandled travels up to its window, where this filter sees it.
class EnterClicksButton : public QObject {
  public:
    explicit EnterClicksButton(QWidget& window) : QObject(&window), m_window(window) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &m_window || event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // The keypad's Enter carries KeypadModifier, so that one is ignored; Enter with Ctrl,
        // Shift or Alt passes on.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        auto* button = qobject_cast<QPushButton*>(m_window.focusWidget());
        if (!button || !button->isEnabled()) return false;
        // A repeat is still consumed, only without a click.
        if (!key->isAutoRepeat()) button->click();
        return true;
    }

  private:
    QWidget& m_window;
};

}  // namespace

void clickFocusedButtonsOnEnter(QWidget& window) {
    window.installEventFilter(new EnterClicksButton(window));
}
