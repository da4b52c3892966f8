#pragma once

#include "platform/prompts.h"

#include <QString>

#include <functional>

struct Cell;
class Desktop;
class FileCommands;
class List;
struct MainMenuActions;
class QWidget;
class TableDocument;

// What a command of the main window needs from it: the grid and its document, the window
// itself (the parent of the commands' dialogs) and its menu, the title, saving and the "Save
// Changes?" question, the history, the progress panel and the desktop. frmItems implements
// it; tests of a command's own logic pass a small fake.
class CommandHost {
  public:
    virtual ~CommandHost() = default;

    virtual List& grid() = 0; // List1
    // The table's file, lock, read-only and changed state.
    virtual TableDocument& document() = 0;
    virtual QWidget& window() = 0;
    virtual const MainMenuActions& menu() const = 0;
    // The File menu's commands: other commands open a file as Open does.
    virtual FileCommands& files() = 0;

    virtual QString title() const = 0;
    // Titles the window from the document: "Database [ Unsaved ]" for a table of no file, else
    // the file's `name`, marked when the table is read-only.
    virtual void showFileTitle(const QString& name) = 0;
    // The File menu's recent files as the settings have them.
    virtual void showRecentFiles() = 0;
    // The window's stored placement and bars, as at an activation.
    virtual void applySettings() = 0;
    // Everything that writes the table or its file is enabled, or not (a read-only table).
    virtual void setEditEnabled(bool enabled) = 0;
    // As a click on the Save button: nothing while saving is disabled.
    virtual void saveNow() = 0;
    // "Save Changes?" when the table has changes: Ok when it had none; Yes saves.
    virtual Prompts::Answer askSaveChanges() = 0;
    // The one routine for "the table changed" (see frmItems::markTableChanged).
    virtual void markTableChanged() = 0;
    virtual void ClearUndoRedo() = 0;
    // Cells `work` changes become one step of the history, holding the cells they replaced.
    virtual void cellsStep(const std::function<void()>& work) = 0;
    virtual Desktop& desktop() const = 0;

    // The text bar and the B/I/U/colour indicators show this cell.
    virtual void showCurrentCell(const Cell& cell) = 0;
    // After a command changed cells of the selected record behind its cell editors.
    virtual void showCurrentRecordAgain() = 0;
    virtual int activeColumnNumber() const = 0;
    // The name a column command gives its column, kept while the command runs (txtNewColumnName).
    virtual QString& newColumnName() = 0;
    // The formatted clipboard of Copy and Paste Formatted (txtUndoMemory).
    virtual Cell& formattedClipboard() = 0;

    // The progress panel PleaseWait: a caption over a bar from 0 to a maximum.
    virtual void showProgressPanel() = 0; // above the grid
    virtual void hideProgressPanel() = 0;
    virtual bool progressPanelShown() const = 0;
    virtual QString progressCaption() const = 0;
    virtual void setProgressCaption(const QString& caption) = 0; // shown at once, even during long work
    virtual int progressMaximum() const = 0;
    virtual void setProgressMaximum(int maximum) = 0;
    virtual void setProgressValue(int value) = 0;
    // Long work other than the panel's own: the panel shows only once the work takes a while,
    // and keeps the window painting.
    virtual void showWorkProgress(const QString& caption, qint64 done, qint64 total) = 0;
    // Long work the person may stop: as showWorkProgress, with a Cancel button on the panel that
    // alone takes clicks and keys meanwhile. False once it was pressed, until the work ends.
    virtual bool keepWorking(const QString& caption, qint64 done, qint64 total) = 0;
};
