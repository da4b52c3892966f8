#include "mainwindow/replay.h"

#include "grid/list.h"
#include "qtconvert/qttext.h"
#include "table/recordorder.h"

#include <QWidget>

#include <algorithm>

namespace {

using undo::Kind;
using undo::Setting;
using undo::Target;

void setCell(List& grid, const Target& at, const Setting& value)
{
    grid.ChangeItem(at.record, at.column, toQt(value.cell.Text));
    grid.SetBold(at.record, at.column, value.cell.Bold);
    grid.SetItallic(at.record, at.column, value.cell.Itallic);
    grid.SetUnderlined(at.record, at.column, value.cell.Underlined);
    grid.SetColor(at.record, at.column, value.cell.Color);
}

void setText(ReplayTarget& t, const Target& at, const Setting& value)
{
    if (!t.grid.store().isAddressable(at.record, at.column))
        return;
    t.grid.ChangeItem(at.record, at.column, toQt(value.cell.Text));
    t.lblChangeStatus = QStringLiteral("1");
}

void setHeader(ReplayTarget& t, const Target& at, const Setting& value)
{
    t.grid.SetColumnHeader(at.column, toQt(value.cell.Text));
    t.txtNewColumnName.clear();
}

void removeAddedRecord(ReplayTarget& t, int record)
{
    if (record < 1 || record > t.grid.ListCount())
        return;
    t.grid.RemoveItem(record);
    t.lblChangeStatus = QStringLiteral("1");
    t.grid.QuorlFindlistEnd(QString(), true);
}

void addRecordAgain(ReplayTarget& t, int record)
{
    // An index beyond the last record appends, as when the record was first added.
    if (record < 1 || t.grid.ListCount() >= CellStore::MaxRecords)
        return;
    t.grid.AddRow(QString(), record);
    t.lblChangeStatus = QStringLiteral("1");
    t.grid.QuorlFindlistEnd(QString(), true);
}

void removeAddedColumn(List& grid, int column)
{
    // Never the table's only column: removing that would empty every record.
    if (column < 1 || column > grid.ColumnCount() || grid.ColumnCount() < 2)
        return;
    grid.RemoveColumn(column);
}

void addColumnAgain(List& grid, int column, const Setting& header)
{
    if (column < 1)
        return;
    grid.AddColumn(std::min(column, grid.ColumnCount() + 1), 100, toQt(header.cell.Text));
}

// Undo and Redo alike: the cells held go into the table, and the cells they replace are held
// instead, so that the next replay of the slot goes the other way.
void swapCells(ReplayTarget& t, CellPatch& cells)
{
    if (cells.empty())
        return;
    t.grid.store().swapCells(cells);
    t.grid.RenderColumn(-1);
    t.lblChangeStatus = QStringLiteral("1");
}

// A sort's order, or the order that takes it back; the current cell goes with its record.
// Records added after the sort stay where they are, after those it moved.
void reorder(ReplayTarget& t, std::vector<int> order)
{
    if (static_cast<int>(order.size()) > t.grid.ListCount())
        return;
    for (int r = static_cast<int>(order.size()) + 1; r <= t.grid.ListCount(); ++r)
        order.push_back(r);
    t.grid.ReorderRecords(order);
    t.lblChangeStatus = QStringLiteral("1");
}

} // namespace

void UndoModule(undo::Slot& slot, ReplayTarget& t)
{
    if (slot.lost)
        return;
    const Target& at = slot.undoTarget;
    switch (slot.kind) {
    case Kind::TextChange:
        setText(t, at, slot.undoSetting);
        break;
    case Kind::ColumnWidth:
        t.grid.QuorlLetWidthColumnNoUndo(at.column, slot.undoSetting.width);
        break;
    case Kind::ColumnName:
        setHeader(t, at, slot.undoSetting);
        if (t.cmdUndo != nullptr)
            t.cmdUndo->setFocus();
        t.grid.setFocus();
        break;
    case Kind::AddRecord:
        removeAddedRecord(t, at.record);
        break;
    case Kind::AddColumn:
        removeAddedColumn(t.grid, at.column);
        break;
    case Kind::PasteText:
        setCell(t.grid, at, slot.undoSetting);
        break;
    case Kind::ReplaceCells:
        swapCells(t, slot.cells);
        break;
    case Kind::SortRecords:
        reorder(t, recordorder::inverseOrder(slot.order));
        break;
    case Kind::None:
        break;
    }
}

void RedoModule(undo::Slot& slot, ReplayTarget& t)
{
    if (slot.lost)
        return;
    switch (slot.kind) {
    case Kind::TextChange:
        setText(t, slot.redoTarget, slot.redoSetting);
        break;
    case Kind::ColumnWidth:
        t.grid.QuorlLetWidthColumnNoUndo(slot.redoTarget.column, slot.redoSetting.width);
        break;
    case Kind::ColumnName:
        setHeader(t, slot.redoTarget, slot.redoSetting);
        t.grid.setFocus();
        break;
    // Both append kinds keep their position and header on the undo side.
    case Kind::AddRecord:
        addRecordAgain(t, slot.undoTarget.record);
        break;
    case Kind::AddColumn:
        addColumnAgain(t.grid, slot.undoTarget.column, slot.undoSetting);
        break;
    case Kind::PasteText:
        setCell(t.grid, slot.redoTarget, slot.redoSetting);
        break;
    case Kind::ReplaceCells:
        swapCells(t, slot.cells);
        break;
    case Kind::SortRecords:
        reorder(t, slot.order);
        break;
    case Kind::None:
        break;
    }
}
