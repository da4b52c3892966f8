#include "dbfile/dbreader.h"

#include "dbfile/cellblocks.h"
#include "dbfile/cellline.h"
#include "dbfile/celltext.h"
#include "dbfile/linereader.h"
#include "dbfile/parsenumber.h"
#include "dbfile/sealedfile.h"
#include "table/cellstore.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace dbfile {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kProgressInterval = std::chrono::milliseconds(50);
// The header line holds a caption and a width per column: a longer first line is no table.
constexpr std::size_t kMaxPreludeLineBytes = MaxColumns * MaxCellLineBytes;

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
    Reader(ByteSource& source, LineReader& lines, CellStore& store, const ReadOptions& options, ReadResult& result,
           std::string name)
        : source_(source), lines_(lines), store_(store), options_(options), r_(result), name_(std::move(name))
    {
    }

    void run();

  private:
    std::optional<LineReader::Line> preludeLine(std::string_view start = {}, std::string_view orStart = {});
    bool fail(ReadResult::Status status, const std::string& error);
    bool readPrelude(Header& header, long long& records);
    void fillColumns(const Header& header);
    void readCellLines();
    void noteUtf8Texts(int record, std::uint32_t columns, std::uint32_t keptAsUtf8);
    void convertUtf8Texts();
    void takeBlock(CellBlock& block);
    void keepUnended(std::string_view bytes);
    void endLine(std::string_view line);
    void cellLine(std::string_view line);
    void cellLines(std::string_view lines);
    Cell& stagedCell(int record, int column);
    void storeStaged();
    void noteText(std::string_view text);
    void convertCaptions(bool everyNonAscii);
    void reportProgress(std::uint64_t done);

    ByteSource& source_;
    LineReader& lines_;
    CellStore& store_;
    const ReadOptions& options_;
    ReadResult& r_;
    std::string name_;
    // Cells are gathered a record at a time and packed into the store in one go.
    CellStore::RecordCells staged_;
    int stagedRecord_ = 0;
    std::string unended_;       // a line begun in the blocks read so far
    bool skippingLine_ = false; // the line begun is too long to be a cell line
    TextCounts preludeTexts_;   // of the password and the captions
    TextCounts cellTexts_;
    // Per record, the cells whose non-ASCII text was valid UTF-8 and kept as it was (bit
    // c - 1 for column c); empty until there is one.
    std::vector<std::uint32_t> utf8Texts_;
    std::string scratch_;
    Clock::time_point lastProgress_ = Clock::now();
};

bool Reader::fail(ReadResult::Status status, const std::string& error)
{
    r_.status = status;
    r_.error = error;
    return false;
}

// Header lines must be whole: a file that ends inside them is not a table. Lines may be
// of any length, so a line that cannot be the one expected is refused by its first bytes
// before it is read (a large file that is no database is never held whole).
std::optional<LineReader::Line> Reader::preludeLine(std::string_view start, std::string_view orStart)
{
    if (!start.empty()) {
        const std::string_view head = lines_.peek(std::max(start.size(), orStart.size()));
        if (!head.starts_with(start) && (orStart.empty() || !head.starts_with(orStart)))
            return std::nullopt;
    }
    auto line = lines_.next();
    if (line && !line->ended)
        return std::nullopt;
    return line;
}

bool Reader::readPrelude(Header& header, long long& records)
{
    const std::string notDatabase = name_ + " is not a QeL database file.";
    constexpr std::string_view kHeaderStart = "\\\\";
    auto line = preludeLine(PasswordMarker, kHeaderStart);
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
        line = preludeLine(kHeaderStart);
    }
    const std::optional<Header> h = line ? parseHeader(line->text) : std::nullopt;
    if (!h || h->count < 1 || h->entries.empty())
        return fail(ReadResult::Status::NotDatabase, notDatabase);
    header = *h;
    // Columns past the last a table may have are damage: the first 32 are read, and cells
    // further right count as lying outside the table.
    if (header.count > MaxColumns) {
        header.count = MaxColumns;
        header.damaged = true;
    }
    line = preludeLine(kHeaderStart);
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
    preludeTexts_.note(text);
}

// One line read on its own, over what its record holds.
void Reader::cellLine(std::string_view line)
{
    if (line.size() > MaxCellLineBytes) {
        ++r_.damagedLines;
        return;
    }
    const CellLine c = parseCellLine(line, store_.listCount(), store_.columnCount());
    if (c.kind == CellLine::Kind::Damaged) {
        ++r_.damagedLines;
        return;
    }
    if (c.kind == CellLine::Kind::Outside) {
        ++r_.cellsOutside;
        return;
    }
    if (c.kind == CellLine::Kind::Unseen)
        return;
    Cell& cell = stagedCell(c.record, c.column);
    if ((c.known & CellLine::Bold) != 0)
        cell.Bold = c.bold;
    if ((c.known & CellLine::Underlined) != 0)
        cell.Underlined = c.underlined;
    if ((c.known & CellLine::Itallic) != 0)
        cell.Itallic = c.itallic;
    if ((c.known & CellLine::Colour) != 0)
        cell.Color = c.colour;
    if ((c.known & CellLine::Text) != 0) {
        const int had = cell.Text.empty() ? 0 : 1;
        const long long valid = cellTexts_.validUtf8;
        cell.Text.assign(keptCellText(c.text, cellTexts_, scratch_));
        const std::uint32_t bit = 1U << (c.column - 1);
        noteUtf8Texts(c.record, bit, cellTexts_.validUtf8 != valid ? bit : 0);
        r_.cellsWithText += (cell.Text.empty() ? 0 : 1) - had;
        ++r_.cells;
    }
    if (c.damaged)
        ++r_.damagedLines;
}

// Whole lines, each ended by a line feed.
void Reader::cellLines(std::string_view lines)
{
    for (std::size_t at = 0; at < lines.size();) {
        const std::size_t lf = lines.find('\n', at);
        endLine(lines.substr(at, lf - at + 1));
        at = lf + 1;
    }
}

// A line with its line feed: the CR before it belongs to the line end too.
void Reader::endLine(std::string_view line)
{
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (!line.empty())
        cellLine(line);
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

// A Windows-1252 file has every non-ASCII caption converted; a UTF-8 file with a few
// invalid captions only those, so that its valid captions stay as they are. (Cell texts
// are converted as they are read.)
void Reader::convertCaptions(bool everyNonAscii)
{
    const auto needs = [&](std::string_view text) { return !isAscii(text) && (everyNonAscii || !isValidUtf8(text)); };
    for (int c = 1; c <= store_.columnCount(); ++c) {
        const std::string header = store_.header(c);
        if (needs(header))
            store_.setHeader(c, fromWindows1252(header));
    }
}

void Reader::reportProgress(std::uint64_t done)
{
    const auto now = Clock::now();
    if (now - lastProgress_ < kProgressInterval)
        return;
    lastProgress_ = now;
    options_.progress(done, source_.length());
}

// The blocks' lines are taken apart on worker threads; here they go into the store in
// the file's order, so that a later line for a cell wins as it would line by line.
void Reader::takeBlock(CellBlock& block)
{
    if (!block.hasLineEnd) {
        keepUnended({block.bytes.get(), block.size});
        return;
    }
    keepUnended(block.head);
    if (!skippingLine_)
        endLine(unended_);
    skippingLine_ = false;
    unended_.clear();
    keepUnended(block.tail);
    for (CellBlock::Run& run : block.runs) {
        if (!run.lines.empty()) {
            cellLines(run.lines);
            continue;
        }
        storeStaged();
        // A record without texts (nearly always one not met before) then holds the run's.
        const int before = store_.textCount(run.record);
        store_.place(run.record, block.packed, run.packed, run.columns);
        noteUtf8Texts(run.record, run.columns, run.utf8Texts);
        r_.cellsWithText += before == 0 ? run.texts : store_.textCount(run.record) - before;
    }
    r_.cells += block.cells;
    r_.damagedLines += block.damagedLines;
    r_.cellsOutside += block.cellsOutside;
    cellTexts_.add(block.texts);
}

void Reader::keepUnended(std::string_view bytes)
{
    if (skippingLine_)
        return;
    // A line too long to be a cell line is skipped without being held.
    if (unended_.size() + bytes.size() > MaxCellLineBytes + 2) {
        ++r_.damagedLines;
        skippingLine_ = true;
        std::string().swap(unended_);
        return;
    }
    unended_.append(bytes);
}

void Reader::readCellLines()
{
    CellBlocks blocks(source_, lines_.consumed(), store_.listCount(), store_.columnCount(), options_.split);
    while (CellBlock* block = blocks.next()) {
        takeBlock(*block);
        if (options_.progress)
            reportProgress(block->end);
    }
    storeStaged();
    // A cut-off cell line could name the wrong record or column: it is left out.
    r_.truncated = !unended_.empty() || !blocks.error().empty();
}

// The cells in `columns` of the record were just given texts; of those, the ones in
// `keptAsUtf8` hold valid UTF-8 kept as it was. A later text for a cell replaces its mark.
void Reader::noteUtf8Texts(int record, std::uint32_t columns, std::uint32_t keptAsUtf8)
{
    if (utf8Texts_.empty()) {
        if (keptAsUtf8 == 0)
            return;
        utf8Texts_.resize(static_cast<std::size_t>(store_.listCount()) + 1);
    }
    std::uint32_t& marks = utf8Texts_[static_cast<std::size_t>(record)];
    marks = (marks & ~columns) | keptAsUtf8;
}

// Texts that were valid UTF-8 were kept as they were, but the file as a whole turned out
// Windows-1252 (rare: such texts are few in a Windows-1252 file): they still hold the
// file's bytes, which are converted now, in memory.
void Reader::convertUtf8Texts()
{
    Cell cell;
    for (std::size_t record = 1; record < utf8Texts_.size(); ++record) {
        // A record holds few such texts: each is set alone, the record's other cells untouched.
        for (std::uint32_t left = utf8Texts_[record]; left != 0; left &= left - 1) {
            const int line = static_cast<int>(record);
            const int column = std::countr_zero(left) + 1;
            cell = store_.cellView(line, column).toCell();
            cell.Text = fromWindows1252(cell.Text);
            store_.setCell(line, column, cell);
        }
    }
}

void Reader::run()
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
    readCellLines();
    TextCounts texts = preludeTexts_;
    texts.add(cellTexts_);
    const Encoding encoding = texts.encoding();
    if (encoding == Encoding::Windows1252)
        convertUtf8Texts();
    r_.encoding = encoding;
    if (texts.invalidUtf8 > 0)
        convertCaptions(encoding == Encoding::Windows1252);
    r_.status = ReadResult::Status::Opened;
    if (options_.progress)
        options_.progress(source_.length(), source_.length());
}

ReadResult refused(ReadResult result, ReadResult::Status status, std::string error)
{
    result.status = status;
    result.error = std::move(error);
    result.sealKey.reset();
    return result;
}

// The plain text is read as a classic file that is neither scrambled nor has the password
// lines, each chunk checked as it is read, into a table of its own: only a file found
// authentic to its last chunk replaces the open table, so nothing of a damaged file is shown.
ReadResult readSealed(ByteSource& raw, CellStore& store, const ReadOptions& options, const std::string& name)
{
    constexpr std::string_view kDamaged = "The file is damaged or was altered; nothing was opened.";
    ReadResult result;
    result.sealed = true;
    SealedHeaderFault fault = SealedHeaderFault::None;
    const std::optional<SealedHeader> header = SealedHeader::parse(raw.head(SealedHeaderSize), &fault);
    if (fault == SealedHeaderFault::NewerVersion)
        return refused(result, ReadResult::Status::NewerVersion,
                       name + " was made by a newer version of QeL Desktop; this version cannot open it.");
    if (fault == SealedHeaderFault::TooCostly)
        return refused(result, ReadResult::Status::TooCostly,
                       name + " asks for a costlier key derivation than this program accepts (at most 32 passes, "
                              "256 MiB, and 4 times the work of its own); nothing was opened.");
    if (!header)
        return refused(result, ReadResult::Status::Damaged, std::string(kDamaged));
    if (!options.askSealPassword)
        return refused(result, ReadResult::Status::NeedsPassword, name + " is encrypted and needs its password.");
    bool tried = false;
    options.askSealPassword([&](const std::string& password) {
        tried = true;
        result.sealKey = SealKey::unlock(password, *header);
        return result.sealKey != nullptr;
    });
    if (!result.sealKey)
        return tried ? refused(result, ReadResult::Status::WrongPassword, "The password is not right.")
                     : refused(result, ReadResult::Status::PasswordRefused, "The database password was not accepted.");
    SealedSource plain(raw, *header, result.sealKey);
    if (!plain.wellShaped())
        return refused(result, ReadResult::Status::Damaged, std::string(kDamaged));
    CellStore table;
    ReadOptions readOptions = options;
    readOptions.beforeFill = nullptr;
    LineReader lines(plain, kMaxPreludeLineBytes);
    Reader(plain, lines, table, readOptions, result, name).run();
    if (plain.failed() || !plain.verifyUnread())
        return refused(result, ReadResult::Status::Damaged, std::string(kDamaged));
    // Authentic, so written this way: the table inside was empty or damaged when sealed.
    if (result.status == ReadResult::Status::NotDatabase)
        return refused(result, ReadResult::Status::NotDatabase,
                       name + " opened with its password but holds no table: it is empty or damaged.");
    if (result.opened()) {
        if (options.beforeFill)
            options.beforeFill();
        store = std::move(table);
    }
    return result;
}

ReadResult readFrom(ByteSource& source, CellStore& store, const ReadOptions& options, const std::string& name)
{
    const CellStore::Batch batch(store); // one report for the table read, not one per record
    if (looksSealed(source.head(SealedMagic.size())))
        return readSealed(source, store, options, name);
    ReadResult result;
    if (source.head(3) == scrambledMarker()) {
        result.scrambled = true;
        source.unscrambleWith(options.key);
    }
    LineReader lines(source, kMaxPreludeLineBytes);
    Reader(source, lines, store, options, result, name).run();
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
    return readFrom(source, store, options, file.string());
}

ReadResult readDatabaseBytes(std::string_view bytes, CellStore& store, const ReadOptions& options,
                             const std::string& name)
{
    MemorySource source(bytes);
    return readFrom(source, store, options, name);
}

ReadResult readDatabaseFrom(ByteSource& source, CellStore& store, const ReadOptions& options, const std::string& name)
{
    return readFrom(source, store, options, name);
}

} // namespace dbfile
