#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/common/program_wide.h"

class QGroupBox;
class QRadioButton;
class ContentView;

// The font settings window: four frames of option buttons that show and set the content
// view's size, text colour, typeface and background. One program-wide instance, created
// when first opened; creating it runs the load step. Closing it deletes it, so the next
// opening loads afresh. Modeless and without an owner.
class Form3 : public QWidget, public ProgramWide<Form3> {
    Q_OBJECT

  public:
    // The open window; only while hasInstance().
    static Form3& instance();
    // Command6's action in the main window: create if needed (running the load step on
    // `view`), then show modeless. The options set `view` while it exists.
    static void open(ContentView& view);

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
    explicit Form3(ContentView& view);
    void createControls();
    void loadStep();
    void onOptionClick(int row);

    // Text1 of the main window; null once the main window has ended, and clicks then do
    // nothing.
    QPointer<ContentView> m_view;
};
