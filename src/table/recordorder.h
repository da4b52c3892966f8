#pragma once

#include "table/numberseparators.h"

#include <unicode/uversion.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CellStore;

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

namespace recordorder {

// A cell text read as a number, as bytes that compare (memcmp, the shorter first on a tie)
// as the numbers' values do; nothing when the text is not a number. A number is the whole
// text, blanks around it allowed: an optional sign, digits (the group separator only between
// groups of three in the whole part), optionally the decimal separator and digits. Any other
// form (an exponent, a currency, a percent) is a text.
std::optional<std::string> numberKey(std::string_view text, const NumberSeparators& separators);

// The locale names the environment gives: LC_ALL, else the category's own variable
// (LC_COLLATE, LC_NUMERIC), else LANG; empty when none is set.
std::string environmentLocale(const char* category);

// Puts the records of a table in order by one column, in a user's locale:
//  ascending, numbers first by value, then texts by the locale's collation (digits inside
//  a text compared as numbers, case ignored), then empty cells; descending, the exact
//  reverse for numbers and texts, empty cells still last. Equal cells keep their order.
class RecordSorter {
  public:
    // `collation` and `numbers` are locale names such as "de_DE.UTF-8"; empty, "C" and
    // "POSIX" take the root collation and "." / "," separators.
    RecordSorter(const std::string& collation, const std::string& numbers);
    // The locales of the environment, as the program and the qel tool both take them.
    static RecordSorter fromEnvironment();
    ~RecordSorter();
    RecordSorter(RecordSorter&&) noexcept;
    RecordSorter& operator=(RecordSorter&&) noexcept;

    const NumberSeparators& separators() const { return separators_; }

    // Reports (records done, records in all), now and then, on the calling thread.
    using Progress = std::function<void(int, int)>;
    // The new order as CellStore::reorderRecords takes it: order[i] is the record (from 1)
    // that goes to record i + 1.
    std::vector<int> order(const CellStore& table, int column, bool descending, const Progress& progress = {}) const;
    // Sorts the table in place (reported once); returns the order it applied.
    std::vector<int> sort(CellStore& table, int column, bool descending, const Progress& progress = {}) const;

  private:
    std::unique_ptr<icu::Collator> collator_;
    NumberSeparators separators_;
};

// The order that puts records reordered by `order` back where they were.
std::vector<int> inverseOrder(const std::vector<int>& order);

} // namespace recordorder
