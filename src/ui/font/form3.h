#pragma once

#include <QWidget>

class QGroupBox;
class QRadioButton;
class ContentView;

// The font settings window: four frames of option buttons that show and set the content
// view's size, text colour, typeface and background. One program-wide instance, created on
// first use; creating it runs the load step. Closing it deletes it, so the next opening
// loads afresh. Modeless and without an owner.
class Form3 : public QWidget {
    Q_OBJECT

  public:
    static Form3& instance();
    static bool hasInstance();
    // Command6's action in the main window: create if needed, then show modeless.
    static void open();

    ~Form3() override;

    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QGroupBox* Frame3 = nullptr;
    QGroupBox* Frame4 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QRadioButton* Option3 = nullptr;
    QRadioButton* Option4 = nullptr;
    QRadioButton* Option5 = nullptr;
    QRadioButton* Option6 = nullptr;
    QRadioButton* Option7 = nullptr;
    QRadioButton* Option8 = nullptr;
    QRadioButton* Option9 = nullptr;
    QRadioButton* Option10 = nullptr;
    QRadioButton* Option11 = nullptr;
    QRadioButton* Option12 = nullptr;
    QRadioButton* Option13 = nullptr;
    QRadioButton* Option14 = nullptr;
    QRadioButton* Option15 = nullptr;

  private:
    Form3();
    void createControls();
    void loadStep();
    void onOptionClick(int row);
    // Text1 of the program-wide main window, looked up afresh at every access; nullptr
    // once the main window has ended.
    static ContentView* text1();
};
