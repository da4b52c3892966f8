#pragma once

#include "custombuttons/localenumbers.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

class CellStore;

namespace custombuttons {

// The table a button's functions work on, by record and column. Reading outside the table
// gives the empty text; writing outside it does nothing.
class EngineTable {
  public:
    virtual ~EngineTable() = default;
    // Valid until the table changes.
    virtual std::string_view text(std::int32_t record, std::int32_t column) const = 0;
    // The texts of one record from firstColumn to lastColumn, both within the table, into
    // texts[0 ..]: a range is read a record at a time. Valid until the table changes.
    virtual void recordTexts(std::int32_t record, std::int32_t firstColumn, std::int32_t lastColumn,
                             std::string_view* texts) const;
    virtual void change(std::int32_t record, std::int32_t column, const std::string& text) = 0;
    // The extent of the cells that can hold a text; ranges are clipped to it.
    virtual std::int32_t recordCount() const = 0;
    virtual std::int32_t columnCount() const = 0;
};

// A cell store as the functions' table. Only texts change; formatting stays.
class StoreTable final : public EngineTable {
  public:
    explicit StoreTable(CellStore& store) : store_(store) {}
    std::string_view text(std::int32_t record, std::int32_t column) const override;
    void recordTexts(std::int32_t record, std::int32_t firstColumn, std::int32_t lastColumn,
                     std::string_view* texts) const override;
    void change(std::int32_t record, std::int32_t column, const std::string& text) override;
    std::int32_t recordCount() const override;
    std::int32_t columnCount() const override;
    // True once a cell's text was changed to another text.
    bool changed() const { return changed_; }

  private:
    CellStore& store_;
    bool changed_ = false;
};

// One record's texts read from a cell store in one walk of the record.
void storeRecordTexts(const CellStore& store, std::int32_t record, std::int32_t firstColumn, std::int32_t lastColumn,
                      std::string_view* texts);

// Shows a Message function's text under its title and waits until it is closed.
using ShowMessage = std::function<void(const std::string& text, const std::string& title)>;

// Runs the functions of a button's function table (record k is function k, columns 1 to 9
// its fields) on a table, one after another, each seeing what the earlier ones wrote.
class FunctionEngine {
  public:
    FunctionEngine(const CellStore& functions, EngineTable& table, NumberSeparators locale, ShowMessage message);

    // Every function of the table in order; a record without a known function name is skipped.
    void run();
    // Told after each function of a run with the functions done and their number, so that a
    // long run can show how far it is.
    void setProgress(std::function<void(int done, int total)> progress) { progress_ = std::move(progress); }

    void RunPlus(std::int32_t k);
    void RunMinus(std::int32_t k);
    void RunDivide(std::int32_t k);
    void RunMultiply(std::int32_t k);
    void RunDelete(std::int32_t k);
    void RunMessage(std::int32_t k);

  private:
    struct Range {
        std::int32_t firstRecord = 1, lastRecord = 0;
        std::int32_t firstColumn = 1, lastColumn = 0;
        bool empty() const { return firstRecord > lastRecord || firstColumn > lastColumn; }
    };
    struct Operand {
        bool number = false;
        double value = 0;
    };

    // The range's numbers taken column by column from `start`, the sum (or difference) kept
    // in double precision; `found` tells whether the range held a number.
    double accumulate(const Range& r, double start, bool subtract, bool& found) const;
    double accumulateInOrder(const Range& r, double start, bool subtract, bool& found) const;

    std::string field(std::int32_t k, int column) const;
    Range range(std::int32_t k) const;
    // The cell at a record field and a column field; its position is not a number: 0.
    Operand operand(std::int32_t k, int recordField, int columnField) const;
    void writeResult(std::int32_t k, const std::string& text);

    const CellStore& functions_;
    EngineTable& table_;
    NumberSeparators locale_;
    ShowMessage message_;
    std::function<void(int done, int total)> progress_;
};

} // namespace custombuttons
