#pragma once

#include <QString>
#include <QWidget>
#include <functional>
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
// and without an owner. Opened to change an entry, it shows that entry, and its confirm
// button hands the checked texts to the one who opened it.
class Form2 : public QWidget, public ProgramWide<Form2> {
    Q_OBJECT

  public:
    // The open window; only while hasInstance().
    static Form2& instance();
    // Command7's action in the main window: create if needed, then show modeless and raise.
    // Entries are appended to `library`.
    static void open(std::shared_ptr<quarnel::LibraryFile> library);

    // Saves a changed entry (title; content with CR LF line breaks) and tells the user why
    // when it cannot; true when saved, and the window closes.
    using Commit = std::function<bool(const QString& title, const QString& content)>;
    // The window for changing one entry, its boxes filled (the content with LF line breaks).
    // Returns false, and only shows the window, while it is already open.
    static bool openToChange(const QString& title, const QString& content, Commit commit);
    // Whether this window changes an entry rather than adding one.
    bool changesEntry() const { return static_cast<bool>(m_commit); }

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
    void keepLabelsClear();
    void onText1Change();
    void onText2Change();
    void onCommand1Click();  // the confirm sequence
    bool appendPending();
    void restartProgram();

    std::shared_ptr<quarnel::LibraryFile> m_library;
    Commit m_commit;  // empty while adding
    QString m_pendingTitle;
    QString m_pendingContent;
};
