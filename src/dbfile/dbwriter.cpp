#include "dbfile/dbwriter.h"

#include "dbfile/scrambler.h"
#include "platform/atomicfile.h"
#include "table/cellstore.h"

#include <charconv>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace dbfile {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kFlushAt = 8 << 20;

// Lines end at LF (a CR before it is part of the line end), so a CR anywhere else in a
// text reads back as it was; only an LF cuts a line.
bool hasLineFeed(std::string_view text)
{
    return text.find('\n') != std::string_view::npos;
}

// Collects the file's bytes, scrambles them and hands them on in large blocks. The last
// byte is always held back, because only at the end is it known which key byte it takes.
// A full block is scrambled and handed on by a second thread while the next one fills.
class Output {
  public:
    using Sink = std::function<bool(const char*, std::size_t)>;

    Output(const WriteOptions& options, Sink sink) : sink_(std::move(sink))
    {
        if (options.scrambled)
            scrambler_.emplace(options.key);
        buffer_.reserve(kFlushAt + (64 << 10));
    }
    ~Output() { waitForWriter(); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    std::string& buffer() { return buffer_; }

    bool flushIfFull() { return buffer_.size() < kFlushAt || handOver(); }

    bool finish() { return waitForWriter() && write(buffer_, true); }

  private:
    bool handOver()
    {
        if (!waitForWriter())
            return false;
        std::swap(buffer_, pending_);
        buffer_.assign(1, pending_.back());
        pending_.pop_back();
        writer_ = std::thread([this] { writerOk_ = write(pending_, false); });
        return true;
    }

    bool waitForWriter()
    {
        if (writer_.joinable())
            writer_.join();
        return writerOk_;
    }

    // Blocks are written one at a time, in order: by the writer thread, then the last by the caller.
    bool write(std::string& bytes, bool last)
    {
        const std::size_t n = bytes.size();
        if (scrambler_)
            scrambler_->apply(bytes.data(), n, written_, last ? written_ + n : Scrambler::UnknownLength);
        if (n > 0 && !sink_(bytes.data(), n))
            return false;
        written_ += n;
        return true;
    }

    Sink sink_;
    std::optional<Scrambler> scrambler_;
    std::string buffer_;
    std::string pending_;
    std::thread writer_;
    bool writerOk_ = true;
    std::uint64_t written_ = 0;
};

void appendNumber(std::string& out, long long value)
{
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end);
}

class Writer {
  public:
    Writer(const CellStore& store, const WriteOptions& options, Encoding encoding, Output& out)
        : store_(store), options_(options), encoding_(encoding), out_(out)
    {
    }

    bool run();

  private:
    void appendText(std::string_view utf8)
    {
        if (encoding_ == Encoding::Windows1252 && !isAscii(utf8))
            appendWindows1252(out_.buffer(), utf8);
        else
            out_.buffer().append(utf8);
    }
    void writePrelude();
    bool writeRecord(int record);

    const CellStore& store_;
    const WriteOptions& options_;
    Encoding encoding_;
    Output& out_;
};

void Writer::writePrelude()
{
    std::string& b = out_.buffer();
    if (options_.passwordFormat) {
        b += PasswordMarker;
        b += "\r\n";
        appendText(options_.password);
        b += "\r\n";
    }
    b += "\\\\";
    appendNumber(b, store_.columnCount());
    b += "|#";
    for (int c = 1; c <= store_.columnCount(); ++c) {
        b += "||";
        appendText(store_.header(c));
        b += '|';
        appendNumber(b, store_.width(c));
    }
    b += "\r\n\\\\";
    appendNumber(b, store_.listCount());
    b += "\r\n";
}

bool Writer::writeRecord(int record)
{
    std::string& b = out_.buffer();
    // What follows the column is the same for every cell of the record: "#<record>\r\n".
    char recordEnd[16] = {'#'};
    char* const recordEndStop = std::to_chars(recordEnd + 1, recordEnd + sizeof recordEnd - 2, record).ptr;
    recordEndStop[0] = '\r';
    recordEndStop[1] = '\n';
    const auto recordEndSize = static_cast<std::size_t>(recordEndStop + 2 - recordEnd);
    store_.forEachCell(record, [&](int column, const CellView& cell) {
        if (cell.Text.empty())
            return true;
        appendText(cell.Text);
        // The rest of the line is put together here and appended at once.
        char rest[64];
        char* at = rest;
        *at++ = '#';
        at = std::to_chars(at, rest + 16, static_cast<std::int32_t>(cell.Color)).ptr;
        *at++ = '#';
        *at++ = cell.Bold ? '1' : '0';
        *at++ = cell.Underlined ? '1' : '0';
        *at++ = cell.Itallic ? '1' : '0';
        *at++ = '#';
        at = std::to_chars(at, at + 8, column).ptr;
        std::memcpy(at, recordEnd, recordEndSize);
        b.append(rest, static_cast<std::size_t>(at - rest) + recordEndSize);
        return true;
    });
    return out_.flushIfFull();
}

bool Writer::run()
{
    writePrelude();
    const int records = store_.listCount();
    auto lastProgress = Clock::now();
    for (int r = 1; r <= records; ++r) {
        if (!writeRecord(r))
            return false;
        if (options_.progress && (r & 1023) == 0 && Clock::now() - lastProgress >= std::chrono::milliseconds(50)) {
            lastProgress = Clock::now();
            options_.progress(static_cast<std::uint64_t>(r), static_cast<std::uint64_t>(records));
        }
    }
    if (!out_.finish())
        return false;
    if (options_.progress)
        options_.progress(static_cast<std::uint64_t>(records), static_cast<std::uint64_t>(records));
    return true;
}

void chooseFor(const CellStore& store, int first, int last, EncodingChooser& chooser)
{
    for (int r = first; r <= last; ++r) {
        store.forEachCell(r, [&](int, const CellView& cell) {
            chooser.add(cell.Text);
            return true;
        });
    }
}

// Every text is looked at before the first is written; a large table's two halves are
// looked at at once.
Encoding chooseEncoding(const CellStore& store, const WriteOptions& options)
{
    constexpr int kRecordsForTwoThreads = 20000;
    EncodingChooser chooser;
    if (options.passwordFormat)
        chooser.addLineReadAlone(options.password);
    for (int c = 1; c <= store.columnCount(); ++c)
        chooser.add(store.header(c));
    const int records = store.listCount();
    if (records < kRecordsForTwoThreads) {
        chooseFor(store, 1, records, chooser);
        return chooser.result();
    }
    EncodingChooser firstHalf;
    std::thread first([&] { chooseFor(store, 1, records / 2, firstHalf); });
    chooseFor(store, records / 2 + 1, records, chooser);
    first.join();
    chooser.merge(firstHalf);
    return chooser.result();
}

std::optional<std::string> unstorableTextOf(const CellStore& store, const WriteOptions& options)
{
    return findUnstorableText(store, options.passwordFormat ? options.password : std::string());
}

// The caller has checked that every text can be stored.
WriteResult encode(const CellStore& store, const WriteOptions& options, const Output::Sink& sink)
{
    WriteResult result;
    result.encoding = chooseEncoding(store, options);
    Output out(options, sink);
    result.ok = Writer(store, options, result.encoding, out).run();
    return result;
}

} // namespace

bool isStorableCellText(std::string_view text)
{
    return !hasLineFeed(text);
}

bool isStorableCaption(std::string_view text)
{
    return !hasLineFeed(text) && text.find("||") == std::string_view::npos && (text.empty() || text.back() != '|');
}

std::optional<std::string> findUnstorableText(const CellStore& store, const std::string& password)
{
    if (hasLineFeed(password))
        return std::string("The database password holds a line break, which a database file cannot store.");
    for (int c = 1; c <= store.columnCount(); ++c) {
        const std::string caption = store.header(c);
        if (hasLineFeed(caption))
            return "The caption of column " + std::to_string(c) +
                   " holds a line break, which a database file cannot store.";
        if (!isStorableCaption(caption))
            return "The caption of column " + std::to_string(c) +
                   " holds \"||\" or ends with \"|\", which a database file cannot store.";
    }
    for (int r = 1; r <= store.listCount(); ++r) {
        int column = 0;
        store.forEachCell(r, [&](int c, const CellView& cell) {
            column = hasLineFeed(cell.Text) ? c : 0;
            return column == 0;
        });
        if (column != 0)
            return "Record " + std::to_string(r) + ", column " + std::to_string(column) +
                   " holds a line break, which a database file cannot store.";
    }
    return std::nullopt;
}

namespace {

// A scrambled file is recognised by its scrambled "#@#", so it always has the password lines.
WriteOptions normalised(WriteOptions options)
{
    options.passwordFormat = options.passwordFormat || options.scrambled;
    return options;
}

} // namespace

WriteResult writeDatabase(const std::filesystem::path& file, const CellStore& store, const WriteOptions& given)
{
    const WriteOptions options = normalised(given);
    WriteResult result;
    if (const auto problem = unstorableTextOf(store, options)) {
        result.error = *problem;
        return result;
    }
    AtomicFile target(file);
    if (!target.open()) {
        result.error = target.error();
        return result;
    }
    result = encode(store, options, [&](const char* data, std::size_t n) { return target.write(data, n); });
    if (result.ok && !target.commit())
        result.ok = false;
    if (!result.ok && result.error.empty())
        result.error = target.error();
    return result;
}

WriteResult encodeDatabase(const CellStore& store, const WriteOptions& given, std::string& bytes)
{
    const WriteOptions options = normalised(given);
    bytes.clear();
    if (const auto problem = unstorableTextOf(store, options)) {
        WriteResult result;
        result.error = *problem;
        return result;
    }
    return encode(store, options, [&](const char* data, std::size_t n) {
        bytes.append(data, n);
        return true;
    });
}

} // namespace dbfile
