#pragma once

#include <QPointer>

// The one program-wide instance of a window class. The class creates it in its own
// instance() or open(); the pointer clears itself when the window is deleted, whether by
// closing (windows that delete themselves on close) or by destroyInstance().
template <class Window>
class ProgramWide {
  public:
    static bool hasInstance() { return !slot().isNull(); }
    // Ends the instance: at the end of the run, and for a fresh start in tests.
    static void destroyInstance() { delete slot().data(); }

  protected:
    static Window* existing() { return slot().data(); }
    static Window& adopt(Window* window) {
        slot() = window;
        return *window;
    }

  private:
    static QPointer<Window>& slot() {
        static QPointer<Window> instance;
        return instance;
    }
};
