#include "custombuttons/functionengine.h"

#include "custombuttons/buttonfile.h"
#include "table/cellstore.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace custombuttons {

std::string_view StoreTable::text(std::int32_t record, std::int32_t column) const
{
    return store_.cellView(record, column).Text;
}

void EngineTable::recordTexts(std::int32_t record, std::int32_t firstColumn, std::int32_t lastColumn,
                              std::string_view* texts) const
{
    for (std::int32_t c = firstColumn; c <= lastColumn; ++c)
        texts[c - firstColumn] = text(record, c);
}

void storeRecordTexts(const CellStore& store, std::int32_t record, std::int32_t firstColumn, std::int32_t lastColumn,
                      std::string_view* texts)
{
    store.forEachCell(record, [&](int column, const CellView& cell) {
        if (column >= firstColumn)
            texts[column - firstColumn] = cell.Text;
        return column < lastColumn;
    });
}

void StoreTable::recordTexts(std::int32_t record, std::int32_t firstColumn, std::int32_t lastColumn,
                             std::string_view* texts) const
{
    storeRecordTexts(store_, record, firstColumn, lastColumn, texts);
}

void StoreTable::change(std::int32_t record, std::int32_t column, const std::string& text)
{
    const Cell& old = store_.cell(record, column);
    if (!store_.isAddressable(record, column) || old.Text == text)
        return;
    Cell updated = old;
    updated.Text = text;
    store_.setCell(record, column, updated);
    changed_ = true;
}

std::int32_t StoreTable::recordCount() const
{
    return store_.listCount();
}

std::int32_t StoreTable::columnCount() const
{
    return store_.columnCount();
}

FunctionEngine::FunctionEngine(const CellStore& functions, EngineTable& table, NumberSeparators locale,
                               ShowMessage message)
    : functions_(functions), table_(table), locale_(std::move(locale)), message_(std::move(message))
{
}

void FunctionEngine::run()
{
    const std::int32_t n = functions_.listCount();
    for (std::int32_t k = 1; k <= n; ++k) {
        const std::string name = field(k, FunctionName);
        if (name == "Plus")
            RunPlus(k);
        else if (name == "Minus")
            RunMinus(k);
        else if (name == "Divide")
            RunDivide(k);
        else if (name == "Multiply")
            RunMultiply(k);
        else if (name == "Delete")
            RunDelete(k);
        else if (name == "Message")
            RunMessage(k);
        if (progress_)
            progress_(k, n);
    }
}

std::string FunctionEngine::field(std::int32_t k, int column) const
{
    return functions_.cell(k, column).Text;
}

// Cells outside the table read empty and are never numbers, so the range is clipped to
// the table: a bound of two billion costs no more than the table itself.
FunctionEngine::Range FunctionEngine::range(std::int32_t k) const
{
    const auto fromRow = recordPosition(field(k, FromRow), locale_);
    const auto toRow = recordPosition(field(k, ToRow), locale_);
    const auto fromColumn = columnPosition(field(k, FromColumn), locale_);
    const auto toColumn = columnPosition(field(k, ToColumn), locale_);
    Range r;
    if (!fromRow || !toRow || !fromColumn || !toColumn)
        return r;
    r.firstRecord = std::max<std::int32_t>(*fromRow, 1);
    r.lastRecord = std::min<std::int32_t>(*toRow, table_.recordCount());
    r.firstColumn = std::max<std::int32_t>(*fromColumn, 1);
    r.lastColumn = std::min<std::int32_t>(*toColumn, table_.columnCount());
    return r;
}

FunctionEngine::Operand FunctionEngine::operand(std::int32_t k, int recordField, int columnField) const
{
    const auto record = recordPosition(field(k, recordField), locale_);
    const auto column = columnPosition(field(k, columnField), locale_);
    if (!record || !column)
        return {true, 0.0};
    const std::optional<double> value = parseNumber(table_.text(*record, *column), locale_);
    return value ? Operand{true, *value} : Operand{};
}

void FunctionEngine::writeResult(std::int32_t k, const std::string& text)
{
    const auto record = recordPosition(field(k, ResultRow), locale_);
    const auto column = columnPosition(field(k, ResultColumn), locale_);
    if (record && column)
        table_.change(*record, *column, text);
}

// The result must be the one of adding column by column, but a table lies record by record in
// memory and reading it down the columns is several times slower. While every number is whole
// and the magnitudes stay below 2^52, each partial result is exact in any order, so the range
// is read record by record; otherwise it is read again in the written order.
double FunctionEngine::accumulate(const Range& r, double start, bool subtract, bool& found) const
{
    constexpr double kExactLimit = 4503599627370496.0; // 2^52
    found = false;
    if (r.empty())
        return start;
    if (start != std::trunc(start) || !(std::fabs(start) <= kExactLimit))
        return accumulateInOrder(r, start, subtract, found);
    double total = 0;
    double magnitude = std::fabs(start);
    const std::int32_t width = r.lastColumn - r.firstColumn + 1;
    std::vector<std::string_view> texts(static_cast<std::size_t>(width));
    for (std::int32_t row = r.firstRecord; row <= r.lastRecord; ++row) {
        table_.recordTexts(row, r.firstColumn, r.lastColumn, texts.data());
        for (std::int32_t i = 0; i < width; ++i) {
            const std::optional<double> v = parseNumber(texts[static_cast<std::size_t>(i)], locale_);
            if (!v)
                continue;
            magnitude += std::fabs(*v);
            if (*v != std::trunc(*v) || !(magnitude <= kExactLimit))
                return accumulateInOrder(r, start, subtract, found);
            total += *v;
            found = true;
        }
    }
    return subtract ? start - total : start + total;
}

double FunctionEngine::accumulateInOrder(const Range& r, double start, bool subtract, bool& found) const
{
    found = false;
    double s = start;
    for (std::int32_t c = r.firstColumn; c <= r.lastColumn; ++c) {
        for (std::int32_t row = r.firstRecord; row <= r.lastRecord; ++row) {
            if (const std::optional<double> v = parseNumber(table_.text(row, c), locale_)) {
                s = subtract ? s - *v : s + *v;
                found = true;
            }
        }
    }
    return s;
}

void FunctionEngine::RunPlus(std::int32_t k)
{
    bool found = false;
    const double sum = accumulate(range(k), 0.0, false, found);
    writeResult(k, resultText(sum, locale_));
}

void FunctionEngine::RunMinus(std::int32_t k)
{
    const auto subjectRecord = recordPosition(field(k, SubjectRow), locale_);
    const auto subjectColumn = columnPosition(field(k, SubjectColumn), locale_);
    const std::string subject =
        subjectRecord && subjectColumn ? std::string(table_.text(*subjectRecord, *subjectColumn)) : std::string();
    const std::optional<double> s = parseNumber(subject, locale_);
    bool subtracted = false;
    const double difference = s ? accumulate(range(k), *s, true, subtracted) : 0.0;
    writeResult(k, subtracted ? resultText(difference, locale_) : subject);
}

void FunctionEngine::RunDivide(std::int32_t k)
{
    const Operand a = operand(k, SubjectRow, SubjectColumn);
    const Operand b = operand(k, FromRow, FromColumn);
    std::string result;
    if (a.number && b.number) {
        const double quotient = a.value / b.value;
        if (std::isfinite(quotient))
            result = resultText(quotient, locale_);
    }
    writeResult(k, result);
}

void FunctionEngine::RunMultiply(std::int32_t k)
{
    const Operand a = operand(k, SubjectRow, SubjectColumn);
    const Operand b = operand(k, ToRow, ToColumn);
    writeResult(k, a.number && b.number ? resultText(b.value * a.value, locale_) : std::string());
}

void FunctionEngine::RunDelete(std::int32_t k)
{
    const Range r = range(k);
    if (r.empty())
        return;
    // Clearing gives the same table in any order; record by record follows the memory.
    static const std::string kEmpty;
    for (std::int32_t row = r.firstRecord; row <= r.lastRecord; ++row) {
        for (std::int32_t c = r.firstColumn; c <= r.lastColumn; ++c)
            table_.change(row, c, kEmpty);
    }
}

void FunctionEngine::RunMessage(std::int32_t k)
{
    if (message_)
        message_(field(k, FromRow), field(k, FromColumn));
}

} // namespace custombuttons
