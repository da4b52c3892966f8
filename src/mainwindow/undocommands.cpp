#include "mainwindow/undocommands.h"

#include "grid/list.h"
#include "mainwindow/commandhost.h"
#include "mainwindow/mainmenu.h"
#include "mainwindow/replay.h"
#include "qtconvert/qttext.h"

#include <QAction>
#include <QToolButton>

UndoCommands::UndoCommands(CommandHost& window, HistoryControls controls) : w_(window), controls_(controls)
{
    // Every change, also inside a command's transaction: the entries follow each shape change
    // in turn; the buttons are set once the transaction ends.
    ChangeListener listener;
    listener.begin = [this] { inTransaction_ = true; };
    listener.change = [this](const TableChange& change) { follow(change); };
    listener.end = [this] {
        inTransaction_ = false;
        showState();
    };
    subscription_ = w_.grid().store().listen(std::move(listener));
    showButtons();
}

UndoCommands::~UndoCommands()
{
    w_.grid().store().unlisten(subscription_);
}

undo::Slot& UndoCommands::record(undo::Kind kind)
{
    undo::Slot& slot = history_.record(kind);
    showState();
    return slot;
}

void UndoCommands::recordEdit(const CellEdit& edit)
{
    if (replaying_)
        return;
    undo::Slot& slot = record(undo::Kind::TextChange);
    slot.undoTarget = {edit.record, edit.column};
    slot.undoSetting.cell.Text = toStd(edit.before);
    slot.redoTarget = slot.undoTarget;
    slot.redoSetting.cell.Text = toStd(edit.after);
}

void UndoCommands::PamtiSirinuColone()
{
    if (replaying_)
        return;
    w_.grid().Columnumber();
    const int column = w_.activeColumnNumber();
    undo::Slot& slot = record(undo::Kind::ColumnWidth);
    slot.undoTarget.column = column;
    slot.undoSetting.width = w_.grid().GetWidthColumn(column);
}

void UndoCommands::PamtiSirinuColone2()
{
    undo::Slot* slot = history_.current();
    if (replaying_ || slot == nullptr || slot->kind != undo::Kind::ColumnWidth)
        return;
    w_.grid().Columnumber();
    const int column = w_.activeColumnNumber();
    slot->redoTarget.column = column;
    slot->redoSetting.width = w_.grid().GetWidthColumn(column);
}

void UndoCommands::beginCellsStep()
{
    if (cellsSteps_++ > 0)
        return;
    commitPendingEdit();
    // The step's changes are one transaction on the store's stream.
    batch_ = std::make_unique<CellStore::Batch>(w_.grid().store());
    capture_ = std::make_unique<CellStore::Capture>(w_.grid().store(), replaced_, history_.cellBytesLimit());
}

void UndoCommands::endCellsStep()
{
    if (cellsSteps_ == 0 || --cellsSteps_ > 0)
        return;
    capture_.reset();
    history_.recordCells(std::move(replaced_));
    replaced_ = CellPatch();
    batch_.reset();
    showState();
}

void UndoCommands::beginSortStep()
{
    commitPendingEdit();
    sorting_ = true;
}

void UndoCommands::endSortStep(std::vector<int> order)
{
    sorting_ = false;
    bool moved = false;
    for (std::size_t i = 0; i < order.size() && !moved; ++i)
        moved = order[i] != static_cast<int>(i) + 1;
    if (moved)
        record(undo::Kind::SortRecords).order = std::move(order);
}

void UndoCommands::ClearUndoRedo()
{
    history_.clear();
    showState();
}

// A cell edit still being typed is recorded first, so that it is the edit Undo takes back
// (as when the focus leaves the cell for the Undo button).
void UndoCommands::commitPendingEdit()
{
    w_.grid().commitEdit();
}

void UndoCommands::undo()
{
    commitPendingEdit();
    const auto slot = history_.undo();
    w_.grid().Columnumber();
    if (slot) {
        replay(*slot, true);
        w_.showCurrentRecordAgain();
    }
    showState();
}

void UndoCommands::redo()
{
    commitPendingEdit();
    const auto slot = history_.redo();
    w_.grid().Columnumber();
    if (slot) {
        replay(*slot, false);
        w_.showCurrentRecordAgain();
    }
    showState();
}

void UndoCommands::replay(int slot, bool undoing)
{
    // A replay moves cells only back to where the entries expect them.
    replaying_ = true;
    // A replay marks the table changed through the window's one routine, like every change
    // (the grid's members it calls mark it too).
    QString changeStatus;
    ReplayTarget target{w_.grid(), changeStatus, w_.newColumnName(), controls_.undo};
    if (undoing)
        UndoModule(history_.slot(slot), target);
    else
        RedoModule(history_.slot(slot), target);
    replaying_ = false;
    if (changeStatus == QLatin1String("1"))
        w_.markTableChanged();
}

void UndoCommands::follow(const TableChange& change)
{
    // A replay moves cells only back to where the entries expect them.
    if (replaying_)
        return;
    using Kind = TableChange::Kind;
    if (change.kind == Kind::TableReplaced) {
        // Another table: no entry belongs to it.
        history_.clear();
    } else if (change.kind == Kind::RecordsReordered) {
        // The sort under way is recorded as it ends; another reorder is one the entries cannot follow.
        if (!sorting_)
            history_.follow(change);
    } else if (change.isShapeChange()) {
        history_.follow(change);
        // After the recorded entries moved: an edit still being typed belongs to its cell too.
        w_.grid().keepEditOnItsCell(change);
    } else {
        return;
    }
    if (!inTransaction_)
        showState();
}

// Enabled only while a press replays an entry; the menu entries say what the buttons say.
void UndoCommands::showButtons()
{
    controls_.undo->setEnabled(history_.undoEnabled());
    controls_.redo->setEnabled(history_.redoEnabled());
    if (QAction* entry = w_.menu().undo)
        entry->setEnabled(history_.undoEnabled());
    if (QAction* entry = w_.menu().redo)
        entry->setEnabled(history_.redoEnabled());
}

void UndoCommands::showState()
{
    showButtons();
    controls_.count = QString::number(history_.undoCount());
}
