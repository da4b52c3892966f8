#pragma once

#include "grid/changestatuslabel.h"
#include "grid/listhost.h"
#include "mainwindow/commandhost.h"
#include "mainwindow/findbar.h"
#include "mainwindow/mainmenu.h"
#include "platform/prompts.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ExcelCommands;
class ExchangeCommands;
class CustomButtonCommands;
class FileCommands;
class Desktop;
class HelpLinks;
class List;
class frmBalance;
class frmFileSearch;
class FormatCommands;
class RecordCommands;
class UndoCommands;
class SettingsStore;
class QAction;
class QFrame;
class QPushButton;
class WorkInputFilter;
class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;

// The main window: menus, tool bar, text bar, find and progress panels, and the grid List1.
// Its methods are kept by job: building and wiring (frmitems.cpp), widgets and layout
// (frmitemslayout.cpp), placement (frmitemsplacement.cpp), the progress panel
// (frmitemsprogress.cpp) and the window as its grid's host (frmitemsgridhost.cpp).
class frmItems : public QMainWindow, public ListHost, public CommandHost {
    Q_OBJECT

  public:
    frmItems(Prompts& prompts, SettingsStore& settings, QWidget* parent = nullptr);
    ~frmItems() override;

    // "1" while the table has changes not saved: a view of its document, bound to List1's.
    ChangeStatusLabel lblChangeStatus;
    // Window state fields; all text, as the commands compare and convert them.
    QString lblUNDOCount = QStringLiteral("0");
    // The formatted-clipboard memory: text, style flags and colour (the system's window-text colour at first).
    Cell txtUndoMemory{std::string(), 0x80000008U};
    QString txtNewColumnName;

    List* List1 = nullptr;
    QWidget* mainbar = nullptr;
    QLineEdit* TextText = nullptr;
    FindBar* Find = nullptr;
    QFrame* PleaseWait = nullptr;
    QLabel* PleaseWaitCaption = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* cmdCancelWork = nullptr; // on the progress panel while work may be stopped
    QFrame* Picture1 = nullptr;
    QToolButton *cmdNew = nullptr, *cmdOpen = nullptr, *cmdSave = nullptr, *cmdList = nullptr, *cmdFindFiles = nullptr,
                *cmdFind = nullptr, *cmdUndo = nullptr, *cmdRedo = nullptr, *cmdBold = nullptr, *cmdItalic = nullptr,
                *cmdUnderlined = nullptr, *cmdFontColor = nullptr;
    QToolButton* cmdCustomButton[5] = {};

    // The menu's entries as the code uses them.
    const MainMenuActions& menu() const override { return menu_; }
    // A menu entry or submenu by name; a name the menu does not have throws std::out_of_range.
    QAction* action(const QString& name) const { return menuEntry(menu_, name); }
    FileCommands* fileCommands() const { return fileCommands_.get(); }
    FileCommands& files() override { return *fileCommands_; }
    // The table's file, lock, read-only and changed state (List1's).
    TableDocument& document() override;
    const TableDocument& document() const;
    // Shorthands of the document's state.
    bool isDirty() const { return document().isChanged(); }
    bool isReadOnly() const { return document().isReadOnly(); }

    int activeColumnNumber() const override { return ActiveColumn.toInt(); }
    UndoCommands& undoCommands() const { return *undo_; }
    RecordCommands& recordCommands() const { return *records_; }
    FormatCommands& formatCommands() const { return *format_; }
    ExcelCommands& excelCommands() const { return *excel_; }
    ExchangeCommands& exchangeCommands() const { return *exchange_; }
    CustomButtonCommands& customButtons() const { return *customButtons_; }

    // Shows the window, or first asks for the general password when one is set.
    void start();
    // Ends the program at once without writing the settings (a refused general password).
    std::function<void()> endProgram;
    frmFileSearch& fileSearch();
    frmBalance& generalPasswordDialog();
    HelpLinks& helpLinks() const { return *helpLinks_; }
    // The desktop around the program (browser, default applications, documents folder, clock);
    // tests put a fake in its place.
    Desktop& desktop() const override { return *desktop_; }
    void setDesktop(Desktop& desktop) { desktop_ = &desktop; }

    // Routines other parts of the program call.
    void Reposition();
    // The "Save Changes?" question of New: Ok when the table was clean; Yes runs Save.
    Prompts::Answer askSaveChanges() override;
    void NEWLIST();
    void POKAZESHORCUTS();
    void applySettings() override;
    // The File menu's entries file1 .. file10 from the recent files of the settings.
    void showRecentFiles() override;
    void makeDefaultTable();
    // After a command changed cells of the selected record behind its cell editors.
    void showCurrentRecordAgain() override;
    void textBarFollowsTable();
    void activate();
    void Save();
    void ClearUndoRedo() override;
    // ListHost and CommandHost.
    void cellsStep(const std::function<void()>& work) override;

    // CommandHost
    List& grid() override { return *List1; }
    QWidget& window() override { return *this; }
    QString title() const override { return windowTitle(); }
    void showFileTitle(const QString& name) override;
    void setEditEnabled(bool enabled) override;
    void saveNow() override;
    QString& newColumnName() override { return txtNewColumnName; }
    Cell& formattedClipboard() override { return txtUndoMemory; }
    void showProgressPanel() override;
    void hideProgressPanel() override;
    bool progressPanelShown() const override;
    QString progressCaption() const override;
    void setProgressCaption(const QString& caption) override;
    int progressMaximum() const override;
    void setProgressMaximum(int maximum) override;
    void setProgressValue(int value) override;

    // ListHost
    List* mainGrid() override { return List1; }
    Prompts& prompts() override { return prompts_; }
    void cellEdited(const CellEdit& edit) override;
    void activeColumnChanged(int column) override;
    void PamtiSirinuColone() override;
    void PamtiSirinuColone2() override;
    void showCurrentCell(const Cell& cell) override;
    void showCurrentText(const QString& text) override;
    FindBoxRule findBox() const override;
    bool mayAddRecord() override;
    bool askDatabasePassword(const QString& stored) override;
    bool askSealedPassword(const std::function<bool(const QString&)>& tryPassword) override;
    std::optional<NewPassword> askNewDatabasePassword(bool encryptByDefault) override;
    void showFileProgress(qint64 done, qint64 total, bool saving) override;
    void showWorkProgress(const QString& caption, qint64 done, qint64 total) override;
    bool keepWorking(const QString& caption, qint64 done, qint64 total) override;
    // How long work runs before its progress panel shows (tests set 0).
    qint64 workPanelDelayMs = 300;

    QString activeColumn() const { return ActiveColumn; }
    void setActiveColumn(const QString& text);
    // THE routine for "the table changed": the document is marked changed (lblChangeStatus
    // shows "1"), so that closing, New and Open ask "Save Changes?". It listens to List1's
    // store, which reports every change to the table (cells, records, columns, captions,
    // widths) whoever made it; besides, a key pressed in the grid and a changed password mark
    // the table. A read-only table, and the window's own setting up of a new table, are never
    // marked.
    void markTableChanged() override;
    // The cell edit under way, as the text fields it used to be kept in: the record of the
    // changed cell (empty: none), the text before the change, and the key that waits for a
    // change. They are views of List1's edit session.
    QString txtCellChange() const;
    void setTxtCellChange(const QString& text);
    QString txtCellBeforeChange() const;
    void setTxtCellBeforeChange(const QString& text);
    bool cellChangePending() const;
    // The edit still being typed becomes a step of the history (the position stays noted).
    void PAMTITEXTCHANEUNDO();
    // The Delete Selection window takes the record or column just clicked.
    void SELECTIONS();
    bool isCustomizeVisible() const;
    bool isDeleteSelectionVisible() const;

  signals:
    // The window agreed to close; the settings are written and the program ends.
    void closed();

  protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void changeEvent(QEvent* e) override;

  private:
    void load();
    void buildClient();
    void buildToolBar();
    void buildPanels();
    void connectCommands();
    void connectEditCommands();
    void connectFileCommands();
    void toggleToolBar();
    void toggleTextBar();
    void toggleFind();
    void closeFind();
    void storePlacement();
    void placeFrameAt(const QPoint& corner);
    void rememberPlacement();
    void storePlacementNow();
    bool barsShown() const;
    void setTitle(const QString& title) { setWindowTitle(title); }
    QToolButton* addToolButton(const QString& name, const QString& tip, int left, int width);

    Prompts& prompts_;
    SettingsStore& settings_;
    void tableWithoutFile();
    void enableSaving();
    void offerWorkCancel(bool offered);

    MainMenuActions menu_;
    QWidget* client_ = nullptr;
    QString ActiveColumn = QStringLiteral("1");
    QString workCaptionBefore_; // the progress caption a long work's panel put back
    QElapsedTimer workClock_;   // since the first report of the work under way
    bool workPanelShown_ = false;
    bool workCancellable_ = false; // the work under way asked keepWorking
    bool workCancelled_ = false;
    std::unique_ptr<WorkInputFilter> workInput_; // while Cancel is offered
    qint64 lastWorkPaint_ = 0;
    static constexpr qint64 kWorkPaintIntervalMs = 50;
    bool shownOnce_ = false;
    // The stored placement follows the window once the first activation has placed it,
    // except while the stored placement is being applied.
    bool placementFollows_ = false;
    bool applyingPlacement_ = false;
    std::optional<QPoint> placedBeforeShow_;
    // The bare grid of start-up or New, not yet changed nor filled from a file: the only
    // table that the default table may replace.
    bool untouched_ = false;
    // The window is building a new empty table; that is no change of the user's.
    int settingUpTable_ = 0;
    std::unique_ptr<UndoCommands> undo_;
    std::unique_ptr<FormatCommands> format_;
    std::unique_ptr<RecordCommands> records_;
    std::unique_ptr<FileCommands> fileCommands_;
    std::unique_ptr<Desktop> systemDesktop_;
    Desktop* desktop_ = nullptr;
    std::unique_ptr<ExcelCommands> excel_;
    std::unique_ptr<ExchangeCommands> exchange_;
    std::unique_ptr<CustomButtonCommands> customButtons_;
    HelpLinks* helpLinks_ = nullptr;
    frmFileSearch* fileSearch_ = nullptr;
    frmBalance* generalPassword_ = nullptr;
};
