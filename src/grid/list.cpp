#include "grid/list.h"

#include "grid/lbltxt.h"
#include "grid/listhost.h"
#include "platform/clipboard.h"
#include "qtconvert/qttext.h"
#include "table/textrules.h"

#include <algorithm>

List::List(ListHost* host, QWidget* parent) : QWidget(parent), host_(host)
{
    buildChildren();
    // The store starts as one column 100 wide with an empty header and one empty record.
    syncEditors();
    FitCounterWidth();
    dataLeft_ = gutterWidth_;
    RenderColumn(-1);
    LayoutHeaders();
    layoutPass(false);
}

List::~List() = default;

// --- Cells -------------------------------------------------------------------

QString List::GetItem(int line, int Colum) const
{
    // Slots above ColumnCount are empty, so any column up to 32 answers an empty text.
    return toQt(store_.cell(line, Colum).Text);
}

bool List::GetBold(int line, int Column) const
{
    return store_.cell(line, Column).Bold;
}
bool List::GetItallic(int line, int Column) const
{
    return store_.cell(line, Column).Itallic;
}
bool List::GetUnderlined(int line, int Column) const
{
    return store_.cell(line, Column).Underlined;
}
Colour List::GetColor(int line, int Column) const
{
    return store_.cell(line, Column).Color;
}

void List::applyCell(int line, int column, const std::function<void(Cell&)>& change)
{
    if (!store_.isAddressable(line, column))
        return;
    Cell c = store_.cell(line, column);
    change(c);
    store_.setCell(line, column, c); // reports the change, if any
    RenderColumn(column);
    refreshEditor(line, column);
}

void List::ChangeItem(int Row, int Column, const QString& Text)
{
    if (!store_.isAddressable(Row, Column))
        return;
    Cell c = store_.cell(Row, Column);
    // A line break would split the cell's line in the database file.
    c.Text = textrules::cellTextFrom(toStd(Text));
    store_.setCell(Row, Column, c);
    if (!DoNotRender)
        RenderColumn(Column);
    refreshEditor(Row, Column);
}

void List::SetBold(int line, int Column, bool Vrednost)
{
    applyCell(line, Column, [=](Cell& c) { c.Bold = Vrednost; });
}

void List::SetItallic(int line, int Column, bool Vrednost)
{
    applyCell(line, Column, [=](Cell& c) { c.Itallic = Vrednost; });
}

void List::SetUnderlined(int line, int Column, bool Vrednost)
{
    applyCell(line, Column, [=](Cell& c) { c.Underlined = Vrednost; });
}

void List::SetColor(int line, int Column, Colour Vrednost)
{
    applyCell(line, Column, [=](Cell& c) { c.Color = Vrednost; });
}

// --- Records -----------------------------------------------------------------

void List::AddRow(const QString& St1, int Index)
{
    const bool inserted = store_.addRow(toStd(St1), Index);
    FitCounterWidth();
    // Open editors must keep showing the cells they write to.
    if (inserted && Index <= iSelected)
        refillEditors();
    RenderAll();
    SetScrollers();
}

void List::AddMoreThanOneRow(int NumberOfRows)
{
    if (NumberOfRows <= 0)
        return;
    store_.addRows(NumberOfRows);
    FitCounterWidth();
    RenderAll();
    SetScrollers();
    HideEditors();
}

void List::RemoveItem(int Index, bool NeIzri)
{
    if (Index < 1 || Index > ListCount()) {
        SetScrollers();
        return;
    }
    const bool wasOnly = ListCount() == 1;
    store_.removeRecord(Index);
    if (Index <= iSelected)
        refillEditors();
    // The number of the record that is gone never stays on screen, whether the caller redraws or not.
    if (!DoNotRender)
        update(0, gridgeometry::HeaderHeight, gutterWidth_, dataAreaHeight());
    if (wasOnly) {
        if (!NeIzri) {
            const int view = dataAreaHeight();
            const int bottom = RowHeight * ListCount();
            if (view - bottom > TopOffset)
                TopOffset = std::min(0, view - bottom);
            RenderAll();
        }
        FitCounterWidth();
    }
    SetScrollers();
}

void List::QuorlRemoveItems(int ItemQty)
{
    // Removes ItemQty consecutive records from the main grid's selected record on,
    // never reaching past the last record.
    List* grid = host_ != nullptr ? host_->mainGrid() : this;
    if (grid == nullptr || ItemQty <= 0)
        return;
    const int first = grid->iSelected;
    if (first < 1 || first > grid->ListCount())
        return;
    const bool removesAll = first == 1 && ItemQty >= grid->ListCount();
    grid->store_.removeRecords(first, ItemQty);
    grid->refillEditors();
    if (removesAll) {
        grid->TopOffset = 0;
        grid->RenderAll();
    }
    grid->FitCounterWidth();
    grid->SetScrollers();
}

void List::Clear()
{
    store_.clearRecords();
    refillEditors();
    FitCounterWidth();
    TopOffset = 0;
    RenderAll();
    SetScrollers();
}

void List::ClearEntireList()
{
    store_.clearEntireList();
    // Only column 1 is left; an active column beyond it would point commands at nothing.
    CurrentColumn = 1;
    syncEditors();
    refillEditors();
    FitCounterWidth();
    TopOffset = 0;
    setDataLeft(gutterWidth_);
    SetScrollers();
}

void List::ClearUndoRedo()
{
    // The grid keeps no history of its own; the host's ring is cleared by the host.
}

// --- Columns -----------------------------------------------------------------

void List::AddColumn(int Index, int Width, const QString& HeaderTitle)
{
    const std::string header = textrules::captionFrom(toStd(HeaderTitle));
    const bool added = Index == 0 ? store_.appendColumn(Width, header) : store_.insertColumn(Index, Width, header);
    if (!added)
        return;
    columnsChanged();
}

// After the store's columns changed: editors, drawing, headers and scroll bars follow.
void List::columnsChanged()
{
    syncEditors();
    refillEditors();
    RenderAll();
    LayoutHeaders();
    dataAreaResized();
}

void List::RemoveColumn(int Index)
{
    if (ColumnCount() < 2) {
        Clear();
        return;
    }
    if (!store_.removeColumn(Index))
        return;
    columnsChanged();
}

void List::QuorlRemoveColumns(int RedQty, int prvired)
{
    List* grid = host_ != nullptr ? host_->mainGrid() : this;
    if (grid == nullptr)
        return;
    const QString lastHeader = grid->GetColumnHeader(grid->ColumnCount());
    grid->iSelected = prvired;
    const CellStore::Batch batch(grid->store_); // the columns go in one transaction
    for (int i = 0; i < RedQty; ++i)
        grid->RemoveColumn(grid->iSelected);
    if (grid->ColumnCount() >= CurrentColumn)
        grid->SetColumnHeader(grid->ColumnCount(), lastHeader);
    clipboard::clear();
    ClearUndoRedo();
}

QString List::GetColumnHeader(int Index) const
{
    return toQt(store_.header(Index));
}

void List::SetColumnHeader(int Index, const QString& NovNaslov)
{
    // Captions must not break the database file's header line.
    const std::string caption = textrules::captionFrom(toStd(NovNaslov));
    if (store_.setHeader(Index, caption))
        LayoutHeaders();
}

int List::GetWidthColumn(int Index) const
{
    return store_.width(Index);
}

void List::QuorlLetWidthColumnNoUndo(int Index, int Width)
{
    if (!store_.setWidth(Index, Width))
        return;
    // The columns are regions of one surface: every column from the resized one to the
    // right edge now lies elsewhere and is drawn again, so each cell stays under its header.
    setDataLeft(gridgeometry::layoutDataLeft(view()));
    moveEditors();
    const QRect region = dataRegion();
    const int from = std::max(region.left(), dataLeft_ + columnLeft(Index));
    if (!DoNotRender)
        update(QRect(QPoint(from, region.top()), region.bottomRight()));
    LayoutHeaders();
    SetScrollers();
}

void List::LetWidthColumn(int Index, int Width)
{
    if (host_ != nullptr)
        host_->PamtiSirinuColone();
    QuorlLetWidthColumnNoUndo(Index, Width);
    if (host_ != nullptr)
        host_->PamtiSirinuColone2();
}

void List::QuorlActivateColumn(int CNumber)
{
    CurrentColumn = CNumber;
}

void List::Columnumber()
{
    if (host_ != nullptr)
        host_->activeColumnChanged(CurrentColumn);
}

void List::EnableEdit(int Stol)
{
    store_.setEnabled(Stol, true);
    syncEditors();
}

void List::DisableEdit(int Stol)
{
    store_.setEnabled(Stol, false);
    syncEditors();
}

// --- Files and workbooks ---------------------------------------------------------

// OpenFile, SaveFile and the rest of the database file methods are in listfile.cpp.
