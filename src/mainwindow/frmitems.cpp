#include "mainwindow/frmitems.h"

#include "dialogs/frmpassword.h"
#include "dialogs/twips.h"
#include "grid/list.h"
#include "grid/vbkeys.h"
#include "mainwindow/custombuttoncommands.h"
#include "mainwindow/excelcommands.h"
#include "mainwindow/exchangecommands.h"
#include "mainwindow/filecommands.h"
#include "mainwindow/formatcommands.h"
#include "mainwindow/frmbalance.h"
#include "mainwindow/frmdeleteselection.h"
#include "mainwindow/frmfilesearch.h"
#include "mainwindow/helplinks.h"
#include "mainwindow/mainmenu.h"
#include "mainwindow/menushortcuts.h"
#include "mainwindow/recordcommands.h"
#include "mainwindow/undocommands.h"
#include "mainwindow/workinputfilter.h"
#include "platform/clipboard.h"
#include "platform/desktop.h"
#include "platform/general.h"
#include "platform/programfolder.h"
#include "platform/prompts.h"
#include "qtconvert/qttext.h"
#include "settings/settingsfile.h"
#include "settings/settingsstore.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QToolButton>

#include <filesystem>

namespace {

const QString kUnsavedTitle = QStringLiteral("Database [ Unsaved ]");

} // namespace

frmItems::frmItems(Prompts& prompts, SettingsStore& settings, QWidget* parent)
    : QMainWindow(parent), prompts_(prompts), settings_(settings), systemDesktop_(std::make_unique<SystemDesktop>()),
      desktop_(systemDesktop_.get())
{
    setObjectName("frmItems");
    setWindowTitle(kUnsavedTitle);
    buildClient();
    menu_ = buildMainMenu(menuBar());
    List1 = new List(this, client_);
    List1->setObjectName("List1");
    // The main grid's edits are steps of this window's history (not while the button designer
    // is shown); a click on its records may pick a bound for the Delete Selection window.
    List1->setRecordsEdits(true);
    connect(List1, &List::selectionClicked, this, [this] {
        if (isDeleteSelectionVisible())
            SELECTIONS();
    });
    lblChangeStatus.show(List1->document());
    buildToolBar();
    buildPanels();
    undo_ = std::make_unique<UndoCommands>(*this, HistoryControls{cmdUndo, cmdRedo, lblUNDOCount});
    format_ = std::make_unique<FormatCommands>(
        *this, FormatControls{cmdBold, cmdItalic, cmdUnderlined, Picture1, TextText}, *undo_);
    records_ = std::make_unique<RecordCommands>(*this, prompts_, *undo_, *format_);
    fileCommands_ = std::make_unique<FileCommands>(*this, prompts_, settings_);
    excel_ = std::make_unique<ExcelCommands>(*this, prompts_, settings_);
    exchange_ = std::make_unique<ExchangeCommands>(*this, prompts_, settings_);
    fileCommands_->importTable = [this](const QString& path) { exchange_->openTableFile(path); };
    List1->workbookLink = excel_.get();
    customButtons_ = std::make_unique<CustomButtonCommands>(
        *this, *this,
        CustomButtonCommands::Buttons{cmdCustomButton[0], cmdCustomButton[1], cmdCustomButton[2], cmdCustomButton[3],
                                      cmdCustomButton[4]},
        prompts_, settings_);
    helpLinks_ = new HelpLinks(*this, menu_, this);
    endProgram = [] { QCoreApplication::exit(0); };
    connectCommands();
    connectEditCommands();
    resize(twips::toPixelsX(this, 4665), twips::toPixelsY(this, 5535));
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    load();
}

frmItems::~frmItems() = default;

void frmItems::connectCommands()
{
    connect(cmdNew, &QToolButton::clicked, this, &frmItems::NEWLIST);
    connect(cmdSave, &QToolButton::clicked, this, &frmItems::Save);
    connect(menu_.newTable, &QAction::triggered, cmdNew, &QToolButton::click);
    connect(menu_.close, &QAction::triggered, cmdNew, &QToolButton::click);
    connect(menu_.open, &QAction::triggered, cmdOpen, &QToolButton::click);
    connect(menu_.save, &QAction::triggered, cmdSave, &QToolButton::click);
    connect(menu_.undo, &QAction::triggered, cmdUndo, &QToolButton::click);
    connect(menu_.redo, &QAction::triggered, cmdRedo, &QToolButton::click);
    connect(menu_.toolBar, &QAction::triggered, this, &frmItems::toggleToolBar);
    connect(menu_.textBar, &QAction::triggered, this, &frmItems::toggleTextBar);
    // A key pressed in a cell marks the table changed, unless it only moves or is a modifier alone.
    connect(List1, &List::KeyDown, this, [this](int KeyCode) {
        if (!vbkeys::onlyMoves(KeyCode))
            markTableChanged();
    });
    // Whatever changes the table marks it changed: its store reports every change.
    List1->store().listen(onePerTransaction([this](const TableChange&) {
        markTableChanged();
        textBarFollowsTable();
    }));
    // A table of no file (new, or taken from another kind of file) is titled and saved as such.
    connect(List1, &List::fileForgotten, this, &frmItems::tableWithoutFile);
    // A database file read into the grid starts a new history.
    connect(List1, &List::databaseRead, this, &frmItems::ClearUndoRedo);
    connect(List1, &List::savedWithNewPassword, this, &frmItems::enableSaving);
    connect(cmdFind, &QToolButton::clicked, this, &frmItems::toggleFind);
    connect(Find, &FindBar::closeRequested, this, &frmItems::closeFind);
    connect(cmdFindFiles, &QToolButton::clicked, this, [this] { fileSearch().openSearch(); });
    connect(cmdList, &QToolButton::clicked, this, [this] { fileSearch().openList(); });
    connect(menu_.generalPassword, &QAction::triggered, this, [this] { generalPasswordDialog().showInFront(); });
    connectFileCommands();
    connect(menu_.exportToExcel, &QAction::triggered, this, [this] { excel_->exportToExcel(); });
    connect(menu_.importFromExcel, &QAction::triggered, this, [this] { excel_->importFromExcel(); });
    connect(menu_.openTable, &QAction::triggered, this, [this] { exchange_->openTable(); });
    for (const MainMenuActions::FormatExport& exportEntry : menu_.formatExports) {
        const formats::TableFormat* format = exportEntry.format;
        connect(exportEntry.entry, &QAction::triggered, this, [this, format] { exchange_->exportTo(*format); });
    }
}

frmFileSearch& frmItems::fileSearch()
{
    if (fileSearch_ == nullptr)
        fileSearch_ = new frmFileSearch(*this, prompts_, settings_);
    return *fileSearch_;
}

frmBalance& frmItems::generalPasswordDialog()
{
    if (generalPassword_ == nullptr)
        generalPassword_ = new frmBalance(prompts_, settings_, this);
    return *generalPassword_;
}

// The last step of the start: with a general password set the window stays hidden until
// the password prompt accepts it; refusing it ends the program.
void frmItems::start()
{
    const QString password = toQt(settings_.get("CURRENTPASSWORD"));
    // Placed before it is shown, so the window manager puts the frame where it was closed.
    applySettings();
    if (password.isEmpty()) {
        show();
        return;
    }
    hide();
    frmPassword& prompt = fileCommands_->passwordForm();
    prompt.generalPasswordAccepted = [this] {
        show();
        raise();
        activateWindow();
    };
    prompt.endProgram = [this] {
        if (endProgram)
            endProgram();
    };
    prompt.showGeneralPasswordMode(password);
}

void frmItems::connectFileCommands()
{
    FileCommands* files = fileCommands_.get();
    connect(cmdOpen, &QToolButton::clicked, this, [files] { files->Open(); });
    connect(menu_.saveAs, &QAction::triggered, this, [files] { files->SaveAs(); });
    connect(menu_.clearHistory, &QAction::triggered, this, [files] { files->ClearHistory(); });
    connect(menu_.password, &QAction::triggered, this, [files] { files->togglePassword(); });
    for (int i = 1; i <= SettingsStore::RecentFileCount; ++i)
        connect(menu_.recentFiles[i - 1], &QAction::triggered, this, [files, i] { files->openRecent(i); });
}

// Undo and redo, the record and column commands, formatting and the formatted clipboard.
void frmItems::connectEditCommands()
{
    connect(cmdUndo, &QToolButton::clicked, this, [this] { undo_->undo(); });
    connect(cmdRedo, &QToolButton::clicked, this, [this] { undo_->redo(); });
    RecordCommands* records = records_.get();
    const std::pair<QAction*, void (RecordCommands::*)()> recordEntries[] = {
        {menu_.addRecord, &RecordCommands::addRecord},       {menu_.insertRecord, &RecordCommands::insertRecord},
        {menu_.deleteRecord, &RecordCommands::deleteRecord}, {menu_.addColumn, &RecordCommands::addColumn},
        {menu_.insertColumn, &RecordCommands::insertColumn}, {menu_.deleteColumn, &RecordCommands::deleteColumn},
        {menu_.columnName, &RecordCommands::columnName},     {menu_.deleteSelection, &RecordCommands::deleteSelection},
        {menu_.sortAToZ, &RecordCommands::sortAscending},    {menu_.sortZToA, &RecordCommands::sortDescending}};
    for (const auto& [entry, command] : recordEntries)
        connect(entry, &QAction::triggered, records, command);
    FormatCommands* format = format_.get();
    connect(cmdBold, &QToolButton::clicked, format, &FormatCommands::bold);
    connect(cmdItalic, &QToolButton::clicked, format, &FormatCommands::italic);
    connect(cmdUnderlined, &QToolButton::clicked, format, &FormatCommands::underline);
    connect(cmdFontColor, &QToolButton::clicked, format, &FormatCommands::fontColor);
    connect(menu_.copyFormatted, &QAction::triggered, format, &FormatCommands::copyFormatedText);
    connect(menu_.pasteFormatted, &QAction::triggered, format, &FormatCommands::pasteFormatedText);
    new MenuShortcuts(this, menu_.byName.values(), {TextText, Find->txttoFind, Find->txttoReplace});
}

// Start-up: settle the grid and read the settings. Failures are skipped step by step.
void frmItems::load()
{
    std::error_code ec;
    std::filesystem::remove(workFilePath(), ec);
    General::CreateProgramFolders();
    const QString lastHeader = List1->GetColumnHeader(List1->ColumnCount());
    List1->Columnumber();
    if (List1->ColumnCount() < 1)
        return;
    ++settingUpTable_;
    {
        // One transaction, ended while the table is still being set up.
        const CellStore::Batch batch(List1->store());
        // The same sequence Delete Column uses; on the new grid it empties the only column.
        List1->SelectItem(1, 1);
        List1->RemoveColumn(ActiveColumn.toInt());
        List1->SelectItem(1, 1);
        List1->ClearUndoRedo();
        for (int i = ActiveColumn.toInt(); i <= List1->ColumnCount(); ++i)
            List1->SetColumnHeader(i, List1->GetColumnHeader(i));
        if (ActiveColumn.toInt() <= List1->ColumnCount())
            List1->SetColumnHeader(List1->ColumnCount(), lastHeader);
    }
    --settingUpTable_;
    untouched_ = true;
    clipboard::clear();
    ClearUndoRedo();
    General::ReadSettingsFile(settings_);
    customButtons_->applySettings();
}

bool frmItems::event(QEvent* e)
{
    // Activation also runs at the first show: without a window manager (or with one that
    // does not hand the focus over) the window may never be activated.
    const bool firstShow = e->type() == QEvent::Show && !shownOnce_;
    if (firstShow)
        shownOnce_ = true;
    if (firstShow || e->type() == QEvent::WindowActivate)
        activate();
    return QMainWindow::event(e);
}

void frmItems::activate()
{
    if (!List1->ToolTipText.isEmpty()) {
        setTitle(List1->ToolTipText);
        List1->ToolTipText.clear();
    }
    applySettings();
    // Only the blank grid of a start becomes the default table: a table of one record and
    // one column that holds something (an opened file, records deleted down to one) stays.
    if (List1->GetColumnHeader(1).isEmpty() && List1->store().cell(1, 1).isEmpty())
        makeDefaultTable();
    Reposition();
    const bool enabled = settings_.get("DatabasePassword") == "Enabled";
    menu_.password->setChecked(enabled);
    menu_.password->setText(enabled ? "Database Password is Enabled" : "Database Password is Disabled");
    customButtons_->LoadCustomButtons();
    placementFollows_ = true;
}

void frmItems::showRecentFiles()
{
    for (int i = 1; i <= SettingsStore::RecentFileCount; ++i) {
        const auto recent = settings_.recentFile(i);
        menu_.recentFiles[i - 1]->setText(toQt(recent.path));
        menu_.recentFiles[i - 1]->setToolTip(toQt(recent.title));
    }
    POKAZESHORCUTS();
}

// Only the bare grid becomes the default table: a one-column, one-record table that came
// from a file or from the user's deletions is the user's table and stays as it is.
void frmItems::makeDefaultTable()
{
    if (!untouched_ || List1->ListCount() != 1 || List1->ColumnCount() != 1)
        return;
    ++settingUpTable_;
    {
        // One transaction, ended while the table is still being set up.
        const CellStore::Batch batch(List1->store());
        List1->AddColumn(1, 220, "A");
        List1->AddMoreThanOneRow(29);
        List1->RemoveColumn(2);
    }
    --settingUpTable_;
    clipboard::clear();
}

void frmItems::POKAZESHORCUTS()
{
    for (int i = 1; i <= SettingsStore::RecentFileCount; ++i) {
        QAction* a = menu_.recentFiles[i - 1];
        a->setVisible(!a->text().isEmpty());
    }
}

TableDocument& frmItems::document()
{
    return List1->document();
}

const TableDocument& frmItems::document() const
{
    return List1->document();
}

void frmItems::showFileTitle(const QString& name)
{
    if (!document().hasFile())
        setTitle(kUnsavedTitle);
    else if (document().isReadOnly())
        setTitle("Qel READ-ONLY [" + name + " ]");
    else
        setTitle("Database [ " + name + " ]");
}

// New, and a table read from a CSV file, a workbook or a database: Save asks where to keep
// it, and it is the user's to edit, whatever the table before it was.
void frmItems::tableWithoutFile()
{
    fileCommands_->NewFile = {};
    showFileTitle({});
    setEditEnabled(true);
}

// A change made elsewhere (Replace All, a button run) must reach the text bar, or typing in it
// would write the cell's old text back. Typing in the bar itself is left alone.
void frmItems::textBarFollowsTable()
{
    if (TextText->hasFocus() || List1->iSelected < 1 || List1->iSelected > List1->ListCount())
        return;
    const QString text = List1->GetItem(List1->iSelected, activeColumnNumber());
    if (TextText->text() != text)
        showCurrentText(text);
}

void frmItems::markTableChanged()
{
    if (settingUpTable_ > 0)
        return;
    untouched_ = false;
    document().markChanged();
}

Prompts::Answer frmItems::askSaveChanges()
{
    if (!document().isChanged())
        return Prompts::Answer::Ok;
    const auto answer =
        prompts_.message({"Save Changes?", windowTitle(), Prompts::Buttons::YesNoCancel, Prompts::Icon::Question, 3});
    if (answer == Prompts::Answer::Cancel && fileSearch_ != nullptr && fileSearch_->isVisible())
        fileSearch_->cancelMark = QStringLiteral("Cancel");
    if (answer == Prompts::Answer::Yes)
        Save();
    return answer;
}

void frmItems::NEWLIST()
{
    const auto answer = askSaveChanges();
    if (answer == Prompts::Answer::Cancel || answer == Prompts::Answer::Yes)
        return;
    ++settingUpTable_;
    {
        // The old table out and the default one in: one transaction.
        const CellStore::Batch batch(List1->store());
        List1->ClearEntireList();
        // The new table belongs to no file: neither the name nor the password of the one open
        // before goes with it (an export would be named after it).
        List1->forgetFile();
        untouched_ = true;
        makeDefaultTable();
    }
    --settingUpTable_;
    TextText->clear();
    ClearUndoRedo();
    document().clearChanged();
}

void frmItems::Save()
{
    fileCommands_->Save();
}

void frmItems::enableSaving()
{
    cmdSave->setEnabled(true);
    menu_.saveAs->setEnabled(true);
}

void frmItems::ClearUndoRedo()
{
    undo_->ClearUndoRedo();
}

void frmItems::cellsStep(const std::function<void()>& work)
{
    undo_->beginCellsStep();
    work();
    undo_->endCellsStep();
}

// Everything that writes the table or its file: off while a table is read-only, so that
// nothing changes it in memory that New or Close would then drop without a word.
void frmItems::setEditEnabled(bool enabled)
{
    TextText->setEnabled(enabled);
    for (QToolButton* b : {cmdSave, cmdBold, cmdItalic, cmdUnderlined, cmdFontColor})
        b->setEnabled(enabled);
    for (QToolButton* b : cmdCustomButton)
        b->setEnabled(enabled);
    for (QAction* entry : {menu_.save, menu_.saveAs, menu_.pasteFormatted, menu_.addMenu, menu_.deleteMenu,
                           menu_.insertMenu, menu_.importMenu, menu_.columnName, menu_.sortAToZ, menu_.sortZToA})
        entry->setEnabled(enabled);
    for (QWidget* w : std::initializer_list<QWidget*>{Find->ReplaceAll, Find->txttoReplace, Find->ReplaceInList})
        w->setEnabled(enabled);
    if (QWidget* deleteSelection = records_->deleteSelectionDialog())
        deleteSelection->setEnabled(enabled);
}

void frmItems::saveNow()
{
    cmdSave->click();
}

void frmItems::closeEvent(QCloseEvent* e)
{
    storePlacement();
    if (document().isChanged()) {
        const auto answer = prompts_.message(
            {"Save Changes?", windowTitle(), Prompts::Buttons::YesNoCancel, Prompts::Icon::Question, 3});
        if (answer != Prompts::Answer::No) {
            if (answer == Prompts::Answer::Yes)
                Save();
            e->ignore();
            return;
        }
    }
    e->accept();
    // Closed before the settings are written, so its placement is kept too.
    if (fileSearch_ != nullptr && fileSearch_->isVisible())
        fileSearch_->close();
    emit closed();
}
