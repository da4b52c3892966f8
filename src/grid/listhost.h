#pragma once

#include "table/cell.h"

#include <QString>

#include <functional>
#include <optional>

class List;
class Prompts;

// What the grid needs from the window that holds it. The main window implements it;
// the button designer's grid is given the same host, so mainGrid() always answers
// the main window's grid. Tests pass a small fake.
class ListHost {
  public:
    virtual ~ListHost() = default;

    virtual List* mainGrid() = 0;
    virtual Prompts& prompts() = 0;

    // Callbacks into the main window.
    virtual void SELECTIONS() = 0;
    virtual void PamtiSirinuColone() = 0;
    virtual void PamtiSirinuColone2() = 0;
    virtual void PAMTITEXTCHANEUNDO() = 0;

    // Main-window fields the grid reads and writes.
    virtual QString activeColumn() const = 0;
    virtual void setActiveColumn(const QString& text) = 0;
    virtual void setChangeStatus(const QString& text) = 0; // lblChangeStatus
    virtual QString txtCellChange() const = 0;
    virtual void setTxtCellChange(const QString& text) = 0;
    // txtCellChange's green background: a key that may change the text was pressed and
    // the changed cell's position is not noted yet. Its tool tip holds the column.
    virtual bool cellChangePending() const = 0;
    virtual void setCellChangePending(bool pending) = 0;
    virtual QString txtCellChangeToolTip() const = 0;
    virtual void setTxtCellChangeToolTip(const QString& text) = 0;
    virtual QString txtCellBeforeChange() const = 0;
    virtual void setTxtCellBeforeChange(const QString& text) = 0;
    // The text bar and the B/I/U/colour indicators follow the current cell.
    virtual void showCurrentCell(const Cell& cell) = 0;
    // The current cell's text changed while it stays the current cell: the text bar follows.
    virtual void showCurrentText(const QString& /*text*/) {}
    virtual QString txttoFind() const = 0;
    virtual bool exactMatch() const = 0;

    // Asked before the grid adds a record on its own (Insert and Ctrl+Insert in an editor):
    // false when the table is at its record limit, in which case the host has told the user.
    virtual bool mayAddRecord() { return true; }

    // Which of the host's windows are on screen.
    virtual bool isCustomizeVisible() const = 0;
    virtual bool isDeleteSelectionVisible() const = 0;

    // What the grid's database file methods need from the window. The defaults stand for
    // no window: only files without a real password open.
    // frmPassword: true when the user gave the stored password of the file being opened.
    virtual bool askDatabasePassword(const QString& /*stored*/) { return false; }
    // frmPassword for an encrypted file: each password typed is tried with `tryPassword`
    // until one opens the file (true) or the user gives up (false).
    virtual bool askSealedPassword(const std::function<bool(const QString&)>& /*tryPassword*/) { return false; }
    // frmSetPassword: the password for a new password-format file and whether to encrypt
    // with it (the box starts as `encryptByDefault`); nullopt when cancelled.
    struct NewPassword {
        QString password;
        bool encrypt = false;
    };
    virtual std::optional<NewPassword> askNewDatabasePassword(bool /*encryptByDefault*/) { return std::nullopt; }
    // Called now and then while a file is read or written; keeps the window painting.
    virtual void showFileProgress(qint64 /*done*/, qint64 /*total*/, bool /*saving*/) {}
    // Called now and then during other long work (a custom button's run): the caption and a
    // bar until `done` reaches `total`; keeps the window painting.
    virtual void showWorkProgress(const QString& /*caption*/, qint64 /*done*/, qint64 /*total*/) {}
    // After a database file was read: the main window's history is cleared.
    virtual void ClearUndoRedo() {}
    // Around a command that may change many cells of the main grid (Replace All, a custom
    // button's run): what it replaced becomes one step of the main window's history.
    virtual void beginCellsStep() {}
    virtual void endCellsStep() {}
    // After a Save As: the window's Save button and Save As entry are enabled.
    virtual void enableSaving() {}
};
