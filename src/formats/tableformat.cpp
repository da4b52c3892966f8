#include "formats/tableformat.h"

#include "excel/sheetreader.h"

namespace formats {

std::string ReadOutcome::warning() const
{
    return excel::importWarning(shortened, unplaced);
}

} // namespace formats
