#include "mainwindow/undocommands.h"

#include "grid/list.h"
#include "mainwindow/commandhost.h"
#include "mainwindow/replay.h"
#include "qtconvert/qttext.h"

#include <QToolButton>

UndoCommands::UndoCommands(CommandHost& window, HistoryControls controls) : w_(window), controls_(controls)
{
    subscription_ = w_.grid().store().listen(onePerTransaction([this](const TableChange& change) { follow(change); }));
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
    capture_ = std::make_unique<CellStore::Capture>(w_.grid().store(), replaced_, history_.cellBytesLimit());
}

void UndoCommands::endCellsStep()
{
    if (cellsSteps_ == 0 || --cellsSteps_ > 0)
        return;
    capture_.reset();
    history_.recordCells(std::move(replaced_));
    replaced_ = CellPatch();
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
    // The sort under way is recorded as it ends; another reorder is one the entries cannot follow.
    if (!replaying_ && !sorting_ && change.kind == TableChange::Kind::RecordsReordered)
        history_.follow(change);
    if (replaying_ || !change.isShapeChange())
        return;
    history_.follow(change);
    // After the recorded entries moved: an edit still being typed belongs to its cell too.
    w_.grid().keepEditOnItsCell(change);
}

void UndoCommands::showState()
{
    controls_.undo->setEnabled(history_.undoEnabled());
    controls_.redo->setEnabled(history_.redoEnabled());
    controls_.count = QString::number(history_.undoCount());
}
