#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "library/entry_table.h"
#include "library/library_file.h"
#include "ui/common/program_wide.h"

class QGroupBox;
class QLabel;
class QListView;
class QPushButton;
class ClickableLabel;
class ContentView;
class PassingTip;
class SearchBox;
class TitleListModel;
struct DecodedPicture;

// The background picture, assets/background.jpg decoded while building: one picture.
std::span<const DecodedPicture> backgroundPictures();

// What copying an entry's content puts on the clipboard: the content without the line break
// it begins with, its lines ended as the system ends them (CR LF on Windows, LF elsewhere).
QString clipboardText(std::u16string_view content);

// The main window and the program's start-up object. One program-wide instance, created on
// first use; creating it runs the load handler (display defaults, then openLibrary). It is
// never deleted on close, so the font window can keep setting Text1 after it has closed.
class Form1 : public QWidget, public ProgramWide<Form1> {
    Q_OBJECT

  public:
    static Form1& instance();

    ~Form1() override;

    // False when the load handler ended the run (empty name, missing or unreadable file):
    // the window must not be shown.
    bool libraryOpen() const { return m_libraryOpen; }

    // The entries of this run (valid once libraryOpen()).
    quarnel::EntryTable& entryTable() { return m_entries; }
    TitleListModel& titleModel() { return *m_titleModel; }

    // The load handler's steps: the display defaults; the name asked for and the library
    // opened (nothing when the name is empty or names no file); the open's outcome taken
    // (false: the run ends).
    void applyDisplayDefaults();
    std::optional<quarnel::Status> openAskedLibrary();
    bool finishOpeningLibrary(const quarnel::Status& opened);

    // Browsing, search, the More panel, the about box.
    void showEntryContent();
    void updateContentViewVisibility();
    void searchTitles();
    // The search of titles and contents (Shift+Enter in the search box): the first entry
    // whose title or content holds the search text, the match selected in the content view.
    void searchContents();
    void toggleMorePanel();
    void showAboutBox();

    // The keys beyond the classic window.
    void focusSearchBox();      // Ctrl+F
    void findNextTitle();       // F3: the next matching title after the selected row
    void findNextInContents();  // Shift+F3: the same for the search of titles and contents

    // How long the tooltip that says a search found nothing stays.
    static constexpr int kNotFoundMilliseconds = 4000;
    void copySelectedContent();  // Ctrl+C in the title list, and its context menu
    void changeSelectedEntry();  // F2 in the title list, and its context menu

    // Every program change of Text1's text goes through here. The content keeps its CR LF
    // separators; Text1 shows them as line breaks, and a line too long to lay out shortened.
    void setContentText(std::u16string_view content);
    // Selects one row the way a user's click does: showEntryContent runs once.
    void selectRow(int row);
    // The selected row, whose entry the content view shows; -1 when no row is selected.
    int selectedRow() const;

    // The controls, named as in the layout.
    QPushButton* Command1 = nullptr;
    QPushButton* Command4 = nullptr;
    SearchBox* Text2 = nullptr;
    ContentView* Text1 = nullptr;
    QListView* List1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QPushButton* Command7 = nullptr;
    QPushButton* Command6 = nullptr;
    QPushButton* Command5 = nullptr;
    QLabel* Label1 = nullptr;
    ClickableLabel* Label4 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label2 = nullptr;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private slots:
    void onList1Click();
    void onCommand5Click();  // delete the selected entries
    void onCommand6Click();  // the font settings window
    void onCommand7Click();  // the new-entry window

  private:
    Form1();
    void createControls();
    void connectHandlers();
    void connectKeys();
    void loadHandler();
    void reportFailure(const quarnel::Error& error);
    // From slot `after` on, then from the top.
    void showFoundInContents(const std::u16string& text, std::size_t after);
    void sayNotFound(std::u16string_view text);
    // Form2's confirm when it changes the entry of `row`; true when saved.
    bool commitChange(int row, const QString& title, const QString& content);

    quarnel::EntryTable m_entries;
    // Shared with the new-entry window, which may outlive this one.
    std::shared_ptr<quarnel::LibraryFile> m_libraryFile;
    TitleListModel* m_titleModel = nullptr;
    // Over the pixels decoded while building: nothing to load or decode at the first paint.
    QImage m_background;
    bool m_libraryOpen = false;
    bool m_firstPainted = false;
    // Below the search box when a search finds nothing; made at the first such search.
    PassingTip* m_notFoundTip = nullptr;
};
