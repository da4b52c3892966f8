#pragma once

#include "grid/listhost.h"
#include "settings/settingsstore.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class CellStore;

class CommandHost;
class frmPassword;
class Prompts;

// The File menu of the main window: New's neighbours Open, Save, Save As, the ten recent
// files and Clear History, the Security menu's database password switch, and what the
// grid's file methods ask of the window (password dialogs, progress).
class FileCommands {
  public:
    FileCommands(CommandHost& window, Prompts& prompts, SettingsStore& settings);
    ~FileCommands();
    FileCommands(const FileCommands&) = delete;
    FileCommands& operator=(const FileCommands&) = delete;

    void Open();
    // A file named outside the program (command line, file manager): opened as Open opens
    // the file its dialog chose.
    void openGiven(const QString& path);
    void Save();
    void SaveAs();
    void openRecent(int number); // file1 .. file10
    // Opens a file the search window found (its "Save Changes?" already answered); false
    // when it was not read, with the table, its file and the title left as they were.
    bool openFoundFile(const QString& path, const QString& name);
    // Opens the table lost from `file` (empty: a table never saved) from `source` (that file
    // itself, or a recovery copy) with the changes `replay` puts in: the table is titled and
    // saved as that file's, and marked changed. Refused: its password was not given; then,
    // and when it could not be read, the table stays as it was.
    enum class Recovered { Opened, Refused, Failed };
    Recovered openRecovered(const QString& source, const QString& file, const std::function<void(CellStore&)>& replay);
    void ClearHistory();
    void UPISUJENOVUADRESUFAJALA();
    // Puts `file` first in the recent files (a file already there keeps its place).
    void rememberRecent(const SettingsStore::RecentFile& file);
    // Takes in a table of another kind of file, as Open CSV, Excel or SQLite does: a recent
    // entry of such a file is imported again. Set by the window.
    std::function<void(const QString& path)> importTable;
    void togglePassword();

    // The current file (path as chosen, name without folder); Save writes to it.
    SettingsStore::RecentFile NewFile;

    bool passwordEnabled() const;
    frmPassword& passwordForm();
    bool askDatabasePassword(const QString& stored);
    std::optional<ListHost::NewPassword> askNewDatabasePassword(bool encryptByDefault);
    void showProgress(qint64 done, qint64 total, bool saving);

  private:
    bool askToSaveChanges(); // false when the command must stop
    void openChosen(const QString& path, const QString& fileTitle, bool readOnly);
    void beginOpen();
    void endOpen();
    void showCurrentCell();
    void restProgressPanel();
    void takePendingTitle();
    void enableColumns(bool editable);
    bool saveTo(const QString& path);

    CommandHost& window_;
    Prompts& prompts_;
    SettingsStore& settings_;
    QPointer<frmPassword> password_;
    bool panelShownByProgress_ = false;
};
