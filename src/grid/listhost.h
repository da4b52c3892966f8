#pragma once

#include "table/cell.h"
#include "table/findreplace.h"

#include <QString>

#include <functional>
#include <optional>

class List;
class Prompts;

// A cell edited in the grid's editors, handed to the host once it is done.
struct CellEdit {
    int record = 0;
    int column = 0;
    QString before;
    QString after;
};

// What the grid needs from the window that holds it. The main window implements it;
// the button designer's grid is given the same host, so mainGrid() always answers
// the main window's grid. Tests pass a small fake.
class ListHost {
  public:
    virtual ~ListHost() = default;

    virtual List* mainGrid() = 0;
    virtual Prompts& prompts() = 0;

    // A cell edit is over (the focus left the cell, or a command took the edit first): one
    // step of the window's history.
    virtual void cellEdited(const CellEdit& edit) = 0;
    // The grid's current column is the one the window's commands act on.
    virtual void activeColumnChanged(int column) = 0;
    // Before and after a column's width changes.
    virtual void PamtiSirinuColone() = 0;
    virtual void PamtiSirinuColone2() = 0;
    // The text bar and the B/I/U/colour indicators follow the current cell.
    virtual void showCurrentCell(const Cell& cell) = 0;
    // The current cell's text changed while it stays the current cell: the text bar follows.
    virtual void showCurrentText(const QString& /*text*/) {}
    // The window's find box: a search of the grid honours its text and Exact Match.
    virtual FindBoxRule findBox() const = 0;

    // Asked before the grid adds a record on its own (Insert and Ctrl+Insert in an editor):
    // false when the table is at its record limit, in which case the host has told the user.
    virtual bool mayAddRecord() { return true; }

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
    // A command that may change many cells of the main grid (Replace All, a custom button's
    // run) runs as `work`: what it replaced becomes one step of the main window's history.
    virtual void cellsStep(const std::function<void()>& work) { work(); }
};
