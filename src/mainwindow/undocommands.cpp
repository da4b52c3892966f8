#include "mainwindow/undocommands.h"

#include "grid/list.h"
#include "grid/qttext.h"
#include "mainwindow/frmitems.h"
#include "mainwindow/replay.h"

#include <QRegularExpression>
#include <QToolButton>

UndoCommands::UndoCommands(frmItems& window) : w_(window)
{
    subscription_ = w_.List1->store().listen(onePerTransaction([this](const TableChange& change) { follow(change); }));
}

UndoCommands::~UndoCommands()
{
    w_.List1->store().unlisten(subscription_);
}

undo::Slot& UndoCommands::record(undo::Kind kind)
{
    undo::Slot& slot = history_.record(kind);
    showState();
    return slot;
}

void UndoCommands::noteChangedCell()
{
    w_.List1->Columnumber();
    changedColumn_ = w_.activeColumnNumber();
}

void UndoCommands::PAMTITEXTCHANEUNDO()
{
    if (replaying_ || w_.isCustomizeVisible())
        return;
    const auto position = pendingEdit();
    if (!position)
        return;
    const int row = position->record;
    const int column = position->column;
    undo::Slot& slot = record(undo::Kind::TextChange);
    slot.undoTarget = {row, column};
    slot.undoSetting.cell.Text = toStd(w_.txtCellBeforeChange());
    slot.redoTarget = slot.undoTarget;
    slot.redoSetting.cell.Text = toStd(w_.List1->GetItem(row, column));
}

// The cell of the edit being typed; nullopt when no change waits to be recorded.
std::optional<undo::Target> UndoCommands::pendingEdit() const
{
    // The position is the record number, optionally followed by the column number.
    const QString position = w_.txtCellChange();
    auto numbers = QRegularExpression(QStringLiteral("\\d+")).globalMatch(position);
    const int row = numbers.hasNext() ? numbers.next().captured().toInt() : 0;
    const int column = numbers.hasNext() ? numbers.next().captured().toInt() : changedColumn_;
    if (row < 1 || column < 1)
        return std::nullopt;
    return undo::Target{row, column};
}

void UndoCommands::PamtiSirinuColone()
{
    if (replaying_)
        return;
    w_.List1->Columnumber();
    const int column = w_.activeColumnNumber();
    undo::Slot& slot = record(undo::Kind::ColumnWidth);
    slot.undoTarget.column = column;
    slot.undoSetting.width = w_.List1->GetWidthColumn(column);
}

void UndoCommands::PamtiSirinuColone2()
{
    undo::Slot* slot = history_.current();
    if (replaying_ || slot == nullptr || slot->kind != undo::Kind::ColumnWidth)
        return;
    w_.List1->Columnumber();
    const int column = w_.activeColumnNumber();
    slot->redoTarget.column = column;
    slot->redoSetting.width = w_.List1->GetWidthColumn(column);
}

void UndoCommands::beginCellsStep()
{
    if (cellsSteps_++ > 0)
        return;
    commitPendingEdit();
    capture_ = std::make_unique<CellStore::Capture>(w_.List1->store(), replaced_, history_.cellBytesLimit());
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
    if (w_.txtCellChange().isEmpty() || w_.isCustomizeVisible())
        return;
    PAMTITEXTCHANEUNDO();
    w_.setTxtCellChange(QString());
    // Typing on in the same cell editor is a new edit, from the text just recorded.
    const List& grid = *w_.List1;
    w_.setTxtCellBeforeChange(grid.GetItem(grid.iSelected, grid.currentColumn()));
}

void UndoCommands::undo()
{
    commitPendingEdit();
    const auto slot = history_.undo();
    w_.List1->Columnumber();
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
    w_.List1->Columnumber();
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
    ReplayTarget target{*w_.List1, changeStatus, w_.txtNewColumnName, w_.cmdUndo};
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
    // After the recorded entries moved: the pending edit is recorded at its cell's new place.
    followPendingEdit(change);
}

// An edit still being typed belongs to its cell too: when the cell moves, the edit is
// recorded at the cell's new place; when the cell is removed, the edit goes with it. The
// cell editor then holds whatever cell now lies under it, and a further change there is
// a new edit of that cell.
void UndoCommands::followPendingEdit(const TableChange& change)
{
    // A key that changes the shape (Ctrl+Insert) types nothing: the cell editor refilled
    // with the cell now under it has not changed that cell.
    w_.setCellChangePending(false);
    const auto pending = pendingEdit();
    if (!pending || w_.isCustomizeVisible())
        return;
    const auto moved = undo::followShape(*pending, change);
    if (moved == pending)
        return;
    if (moved) {
        undo::Slot& slot = record(undo::Kind::TextChange);
        slot.undoTarget = *moved;
        slot.undoSetting.cell.Text = toStd(w_.txtCellBeforeChange());
        slot.redoTarget = *moved;
        slot.redoSetting.cell.Text = toStd(w_.List1->GetItem(moved->record, moved->column));
    }
    w_.setTxtCellChange(QString());
    const List& grid = *w_.List1;
    w_.setTxtCellBeforeChange(grid.GetItem(grid.iSelected, grid.currentColumn()));
}

void UndoCommands::showState()
{
    w_.cmdUndo->setEnabled(history_.undoEnabled());
    w_.cmdRedo->setEnabled(history_.redoEnabled());
    w_.lblUNDOCount = QString::number(history_.undoCount());
}
