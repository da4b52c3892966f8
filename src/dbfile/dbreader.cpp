#include "dbfile/dbreader.h"

#include "dbfile/linereader.h"
#include "dbfile/readahead.h"
#include "grid/cellstore.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

namespace dbfile {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kProgressInterval = std::chrono::milliseconds(50);

template <typename T> [[gnu::noinline]] bool parseAnyNumber(std::string_view s, T& value)
{
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size();
}

template <typename T> [[gnu::always_inline]] inline bool parseNumber(std::string_view s, T& value)
{
    if (s.empty())
        return false;
    if constexpr (std::is_integral_v<T>) {
        // Short runs of digits, the whole of every cell line's numbers, without from_chars's
        // general path; anything else (signs, overflow) is left to it.
        if (s.size() <= 9 && s.front() != '-') {
            T n = 0;
            for (const char ch : s) {
                const auto digit = static_cast<unsigned>(ch - '0');
                if (digit > 9)
                    return false;
                n = static_cast<T>(n * 10 + static_cast<T>(digit));
            }
            value = n;
            return true;
        }
    }
    return parseAnyNumber(s, value);
}

// A width is read as a whole 16-bit number, rounded.
std::optional<int> parseWidth(std::string_view s)
{
    double value = 0;
    if (!parseNumber(s, value) || !std::isfinite(value))
        return std::nullopt;
    const double rounded = std::nearbyint(value);
    if (rounded < std::numeric_limits<std::int16_t>::min() || rounded > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return static_cast<int>(rounded);
}

struct HeaderEntry {
    std::string caption;
    std::optional<int> width;
};

struct Header {
    int count = 0;
    std::vector<HeaderEntry> entries;
    bool damaged = false;
};

// "\\<n>|#||<caption>|<width>||..." -- nullopt when the line is no header at all.
std::optional<Header> parseHeader(std::string_view line)
{
    constexpr std::string_view kStart = "|#||";
    if (line.size() < 2 || line.substr(0, 2) != "\\\\")
        return std::nullopt;
    const std::size_t bar = line.find('|', 1);
    const std::size_t last = line.rfind(kStart);
    if (bar == std::string_view::npos || last == std::string_view::npos)
        return std::nullopt;
    Header h;
    if (!parseNumber(line.substr(2, bar - 2), h.count))
        return std::nullopt;
    std::string_view rest = line.substr(last + kStart.size());
    for (;;) {
        const std::size_t cut = rest.find("||");
        const std::string_view entry = rest.substr(0, cut);
        const std::size_t sep = entry.rfind('|');
        HeaderEntry e{std::string(entry.substr(0, sep)), std::nullopt};
        if (sep != std::string_view::npos)
            e.width = parseWidth(entry.substr(sep + 1));
        h.damaged = h.damaged || !e.width;
        h.entries.push_back(std::move(e));
        if (cut == std::string_view::npos)
            break;
        rest.remove_prefix(cut + 2);
    }
    return h;
}

// "\\<records>"
std::optional<long long> parseRecordCount(std::string_view line)
{
    long long count = 0;
    if (line.size() < 3 || line.substr(0, 2) != "\\\\" || !parseNumber(line.substr(2), count))
        return std::nullopt;
    return count;
}

class Reader {
  public:
    Reader(LineReader& lines, CellStore& store, const ReadOptions& options, ReadResult& result, std::string name)
        : lines_(lines), store_(store), options_(options), r_(result), name_(std::move(name))
    {
    }

    void run(std::uint64_t total);

  private:
    std::optional<LineReader::Line> preludeLine();
    bool fail(ReadResult::Status status, const std::string& error);
    bool readPrelude(Header& header, long long& records);
    void fillColumns(const Header& header);
    void cellLine(std::string_view line);
    Cell& stagedCell(int record, int column);
    void storeStaged();
    void noteText(std::string_view text);
    void convertFromWindows1252();
    void reportProgress(std::uint64_t total);

    LineReader& lines_;
    CellStore& store_;
    const ReadOptions& options_;
    ReadResult& r_;
    std::string name_;
    // Cells are gathered a record at a time and packed into the store in one go.
    CellStore::RecordCells staged_;
    int stagedRecord_ = 0;
    bool sawNonAscii_ = false;
    bool sawInvalidUtf8_ = false;
    Clock::time_point lastProgress_ = Clock::now();
};

bool Reader::fail(ReadResult::Status status, const std::string& error)
{
    r_.status = status;
    r_.error = error;
    return false;
}

// Header lines must be whole: a file that ends inside them is not a table.
std::optional<LineReader::Line> Reader::preludeLine()
{
    auto line = lines_.next(true);
    if (line && (!line->ended || line->overlong))
        return std::nullopt;
    return line;
}

bool Reader::readPrelude(Header& header, long long& records)
{
    const std::string notDatabase = name_ + " is not a QeL database file.";
    auto line = preludeLine();
    if (!line)
        return fail(ReadResult::Status::NotDatabase, notDatabase);
    if (line->text.substr(0, PasswordMarker.size()) == PasswordMarker) {
        r_.passwordFormat = true;
        const auto password = preludeLine();
        if (!password)
            return fail(ReadResult::Status::NotDatabase, notDatabase);
        // The password is needed before the rest is seen, so its line is decoded alone.
        r_.password = isValidUtf8(password->text) ? std::string(password->text) : fromWindows1252(password->text);
        noteText(password->text);
        if (!options_.ignorePassword && needsPassword(r_.password) &&
            !(options_.acceptPassword && options_.acceptPassword(r_.password)))
            return fail(ReadResult::Status::PasswordRefused, "The database password was not accepted.");
        line = preludeLine();
    }
    const std::optional<Header> h = line ? parseHeader(line->text) : std::nullopt;
    if (!h || h->count < 1 || h->entries.empty())
        return fail(ReadResult::Status::NotDatabase, notDatabase);
    if (h->count > MaxColumns)
        return fail(ReadResult::Status::TooLarge, name_ + " has more than 32 columns.");
    header = *h;
    line = preludeLine();
    const std::optional<long long> count = line ? parseRecordCount(line->text) : std::nullopt;
    if (!count || *count < 0)
        return fail(ReadResult::Status::NotDatabase, notDatabase);
    if (*count > MaxRecords)
        return fail(ReadResult::Status::TooLarge, name_ + " has more than 500000 records.");
    records = *count;
    return true;
}

void Reader::fillColumns(const Header& header)
{
    const std::size_t columns = std::min(static_cast<std::size_t>(header.count), header.entries.size());
    if (header.damaged || columns != static_cast<std::size_t>(header.count) || header.entries.size() > columns)
        ++r_.damagedLines;
    for (std::size_t i = 0; i < columns; ++i) {
        const HeaderEntry& e = header.entries[i];
        noteText(e.caption);
        if (i == 0) {
            store_.setHeader(1, e.caption);
            if (e.width)
                store_.setWidth(1, *e.width);
        } else {
            store_.appendColumn(e.width.value_or(CellStore::Column{}.Width), e.caption);
        }
    }
}

void Reader::noteText(std::string_view text)
{
    if (isAscii(text))
        return;
    sawNonAscii_ = true;
    if (!sawInvalidUtf8_ && !isValidUtf8(text))
        sawInvalidUtf8_ = true;
}

// <text>#<colour>#<b><u><i>#<column>#<record>, taken apart from the right.
void Reader::cellLine(std::string_view line)
{
    const std::size_t recordAt = line.rfind('#');
    const std::size_t columnAt =
        recordAt == 0 || recordAt == std::string_view::npos ? std::string_view::npos : line.rfind('#', recordAt - 1);
    if (columnAt == std::string_view::npos || columnAt < 4 || line[columnAt - 4] != '#') {
        ++r_.damagedLines;
        return;
    }
    const std::size_t colourEnd = columnAt - 4;
    const std::size_t textEnd = colourEnd == 0 ? std::string_view::npos : line.rfind('#', colourEnd - 1);
    int record = 0;
    int column = 0;
    if (textEnd == std::string_view::npos || !parseNumber(line.substr(recordAt + 1), record) ||
        !parseNumber(line.substr(columnAt + 1, recordAt - columnAt - 1), column)) {
        ++r_.damagedLines;
        return;
    }
    if (record < 0 || record > store_.listCount() || column < 0 || column > MaxColumns) {
        ++r_.cellsOutside;
        return;
    }
    // Record 0, column 0 and columns past the last are slots nobody sees: nothing to keep.
    if (record == 0 || column == 0 || column > store_.columnCount())
        return;
    Cell& cell = stagedCell(record, column);
    const std::string_view text = line.substr(0, textEnd);
    cell.Text.assign(text);
    noteText(text);
    ++r_.cells;
    bool damaged = false;
    long long colour = 0;
    if (parseNumber(line.substr(textEnd + 1, colourEnd - textEnd - 1), colour) &&
        colour >= std::numeric_limits<std::int32_t>::min() && colour <= std::numeric_limits<std::uint32_t>::max())
        cell.Color = static_cast<std::uint32_t>(colour);
    else
        damaged = true;
    bool* const flags[] = {&cell.Bold, &cell.Underlined, &cell.Itallic};
    for (std::size_t i = 0; i < 3; ++i) {
        const char f = line[colourEnd + 1 + i];
        if (f == '1' || f == '0')
            *flags[i] = f == '1';
        else
            damaged = true;
    }
    if (damaged)
        ++r_.damagedLines;
}

Cell& Reader::stagedCell(int record, int column)
{
    if (record != stagedRecord_) {
        storeStaged();
        // A record met again later in the file keeps the cells it was given before.
        store_.readRecord(record, staged_);
        stagedRecord_ = record;
    }
    return staged_[column];
}

void Reader::storeStaged()
{
    if (stagedRecord_ != 0)
        store_.writeRecord(stagedRecord_, staged_);
    stagedRecord_ = 0;
}

void Reader::convertFromWindows1252()
{
    for (int c = 1; c <= store_.columnCount(); ++c) {
        const std::string header = store_.header(c);
        if (!isAscii(header))
            store_.setHeader(c, fromWindows1252(header));
    }
    for (int r = 1; r <= store_.listCount(); ++r) {
        const bool ascii = store_.forEachCell(r, [](int, const CellView& cell) { return isAscii(cell.Text); });
        if (ascii)
            continue;
        store_.readRecord(r, staged_);
        for (int c = 1; c <= store_.columnCount(); ++c) {
            if (!isAscii(staged_.at(c).Text))
                staged_[c].Text = fromWindows1252(staged_.at(c).Text);
        }
        store_.writeRecord(r, staged_);
    }
}

void Reader::reportProgress(std::uint64_t total)
{
    const auto now = Clock::now();
    if (now - lastProgress_ < kProgressInterval)
        return;
    lastProgress_ = now;
    options_.progress(lines_.consumed(), total);
}

void Reader::run(std::uint64_t total)
{
    Header header;
    long long records = 0;
    if (!readPrelude(header, records))
        return;
    if (options_.beforeFill)
        options_.beforeFill();
    store_.clearEntireList();
    fillColumns(header);
    store_.reserveRecords(static_cast<int>(std::max(records, 1LL)));
    store_.addRows(static_cast<int>(records) - 1);
    std::uint32_t sinceCheck = 0;
    while (const auto line = lines_.next()) {
        if (!line->ended || line->overlong) {
            // A cut-off cell line could name the wrong record or column: leave it out.
            r_.truncated = r_.truncated || !line->ended;
            r_.damagedLines += line->overlong ? 1 : 0;
            continue;
        }
        if (!line->text.empty())
            cellLine(line->text);
        if (options_.progress && ++sinceCheck == 4096) {
            sinceCheck = 0;
            reportProgress(total);
        }
    }
    storeStaged();
    r_.encoding = sawInvalidUtf8_ || !sawNonAscii_ ? Encoding::Windows1252 : Encoding::Utf8;
    if (sawInvalidUtf8_)
        convertFromWindows1252();
    r_.status = ReadResult::Status::Opened;
    if (options_.progress)
        options_.progress(total, total);
}

ReadResult readFrom(ByteSource& source, CellStore& store, const ReadOptions& options, const std::string& name)
{
    ReadResult result;
    if (source.head(3) == scrambledMarker()) {
        result.scrambled = true;
        source.unscrambleWith(options.key);
    }
    LineReader lines(source);
    Reader(lines, store, options, result, name).run(source.length());
    if (!source.error().empty() && result.opened())
        result.truncated = true;
    return result;
}

} // namespace

std::string ReadResult::damageReport(const std::string& name) const
{
    if (!damaged())
        return {};
    std::string text = name + " is damaged:";
    if (damagedLines > 0)
        text += " " + std::to_string(damagedLines) + (damagedLines == 1 ? " line" : " lines") + " could not be read;";
    if (cellsOutside > 0)
        text += " " + std::to_string(cellsOutside) + (cellsOutside == 1 ? " cell lies" : " cells lie") +
                " outside the table;";
    if (truncated)
        text += " it ends in the middle of a line;";
    text.back() = '.';
    return text + " What could be read has been opened.";
}

ReadResult readDatabase(const std::filesystem::path& file, CellStore& store, const ReadOptions& options)
{
    FileSource source(file);
    if (!source.isOpen()) {
        ReadResult result;
        result.error = "Could not open " + file.string() + ": " + source.error() + ".";
        return result;
    }
    // A large file is read and unscrambled on a second thread while this one reads its lines.
    if (source.length() < ReadAhead::WorthwhileFrom)
        return readFrom(source, store, options, file.string());
    ReadAhead ahead(source);
    return readFrom(ahead, store, options, file.string());
}

ReadResult readDatabaseBytes(std::string_view bytes, CellStore& store, const ReadOptions& options,
                             const std::string& name)
{
    MemorySource source(bytes);
    return readFrom(source, store, options, name);
}

} // namespace dbfile
