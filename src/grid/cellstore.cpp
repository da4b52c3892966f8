#include "grid/cellstore.h"

#include <algorithm>
#include <numeric>

namespace {
const Cell kEmptyCell{};
}

CellStore::CellStore()
{
    columns_.push_back(Column{"", 100, true});
    rows_.emplace_back();
}

void CellStore::changed(ShapeChange::Kind kind, int first, int count) const
{
    if (listener_.notify && count > 0)
        listener_.notify(ShapeChange{kind, first, count});
}

bool CellStore::isAddressable(int line, int column) const
{
    return line >= 1 && line <= listCount() && column >= 1 && column <= columnCount();
}

const Cell& CellStore::cell(int line, int column) const
{
    if (!isAddressable(line, column))
        return kEmptyCell;
    const Row& r = rows_[static_cast<std::size_t>(line - 1)];
    const auto slot = static_cast<std::size_t>(column - 1);
    return slot < r.size() ? r[slot] : kEmptyCell;
}

Cell* CellStore::mutableCell(int line, int column)
{
    if (!isAddressable(line, column))
        return nullptr;
    return &rowForWriting(line)[static_cast<std::size_t>(column - 1)];
}

bool CellStore::setCell(int line, int column, Cell value)
{
    Cell* target = mutableCell(line, column);
    if (target == nullptr)
        return false;
    *target = std::move(value);
    return true;
}

std::vector<Cell>& CellStore::rowForWriting(int line)
{
    Row& r = rows_[static_cast<std::size_t>(line - 1)];
    if (r.size() < columns_.size())
        r.resize(columns_.size());
    return r;
}

bool CellStore::addRow(const std::string& firstText, int index)
{
    const int old = listCount();
    const bool insert = index >= 1 && index <= old;
    const auto at = insert ? rows_.begin() + (index - 1) : rows_.end();
    auto added = rows_.emplace(at);
    if (!firstText.empty()) {
        added->resize(columns_.size());
        added->front().Text = firstText;
    }
    changed(ShapeChange::Kind::RecordsInserted, insert ? index : old + 1, 1);
    return insert;
}

void CellStore::addRows(int count)
{
    if (count <= 0)
        return;
    const int first = listCount() + 1;
    rows_.resize(rows_.size() + static_cast<std::size_t>(count));
    changed(ShapeChange::Kind::RecordsInserted, first, count);
}

void CellStore::removeRecord(int index)
{
    if (index < 1 || index > listCount())
        return;
    rows_.erase(rows_.begin() + (index - 1));
    changed(ShapeChange::Kind::RecordsRemoved, index, 1);
    if (rows_.empty()) {
        rows_.emplace_back();
        changed(ShapeChange::Kind::RecordsInserted, 1, 1);
    }
}

void CellStore::removeRecords(int first, int count)
{
    if (first < 1 || first > listCount() || count <= 0)
        return;
    const int last = std::min(listCount(), first + count - 1);
    rows_.erase(rows_.begin() + (first - 1), rows_.begin() + last);
    changed(ShapeChange::Kind::RecordsRemoved, first, last - first + 1);
    if (rows_.empty()) {
        rows_.emplace_back();
        changed(ShapeChange::Kind::RecordsInserted, 1, 1);
    }
}

void CellStore::clearRecords()
{
    const int old = listCount();
    rows_.clear();
    rows_.shrink_to_fit();
    rows_.emplace_back();
    changed(ShapeChange::Kind::RecordsRemoved, 1, old);
    changed(ShapeChange::Kind::RecordsInserted, 1, 1);
}

void CellStore::clearEntireList()
{
    const int old = columnCount();
    columns_.resize(1);
    changed(ShapeChange::Kind::ColumnsRemoved, 2, old - 1);
    clearRecords();
}

void CellStore::reserveRecords(int count)
{
    if (count > 0)
        rows_.reserve(static_cast<std::size_t>(count));
}

bool CellStore::appendColumn(int width, const std::string& header)
{
    if (columnCount() >= MaxColumns)
        return false;
    // A new last column is made from the template, which is enabled.
    columns_.push_back(Column{header, std::max(width, MinNewColumnWidth), true});
    changed(ShapeChange::Kind::ColumnsInserted, columnCount(), 1);
    return true;
}

bool CellStore::insertColumn(int index, int width, const std::string& header)
{
    if (columnCount() >= MaxColumns || index < 1 || index > columnCount() + 1)
        return false;
    // The new column takes the enabled state of its left neighbour (the template's for column 1).
    const bool enabled = index == 1 ? true : columns_[static_cast<std::size_t>(index - 2)].Enabled;
    columns_.insert(columns_.begin() + (index - 1), Column{header, std::max(width, MinNewColumnWidth), enabled});
    const auto slot = static_cast<std::size_t>(index - 1);
    for (Row& r : rows_) {
        if (r.size() > slot)
            insertEmptyCell(r, slot);
    }
    changed(ShapeChange::Kind::ColumnsInserted, index, 1);
    return true;
}

// Grows the row by exactly one cell: the default growth would double every record's memory.
void CellStore::insertEmptyCell(Row& r, std::size_t slot)
{
    Row grown;
    grown.reserve(r.size() + 1);
    grown.insert(grown.end(), std::make_move_iterator(r.begin()),
                 std::make_move_iterator(r.begin() + static_cast<std::ptrdiff_t>(slot)));
    grown.emplace_back();
    grown.insert(grown.end(), std::make_move_iterator(r.begin() + static_cast<std::ptrdiff_t>(slot)),
                 std::make_move_iterator(r.end()));
    r = std::move(grown);
}

bool CellStore::removeColumn(int index)
{
    if (index < 1 || index > columnCount() || columnCount() < 2)
        return false;
    columns_.erase(columns_.begin() + (index - 1));
    const auto slot = static_cast<std::size_t>(index - 1);
    for (Row& r : rows_) {
        if (r.size() > slot)
            r.erase(r.begin() + static_cast<std::ptrdiff_t>(slot));
    }
    changed(ShapeChange::Kind::ColumnsRemoved, index, 1);
    return true;
}

const CellStore::Column* CellStore::column(int index) const
{
    if (index < 1 || index > columnCount())
        return nullptr;
    return &columns_[static_cast<std::size_t>(index - 1)];
}

std::string CellStore::header(int index) const
{
    const Column* c = column(index);
    return c != nullptr ? c->Header : std::string();
}

bool CellStore::setHeader(int index, const std::string& text)
{
    if (column(index) == nullptr)
        return false;
    columns_[static_cast<std::size_t>(index - 1)].Header = text;
    return true;
}

int CellStore::width(int index) const
{
    const Column* c = column(index);
    return c != nullptr ? c->Width : 0;
}

int CellStore::clampWidth(int width)
{
    return std::clamp(width, MinWidth, MaxWidth);
}

bool CellStore::setWidth(int index, int width)
{
    if (column(index) == nullptr)
        return false;
    columns_[static_cast<std::size_t>(index - 1)].Width = clampWidth(width);
    return true;
}

bool CellStore::isEnabled(int index) const
{
    const Column* c = column(index);
    return c != nullptr && c->Enabled;
}

bool CellStore::setEnabled(int index, bool enabled)
{
    if (column(index) == nullptr)
        return false;
    columns_[static_cast<std::size_t>(index - 1)].Enabled = enabled;
    return true;
}

int CellStore::dataWidth() const
{
    return std::accumulate(columns_.begin(), columns_.end(), 0,
                           [](int sum, const Column& c) { return sum + c.Width + 1; });
}
