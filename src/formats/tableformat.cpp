/*
 * Gives a read outcome its warning sentence, and lets the text formats refuse the program's own
 * database files by their first bytes.
 */
#include "formats/tableformat.h"

#include "dbfile/scrambler.h"
#include "dbfile/sealedfile.h"
#include "excel/sheetreader.h"

#include <fstream>
#include <system_error>

namespace formats {

std::string ReadOutcome::warning() const
{
    // The excel import wording covers the shortened, unplaced and formula counts; the notice is
    // added after it.
    const std::string cut = excel::importWarning(shortened, unplaced, formulas);
    // The space goes in only when both parts have text: "A" and "B" give "A B", "" and "B" give
    // "B".
    if (cut.empty() || notice.empty())
        return cut + notice;
    return cut + " " + notice;
}

std::string refusalOfDatabaseFile(const std::filesystem::path& file)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return {}; // a pipe is never opened here: the reader refuses it without waiting
    std::ifstream in(file, std::ios::binary);
    std::string head(dbfile::SealedMagic.size(), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than the magic leaves fewer bytes read, so head is cut to what came in and
    // cannot match by its zero filler.
    head.resize(static_cast<std::size_t>(in.gcount()));
    if (!head.starts_with(dbfile::scrambledMarker()) && !head.starts_with(dbfile::SealedMagic))
        return {};
    return "It is a QeL Desktop database, not a table to import: open it with Open.";
}

} // namespace formats
