#pragma once

#include "undo/history.h"

#include <QString>

#include <memory>
#include <vector>

class CommandHost;
class QToolButton;
struct CellEdit;
struct TableChange;

// The window's parts that show the history: the Undo and Redo buttons (Undo also takes the
// focus on a replay's way back to the grid) and the undo count lblUNDOCount.
struct HistoryControls {
    QToolButton* undo = nullptr;
    QToolButton* redo = nullptr;
    QString& count;
};

// The main window's side of the undo history: the hooks the grid and the commands
// record through, the Undo and Redo buttons, and clearing.
class UndoCommands {
  public:
    UndoCommands(CommandHost& window, HistoryControls controls);
    ~UndoCommands();
    UndoCommands(const UndoCommands&) = delete;
    UndoCommands& operator=(const UndoCommands&) = delete;

    // Hooks called by the grid: a cell edit is over; a column's width changes.
    void recordEdit(const CellEdit& edit);
    void PamtiSirinuColone();
    void PamtiSirinuColone2();

    void ClearUndoRedo();
    void undo(); // cmdUndo
    void redo(); // cmdRedo

    // Cells a command changes between the two calls (Replace All, an import into the table, a
    // custom button's run) become one entry holding the cells they replaced, and one transaction
    // on the store's stream; an edit still being typed is recorded before it. Calls may nest:
    // the outermost pair makes the entry.
    void beginCellsStep();
    void endCellsStep();

    // A sort made between the two calls becomes one entry holding the order it gave (none when
    // nothing moved); an edit still being typed is recorded before it.
    void beginSortStep();
    void endSortStep(std::vector<int> order);

    // Starts an entry for a command (Column Name, Add Record, Add Column, Paste) and
    // updates the buttons; the caller fills the slot.
    undo::Slot& record(undo::Kind kind);
    const undo::History& history() const { return history_; }
    QToolButton& undoButton() const { return *controls_.undo; }

  private:
    void commitPendingEdit();
    void replay(int slot, bool undoing);
    void follow(const TableChange& change);
    void showButtons();
    void showState();

    CommandHost& w_;
    HistoryControls controls_;
    undo::History history_;
    bool replaying_ = false;
    bool sorting_ = false;
    bool inTransaction_ = false; // the store's transaction under way: the buttons wait for its end
    int subscription_ = 0;       // the store's id for this history's listener
    // The cells step under way.
    CellPatch replaced_;
    std::unique_ptr<CellStore::Batch> batch_;
    std::unique_ptr<CellStore::Capture> capture_;
    int cellsSteps_ = 0;
};
