/*
 * Opens and saves the program's own .QEL tables through the grid, driving the main window's
 * progress panel, title, edit state and the recent-file slots in the settings. Every open path
 * (Open, openGiven, openRecent, openFoundFile, openRecovered) sets the password form's caption to
 * restore, wraps grid.OpenFile in beginOpen and endOpen, and on success records NewFile, the path
 * and title that Save later writes to. A failed open leaves the previous table and NewFile
 * untouched and applies any caption the password form left pending. SaveAs asks for a path and
 * then sets NewFile; Save reuses NewFile and falls back to SaveAs when there is none.
 */
#include "mainwindow/filecommands.h"

#include "dialogs/cfiledialog.h"
#include "dialogs/frmpassword.h"
#include "dialogs/frmsetpassword.h"
#include "formats/tableformats.h"
#include "grid/list.h"
#include "mainwindow/commandhost.h"
#include "mainwindow/mainmenu.h"
#include "platform/general.h"
#include "platform/programfolder.h"
#include "platform/prompts.h"
#include "qtconvert/qttext.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>

#include <filesystem>

namespace {

// Pairs of label and pattern separated by pipes, as cFileDialog reads its Filter.
const QString kFilter = QStringLiteral("Qel Database (*.QEL)|*.QEL|");
// The caption restProgressPanel puts back on the panel once an open or a save has finished with
// it.
const QString kRestingCaption = QStringLiteral("Exporting data into Microsoft Excel:");
// Save refuses above this count and SaveAs refuses at this count plus one, so both refuse 500001
// records and accept 500000.
constexpr int kMaxRecords = 500000;

// Returns true when no work file exists afterwards, including when there was none to begin with;
// filesystem errors go into the error code rather than being thrown.
bool removeWorkFile()
{
    std::error_code ec;
    std::filesystem::remove(workFilePath(), ec);
    return !std::filesystem::exists(workFilePath(), ec);
}

} // namespace

FileCommands::FileCommands(CommandHost& window, Prompts& prompts, SettingsStore& settings)
    : window_(window), prompts_(prompts), settings_(settings)
{
}

FileCommands::~FileCommands() = default;

// The menu entry's check mark is the only state; togglePassword mirrors it into the settings.
bool FileCommands::passwordEnabled() const
{
    return window_.menu().password->isChecked();
}

// Built on first use, and built again whenever the pointer reads null; later calls reuse the same
// form. Its restoreCaption hook only parks the caption in grid.ToolTipText, and takePendingTitle
// moves it to the window title afterwards.
frmPassword& FileCommands::passwordForm()
{
    if (password_.isNull()) {
        password_ = new frmPassword(prompts_, &window_.window());
        password_->closeMainWindow = [this] { return window_.window().close(); };
        password_->restoreCaption = [this](const QString& caption) { window_.grid().ToolTipText = caption; };
    }
    return *password_;
}

bool FileCommands::askDatabasePassword(const QString& stored)
{
    return passwordForm().ShowForm(stored);
}

// Nothing when the dialog is not accepted; otherwise the password and the encrypt choice as the
// dialog left them.
std::optional<ListHost::NewPassword> FileCommands::askNewDatabasePassword(bool encryptByDefault)
{
    frmSetPassword dialog(prompts_, passwordEnabled(), &window_.window());
    dialog.encryptByDefault = encryptByDefault;
    dialog.mainCaption = [this] { return window_.title(); };
    dialog.markChanged = [this] { window_.markTableChanged(); };
    if (!dialog.ShowForm())
        return std::nullopt;
    return ListHost::NewPassword{dialog.password, dialog.encrypt};
}

// Long reads and writes move the bar and let the window paint; input waits until done.
void FileCommands::showProgress(qint64 done, qint64 total, bool saving)
{
    if (!window_.progressPanelShown()) {
        window_.setProgressCaption(saving ? QStringLiteral("Saving Database...") : QStringLiteral("Open Database..."));
        window_.setProgressMaximum(100);
        window_.showProgressPanel();
        panelShownByProgress_ = true;
    }
    const int maximum = window_.progressMaximum();
    // The report is scaled to the panel's maximum in 64-bit arithmetic, e.g. 30 of 120 against a
    // maximum of 100 gives 25; a total of zero fills the bar.
    window_.setProgressValue(total > 0 ? static_cast<int>(done * maximum / total) : maximum);
    // Lets the panel repaint without running menu or key commands in the middle of a read or
    // write.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // A panel this progress put up goes away with the work's last report.
    if (panelShownByProgress_ && done >= total)
        restProgressPanel();
}

// Leaves the panel in its resting state: hidden, resting caption, a very large maximum and a zero
// value.
void FileCommands::restProgressPanel()
{
    window_.hideProgressPanel();
    window_.setProgressCaption(kRestingCaption);
    window_.setProgressMaximum(1000000000);
    window_.setProgressValue(0);
    panelShownByProgress_ = false;
}

// Uses each column number as the progress value, so the bar advances one step per column while
// edit rights change.
void FileCommands::enableColumns(bool editable)
{
    List& grid = window_.grid();
    for (int i = 1; i <= grid.ColumnCount(); ++i) {
        window_.setProgressValue(i);
        if (editable)
            grid.EnableEdit(i);
        else
            grid.DisableEdit(i);
    }
    window_.setEditEnabled(editable);
}

// True only when there is nothing to save or the answer is No. Yes saves and still returns false,
// so the caller stops its open after the save; Cancel also stops it.
bool FileCommands::askToSaveChanges()
{
    if (!window_.document().isChanged())
        return true;
    const auto answer =
        prompts_.message({"Save Changes?", window_.title(), Prompts::Buttons::YesNoCancel, Prompts::Icon::Question, 3});
    if (answer == Prompts::Answer::Yes)
        Save();
    return answer == Prompts::Answer::No;
}

// Every caller pairs this with endOpen on each path, otherwise the grid stays hidden behind the
// panel.
void FileCommands::beginOpen()
{
    window_.grid().hide();
    window_.setProgressCaption(QStringLiteral("Open Database..."));
    window_.setProgressMaximum(32);
    window_.setProgressValue(0);
    window_.showProgressPanel();
}

void FileCommands::endOpen()
{
    window_.grid().show();
    restProgressPanel();
    window_.grid().focusCurrentCell();
}

// Moves a caption left by the password form into the window title once, then clears it so it is
// not applied a second time.
void FileCommands::takePendingTitle()
{
    List& grid = window_.grid();
    if (!grid.ToolTipText.isEmpty()) {
        window_.window().setWindowTitle(grid.ToolTipText);
        grid.ToolTipText.clear();
    }
}

void FileCommands::Open()
{
    removeWorkFile();
    passwordForm().captionToRestore = window_.title();
    if (!askToSaveChanges())
        return;
    cFileDialog dialog(prompts_);
    dialog.Filter = kFilter;
    dialog.CancelError = false;
    dialog.InitDir = pathText(databaseFolder());
    dialog.Filename.clear();
    dialog.ShowOpen();
    if (dialog.Filename.isEmpty() || !General::FileExists(diskPath(dialog.Filename).string()))
        return;
    // The read-only box of the dialog decides whether the table opens read-only.
    openChosen(dialog.Filename, dialog.FileTitle, (dialog.flags & cFileDialog::ReadOnlyFlag) != 0);
}

void FileCommands::openGiven(const QString& path)
{
    removeWorkFile();
    passwordForm().captionToRestore = window_.title();
    if (!askToSaveChanges())
        return;
    // Save and the recent files keep the path, which must not depend on the folder we started in.
    const QFileInfo file(path);
    if (!General::FileExists(diskPath(file.absoluteFilePath()).string())) {
        prompts_.say(path + QStringLiteral("\r\n\r\nFile not found."), Prompts::Icon::Exclamation);
        return;
    }
    openChosen(file.absoluteFilePath(), file.fileName(), false);
}

void FileCommands::openChosen(const QString& path, const QString& fileTitle, bool readOnly)
{
    beginOpen();
    // A work file that removeWorkFile could not delete blocks the open.
    if (std::filesystem::exists(workFilePath())) {
        prompts_.say(QStringLiteral("Could not open file...please try again"));
        endOpen();
        return;
    }
    List& grid = window_.grid();
    if (!grid.OpenFile(path)) {
        // Refused or unreadable: the previous table and its file stay as they were.
        endOpen();
        takePendingTitle();
        return;
    }
    // NewFile is set before recording, so the recent list gets this file rather than the previous
    // one.
    NewFile = {toStd(path), toStd(fileTitle)};
    UPISUJENOVUADRESUFAJALA();
    grid.SelectItem(1, 1);
    showCurrentCell();
    // Trailing spaces are removed from the shown title, but a read-only open shows fileTitle
    // exactly as the dialog gave it.
    QString title = fileTitle;
    while (title.endsWith(QLatin1Char(' ')))
        title.chop(1);
    grid.document().setReadOnly(readOnly);
    window_.showFileTitle(readOnly ? fileTitle : title);
    // Editing is enabled first so that every open starts from the same state; a read-only open
    // then disables each column again and turns editing off.
    enableColumns(true);
    if (readOnly)
        enableColumns(false);
    endOpen();
    grid.document().clearChanged();
    window_.ClearUndoRedo();
    grid.ClearUndoRedo();
    takePendingTitle();
}

// The text bar shows a cell of the table now open, not the last one shown of the table before.
void FileCommands::showCurrentCell()
{
    const List& grid = window_.grid();
    window_.showCurrentCell(grid.store().cell(grid.iSelected, window_.activeColumnNumber()));
}

// A missing file does nothing and says nothing. A path of another table format goes to the
// importTable hook when one is set; without a hook it is opened as a .QEL table. The entry is
// already in the list, so it is not recorded again.
void FileCommands::openRecent(int number)
{
    const SettingsStore::RecentFile entry = settings_.recentFile(number);
    if (!General::FileExists(diskPath(toQt(entry.path)).string()))
        return;
    if (formats::namesATableFormat(diskPath(toQt(entry.path))) && importTable) {
        importTable(toQt(entry.path));
        return;
    }
    // A cancelled password prompt puts back this title, not one left from an earlier Open.
    passwordForm().captionToRestore = window_.title();
    if (!askToSaveChanges())
        return;
    beginOpen();
    List& grid = window_.grid();
    if (!grid.OpenFile(toQt(entry.path))) {
        endOpen();
        takePendingTitle();
        return;
    }
    // Save must write to the file now open, not to the one opened before it.
    NewFile = entry;
    grid.SelectItem(1, 1);
    showCurrentCell();
    window_.showFileTitle(toQt(entry.title));
    enableColumns(true);
    endOpen();
    grid.document().clearChanged();
}

// Returns whether the file was opened, so the caller can react to a refusal or failure.
bool FileCommands::openFoundFile(const QString& path, const QString& name)
{
    passwordForm().captionToRestore = window_.title();
    beginOpen();
    List& grid = window_.grid();
    if (!grid.OpenFile(path)) {
        endOpen();
        takePendingTitle();
        return false;
    }
    NewFile = {toStd(path), toStd(name)};
    UPISUJENOVUADRESUFAJALA();
    grid.SelectItem(1, 1);
    showCurrentCell();
    window_.showFileTitle(name);
    enableColumns(true);
    endOpen();
    grid.document().clearChanged();
    return true;
}

// Reads source with replay applied, then takes file as the table's name and save target. The table
// is marked changed, so closing or opening another file asks to save it. The result tells a
// refused open apart from one that failed.
FileCommands::Recovered FileCommands::openRecovered(const QString& source, const QString& file,
                                                    const std::function<void(CellStore&)>& replay)
{
    passwordForm().captionToRestore = window_.title();
    beginOpen();
    List& grid = window_.grid();
    if (!grid.OpenFile(source, replay)) {
        endOpen();
        takePendingTitle();
        return grid.lastOpenRefused() ? Recovered::Refused : Recovered::Failed;
    }
    grid.adoptFileName(file);
    const QString name = QFileInfo(file).fileName();
    NewFile = {toStd(file), toStd(name)};
    grid.SelectItem(1, 1);
    showCurrentCell();
    window_.showFileTitle(name); // a table never saved has no file: it is titled unsaved
    enableColumns(true);
    endOpen();
    grid.document().markChanged();
    return Recovered::Opened;
}

bool FileCommands::saveTo(const QString& path)
{
    return window_.grid().SaveFile(path, true);
}

void FileCommands::Save()
{
    // A file opened read-only is never written, whatever asked for the save.
    if (window_.document().isReadOnly())
        return;
    removeWorkFile();
    if (window_.grid().ListCount() > kMaxRecords) {
        prompts_.say(QStringLiteral("Database limit is 500000 per file!"), Prompts::Icon::Critical);
        return;
    }
    // With no file behind the document, or no NewFile path yet, the save becomes SaveAs.
    if (!window_.document().hasFile() || NewFile.path.empty()) {
        SaveAs();
        return;
    }
    const QString path = toQt(NewFile.path);
    // When the password entry is unchecked, one space is appended to the kept path; when checked,
    // the path is passed exactly as NewFile holds it. On failure NewFile and the changed flag stay
    // as they were.
    if (!saveTo(passwordEnabled() ? path : path + " "))
        return; // the table stays marked changed
    window_.document().clearChanged();
    UPISUJENOVUADRESUFAJALA();
}

void FileCommands::SaveAs()
{
    if (window_.grid().ListCount() >= kMaxRecords + 1) {
        prompts_.say(QStringLiteral("Database limit is 500 000 per file!"), Prompts::Icon::Critical);
        return;
    }
    cFileDialog dialog(prompts_);
    dialog.Filter = kFilter;
    dialog.CancelError = true;
    dialog.InitDir = pathText(databaseFolder());
    // A table taken from another kind of file is proposed beside it, under its name.
    if (const std::string& proposed = window_.document().proposedFile(); !proposed.empty()) {
        dialog.InitDir = pathText(std::filesystem::path(proposed).parent_path());
        dialog.Filename = pathText(std::filesystem::path(proposed).filename());
    }
    dialog.ShowSave();
    const QString rememberedTitle = window_.title();
    // With CancelError set, a cancel shows up only as this dialog title.
    if (dialog.DialogTitle == QStringLiteral("Save Canceled by user")) {
        prompts_.message({"Database was not saved!", Prompts::programTitle() + " Save canceled by user",
                          Prompts::Buttons::Ok, Prompts::Icon::Exclamation, 1});
        return;
    }
    QString path = dialog.Filename;
    // For example "Sales" becomes "Sales.QEL", while "Sales.QEL" is kept as it is.
    const bool appended = !path.endsWith(QStringLiteral(".QEL"));
    if (appended)
        path += QStringLiteral(".QEL");
    // The title changes before the replace question; a No puts back the remembered title and marks
    // the table changed again.
    window_.window().setWindowTitle("Database [" + dialog.FileTitle + (appended ? ".QEL" : "") + "]");
    if (General::FileExists(diskPath(path).string())) {
        const auto answer = prompts_.message({"Database " + path + " already exist. Replace file?",
                                              {},
                                              Prompts::Buttons::YesNo,
                                              Prompts::Icon::None,
                                              1});
        if (answer != Prompts::Answer::Yes) {
            window_.markTableChanged();
            window_.window().setWindowTitle(rememberedTitle);
            return;
        }
    }
    const bool enabled = passwordEnabled();
    if (!saveTo(path + " ")) {
        // Not saved (cancelled or failed): the title and the dirty flag tell the truth.
        window_.window().setWindowTitle(rememberedTitle);
        return;
    }
    // NewFile keeps the trailing space only when the password entry is checked, which is the form
    // Save then passes unchanged.
    NewFile = {toStd(enabled ? path + " " : path), toStd(dialog.FileTitle)};
    UPISUJENOVUADRESUFAJALA();
    window_.applySettings();
    window_.document().clearChanged();
}

void FileCommands::UPISUJENOVUADRESUFAJALA()
{
    rememberRecent(NewFile);
}

// A path that is already present leaves the list order unchanged. Otherwise each slot moves down
// one place, the last entry is dropped, and the new file takes slot 1.
void FileCommands::rememberRecent(const SettingsStore::RecentFile& file)
{
    for (int i = 1; i <= SettingsStore::RecentFileCount; ++i) {
        if (settings_.recentFile(i).path == file.path)
            return;
    }
    for (int i = SettingsStore::RecentFileCount; i > 1; --i)
        settings_.setRecentFile(i, settings_.recentFile(i - 1));
    settings_.setRecentFile(1, file);
    // In the File menu at once, not only after the window is next activated.
    window_.showRecentFiles();
}

// The settings slots count from 1 while the menu's recentFiles array counts from 0, hence i - 1.
void FileCommands::ClearHistory()
{
    for (int i = SettingsStore::RecentFileCount; i >= 1; --i) {
        settings_.setRecentFile(i, {});
        QAction* entry = window_.menu().recentFiles[i - 1];
        entry->setText(QString());
        entry->setVisible(false);
    }
}

void FileCommands::togglePassword()
{
    // The entry has already flipped its own check mark.
    const bool enabled = window_.menu().password->isChecked();
    window_.menu().password->setText(enabled ? "Database Password is Enabled" : "Database Password is Disabled");
    settings_.set("DatabasePassword", enabled ? "Enabled" : "Disabled");
}
