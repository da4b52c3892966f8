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
// The lines are written straight into the block (room(), then added()), without a call
// for each of the short pieces a line is made of.
class Output {
  public:
    using Sink = std::function<bool(const char*, std::size_t)>;

    Output(const WriteOptions& options, Sink sink)
        : sink_(std::move(sink)), buffer_(kBlockBytes, '\0'), pending_(kBlockBytes, '\0')
    {
        if (options.scrambled)
            scrambler_.emplace(options.key);
        if (options.sealKey)
            sealer_.emplace(options.sealKey, sink_, options.sealChunkSize);
    }
    ~Output() { waitForWriter(); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Room for `size` more bytes; added(n) then takes the first n of them.
    char* room(std::size_t size)
    {
        if (used_ + size > buffer_.size())
            buffer_.resize(used_ + size);
        return buffer_.data() + used_;
    }
    void added(std::size_t size) { used_ += size; }
    void append(std::string_view bytes)
    {
        std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
        added(bytes.size());
    }

    bool flushIfFull() { return used_ < kFlushAt || handOver(); }

    bool finish() { return waitForWriter() && write(buffer_, used_, true); }

  private:
    static constexpr std::size_t kBlockBytes = kFlushAt + (64 << 10);

    bool handOver()
    {
        if (!waitForWriter())
            return false;
        std::swap(buffer_, pending_);
        pendingUsed_ = used_ - 1;
        buffer_[0] = pending_[pendingUsed_];
        used_ = 1;
        writer_ = std::thread([this] { writerOk_ = write(pending_, pendingUsed_, false); });
        return true;
    }

    bool waitForWriter()
    {
        if (writer_.joinable())
            writer_.join();
        return writerOk_;
    }

    // Blocks are written one at a time, in order: by the writer thread, then the last by the caller.
    bool write(std::string& bytes, std::size_t n, bool last)
    {
        if (scrambler_)
            scrambler_->apply(bytes.data(), n, written_, last ? written_ + n : Scrambler::UnknownLength);
        if (n > 0 && !(sealer_ ? sealer_->write(bytes.data(), n) : sink_(bytes.data(), n)))
            return false;
        written_ += n;
        return !last || !sealer_ || sealer_->finish();
    }

    Sink sink_;
    std::optional<Scrambler> scrambler_;
    std::optional<Sealer> sealer_; // seals on the writer thread, a block at a time
    std::string buffer_;           // sized once; used_ bytes of it are the file's
    std::size_t used_ = 0;
    std::string pending_;
    std::size_t pendingUsed_ = 0;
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

// How a pass over the table ended.
enum class Pass {
    Written,
    Failed,     // the bytes could not be handed on
    NeedsUtf8,  // written as Windows-1252, which the texts ruled out
    Unstorable, // a cell's text holds a line feed
};

// Writes the table in one encoding. Windows-1252 is written while the texts show whether
// the file may be Windows-1252 (see EncodingChooser), so that the usual table is looked at
// once, as it is written; the rare table that may not is written again as UTF-8.
class Writer {
  public:
    Writer(const CellStore& store, const WriteOptions& options, Encoding encoding, Output& out)
        : store_(store), options_(options), encoding_(encoding), out_(out)
    {
    }

    Pass run();

  private:
    bool choosing() const { return encoding_ == Encoding::Windows1252; }
    void appendText(std::string& b, std::string_view utf8) const
    {
        if (encoding_ == Encoding::Windows1252 && !isAscii(utf8))
            appendWindows1252(b, utf8);
        else
            b.append(utf8);
    }
    char* writeCellText(std::string_view utf8, char* at);
    void writePrelude();
    bool writeRecord(int record);

    const CellStore& store_;
    const WriteOptions& options_;
    Encoding encoding_;
    Output& out_;
    EncodingChooser chooser_;
    bool unstorable_ = false;
};

// Writes the text at `at`, which has room for it; nullptr when the pass cannot go on: a
// line feed, or a character without a Windows-1252 byte.
char* Writer::writeCellText(std::string_view utf8, char* at)
{
    if (hasLineFeed(utf8)) {
        unstorable_ = true;
        return nullptr;
    }
    if (encoding_ == Encoding::Utf8 || isAscii(utf8)) {
        std::memcpy(at, utf8.data(), utf8.size());
        return at + utf8.size();
    }
    char* const end = fittingWindows1252(utf8, at);
    if (end != nullptr)
        chooser_.addWindows1252(std::string_view(at, static_cast<std::size_t>(end - at)));
    return end;
}

void Writer::writePrelude()
{
    std::string b;
    if (options_.passwordFormat) {
        chooser_.addLineReadAlone(options_.password);
        b += PasswordMarker;
        b += "\r\n";
        appendText(b, options_.password);
        b += "\r\n";
    }
    b += "\\\\";
    appendNumber(b, store_.columnCount());
    b += "|#";
    for (int c = 1; c <= store_.columnCount(); ++c) {
        const std::string caption = store_.header(c);
        chooser_.add(caption);
        b += "||";
        appendText(b, caption);
        b += '|';
        appendNumber(b, store_.width(c));
    }
    b += "\r\n\\\\";
    appendNumber(b, store_.listCount());
    b += "\r\n";
    out_.append(b);
}

// False when the pass cannot go on.
bool Writer::writeRecord(int record)
{
    // What follows the column is the same for every cell of the record: "#<record>\r\n".
    char recordEnd[16] = {'#'};
    char* const recordEndStop = std::to_chars(recordEnd + 1, recordEnd + sizeof recordEnd - 2, record).ptr;
    recordEndStop[0] = '\r';
    recordEndStop[1] = '\n';
    const auto recordEndSize = static_cast<std::size_t>(recordEndStop + 2 - recordEnd);
    // The numbers after a text take at most this many bytes.
    constexpr std::size_t kLineEndBytes = 64;
    const bool whole = store_.forEachCell(record, [&](int column, const CellView& cell) {
        if (cell.Text.empty())
            return true;
        char* const start = out_.room(cell.Text.size() + kLineEndBytes);
        char* at = writeCellText(cell.Text, start);
        if (at == nullptr)
            return false;
        *at++ = '#';
        at = std::to_chars(at, at + 16, static_cast<std::int32_t>(cell.Color)).ptr;
        *at++ = '#';
        *at++ = cell.Bold ? '1' : '0';
        *at++ = cell.Underlined ? '1' : '0';
        *at++ = cell.Itallic ? '1' : '0';
        *at++ = '#';
        at = std::to_chars(at, at + 8, column).ptr;
        std::memcpy(at, recordEnd, recordEndSize);
        out_.added(static_cast<std::size_t>(at - start) + recordEndSize);
        return true;
    });
    return whole && out_.flushIfFull();
}

Pass Writer::run()
{
    writePrelude();
    const int records = store_.listCount();
    auto lastProgress = Clock::now();
    for (int r = 1; r <= records; ++r) {
        if (choosing() && !chooser_.mayBeWindows1252())
            return Pass::NeedsUtf8;
        if (!writeRecord(r))
            return unstorable_ ? Pass::Unstorable : choosing() ? Pass::NeedsUtf8 : Pass::Failed;
        if (options_.progress && (r & 1023) == 0 && Clock::now() - lastProgress >= std::chrono::milliseconds(50)) {
            lastProgress = Clock::now();
            options_.progress(static_cast<std::uint64_t>(r), static_cast<std::uint64_t>(records));
        }
    }
    if (choosing() && chooser_.result() != Encoding::Windows1252)
        return Pass::NeedsUtf8;
    if (!out_.finish())
        return Pass::Failed;
    if (options_.progress)
        options_.progress(static_cast<std::uint64_t>(records), static_cast<std::uint64_t>(records));
    return Pass::Written;
}

// The password and the captions, which are looked at before anything is written (the cell
// texts are looked at as they are written).
std::optional<std::string> unstorablePrelude(const CellStore& store, const std::string& password)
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
    return std::nullopt;
}

std::string passwordOf(const WriteOptions& options)
{
    return options.passwordFormat ? options.password : std::string();
}

// A restarted pass does not send the progress back: it is told again only past where it was.
WriteOptions forwardProgressOnly(const WriteOptions& options, std::uint64_t& furthest)
{
    WriteOptions o = options;
    if (options.progress) {
        o.progress = [&furthest, progress = options.progress](std::uint64_t done, std::uint64_t total) {
            if (done < furthest)
                return;
            furthest = done;
            progress(done, total);
        };
    }
    return o;
}

// Writes the table into the sink begin() gives, once as Windows-1252 and, when the texts
// rule that out, again as UTF-8 into a sink begun afresh. The caller has checked the
// password and the captions.
template <typename Begin> WriteResult encode(const CellStore& store, const WriteOptions& given, Begin&& begin)
{
    std::uint64_t furthest = 0;
    const WriteOptions options = forwardProgressOnly(given, furthest);
    WriteResult result;
    for (const Encoding encoding : {Encoding::Windows1252, Encoding::Utf8}) {
        std::optional<Output::Sink> sink = begin();
        if (!sink)
            return result;
        Output out(options, *sink);
        const Pass pass = Writer(store, options, encoding, out).run();
        if (pass == Pass::NeedsUtf8)
            continue;
        if (pass == Pass::Unstorable)
            result.error = findUnstorableText(store, passwordOf(options)).value_or(std::string());
        result.encoding = encoding;
        result.ok = pass == Pass::Written;
        return result;
    }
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
    if (auto problem = unstorablePrelude(store, password))
        return problem;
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
    // An encrypted file holds the plain text of one without a password: the key protects it.
    if (options.sealKey) {
        options.scrambled = false;
        options.passwordFormat = false;
    }
    options.passwordFormat = options.passwordFormat || options.scrambled;
    return options;
}

} // namespace

WriteResult writeDatabase(const std::filesystem::path& file, const CellStore& store, const WriteOptions& given)
{
    const WriteOptions options = normalised(given);
    WriteResult result;
    if (auto problem = unstorablePrelude(store, passwordOf(options))) {
        result.error = std::move(*problem);
        return result;
    }
    std::optional<AtomicFile> target;
    std::string openError;
    result = encode(store, options, [&]() -> std::optional<Output::Sink> {
        target.reset(); // a file begun before is dropped
        target.emplace(file);
        if (!target->open()) {
            // A text the file cannot hold is the first thing to tell, as it is before any file is made.
            openError = findUnstorableText(store, passwordOf(options)).value_or(target->error());
            return std::nullopt;
        }
        return [&](const char* data, std::size_t n) { return target->write(data, n); };
    });
    if (result.ok && !target->commit())
        result.ok = false;
    if (!result.ok && result.error.empty())
        result.error = openError.empty() ? target->error() : openError;
    return result;
}

WriteResult encodeDatabase(const CellStore& store, const WriteOptions& given, std::string& bytes)
{
    const WriteOptions options = normalised(given);
    bytes.clear();
    if (auto problem = unstorablePrelude(store, passwordOf(options))) {
        WriteResult result;
        result.error = std::move(*problem);
        return result;
    }
    return encode(store, options, [&]() -> std::optional<Output::Sink> {
        bytes.clear();
        return [&](const char* data, std::size_t n) {
            bytes.append(data, n);
            return true;
        };
    });
}

} // namespace dbfile
