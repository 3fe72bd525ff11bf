#pragma once

#include <QString>
#include <QWidget>
#include <memory>

#include "ui/common/program_wide.h"

namespace quarnel {
class LibraryFile;
}

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TitleBox;

// The new-entry window: a one-line title and a multi-line content, appended to the library
// by the confirm button, followed by the restart offer. One program-wide instance, created
// when first opened; closing it deletes it, so the next opening shows empty boxes. Modeless
// and without an owner.
class Form2 : public QWidget, public ProgramWide<Form2> {
    Q_OBJECT

  public:
    // The open window; only while hasInstance().
    static Form2& instance();
    // Command7's action in the main window: create if needed, then show modeless and raise.
    // Entries are appended to `library`.
    static void open(std::shared_ptr<quarnel::LibraryFile> library);

    ~Form2() override;

    // The boxes' texts, replaced on every change; the content with CR LF line breaks.
    const QString& pendingTitle() const { return m_pendingTitle; }
    const QString& pendingContent() const { return m_pendingContent; }

    QLabel* Label1 = nullptr;
    TitleBox* Text1 = nullptr;
    QLabel* Label2 = nullptr;
    QPlainTextEdit* Text2 = nullptr;
    QPushButton* Command1 = nullptr;

  private:
    Form2();
    void createControls();
    void onText1Change();
    void onText2Change();
    void onCommand1Click();  // the confirm sequence
    bool appendPending();
    void restartProgram();

    std::shared_ptr<quarnel::LibraryFile> m_library;
    QString m_pendingTitle;
    QString m_pendingContent;
};
