#pragma once

#include "platform/prompts.h"

#include <QString>

struct Cell;
class Desktop;
class List;
class TableDocument;

// What a command of the main window needs from it: the grid and its document, the title,
// saving and the "Save Changes?" question, the history, the progress panel and the desktop.
// frmItems implements it; tests of a command's own logic pass a small fake.
class CommandHost {
  public:
    virtual ~CommandHost() = default;

    virtual List& grid() = 0; // List1
    // The table's file, lock, read-only and changed state.
    virtual TableDocument& document() = 0;

    virtual QString title() const = 0;
    // As a click on the Save button: nothing while saving is disabled.
    virtual void saveNow() = 0;
    // "Save Changes?" when the table has changes: Ok when it had none; Yes saves.
    virtual Prompts::Answer askSaveChanges() = 0;
    virtual void ClearUndoRedo() = 0;
    // Cells changed between the two calls become one step of the history, holding the cells
    // they replaced.
    virtual void beginCellsStep() = 0;
    virtual void endCellsStep() = 0;
    virtual Desktop& desktop() const = 0;

    // The text bar and the B/I/U/colour indicators show this cell.
    virtual void showCurrentCell(const Cell& cell) = 0;
    virtual int activeColumnNumber() const = 0;

    // The progress panel PleaseWait: a caption over a bar from 0 to a maximum.
    virtual void showProgressPanel() = 0; // above the grid
    virtual void hideProgressPanel() = 0;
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
