#include "dbfile/dbwriter.h"

#include "dbfile/orderedwork.h"
#include "dbfile/scrambler.h"
#include "platform/atomicfile.h"
#include "table/cellstore.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace dbfile {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kBatchBytes = 2 << 20;
constexpr std::size_t kMostBatchRecords = 4096;
constexpr int kMostThreads = 4;

// Lines end at LF (a CR before it is part of the line end), so a CR anywhere else in a
// text reads back as it was; only an LF cuts a line.
bool hasLineFeed(std::string_view text)
{
    return text.find('\n') != std::string_view::npos;
}

// How a pass over the table ended.
enum class Pass {
    Written,
    Failed,     // the bytes could not be handed on
    NeedsUtf8,  // written as Windows-1252, which the texts ruled out
    Unstorable, // a cell's text holds a line feed
};

// The text of the records first .. first + count - 1, and what their texts tell of the
// encoding. Byte 0 is kept free for the byte the stream held back before them, so that
// the two go out together without a copy.
struct Batch {
    int first = 0;
    int count = 0;
    std::string bytes = std::string(64 << 10, '\0');
    std::size_t used = 1;
    EncodingChooser chooser;
    Pass pass = Pass::Written;

    void reset(int firstRecord, int records)
    {
        first = firstRecord;
        count = records;
        used = 1;
        chooser = EncodingChooser();
        pass = Pass::Written;
    }
    // Room for `size` more bytes; added(n) then takes the first n of them.
    char* room(std::size_t size)
    {
        if (used + size > bytes.size())
            bytes.resize(std::max(used + size, 2 * bytes.size()));
        return bytes.data() + used;
    }
    void added(std::size_t size) { used += size; }
    void append(std::string_view text)
    {
        std::memcpy(room(text.size()), text.data(), text.size());
        added(text.size());
    }
};

// Hands the file's bytes on in order, scrambled or sealed. The last byte is always held
// back, because only at the end is it known which key byte it takes.
class Stream {
  public:
    using Sink = std::function<bool(const char*, std::size_t)>;

    Stream(const WriteOptions& options, Sink sink) : sink_(std::move(sink))
    {
        if (options.scrambled)
            scrambler_.emplace(options.key);
        if (options.sealKey)
            sealer_.emplace(options.sealKey, sink_, options.sealChunkSize);
    }

    // The batch's bytes are scrambled or sealed where they lie.
    bool write(Batch& batch)
    {
        char* data = batch.bytes.data() + 1;
        std::size_t n = batch.used - 1;
        if (n == 0)
            return true;
        if (holding_) {
            *--data = held_;
            ++n;
        }
        held_ = data[n - 1];
        holding_ = true;
        return put(data, n - 1, false);
    }

    bool finish() { return put(&held_, holding_ ? 1 : 0, true); }

  private:
    bool put(char* data, std::size_t n, bool last)
    {
        if (scrambler_)
            scrambler_->apply(data, n, written_, last ? written_ + n : Scrambler::UnknownLength);
        if (n > 0 && !(sealer_ ? sealer_->write(data, n) : sink_(data, n)))
            return false;
        written_ += n;
        return !last || !sealer_ || sealer_->finish();
    }

    Sink sink_;
    std::optional<Scrambler> scrambler_;
    std::optional<Sealer> sealer_;
    std::uint64_t written_ = 0;
    char held_ = 0;
    bool holding_ = false;
};

void appendNumber(std::string& out, long long value)
{
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end);
}

// Whether any byte of `eight` is a line feed (exact, though not where).
constexpr bool hasLineFeedByte(std::uint64_t eight)
{
    constexpr std::uint64_t ones = 0x0101010101010101U;
    const std::uint64_t x = eight ^ (ones * '\n');
    return ((x - ones) & ~x & (ones * 0x80)) != 0;
}

// A cell text copied to `at` (which has room for 8 bytes more) in a few whole-word moves,
// looking at once for a line feed and for bytes past ASCII.
struct CopiedText {
    bool lineFeed = false;
    bool ascii = true;
};
[[gnu::always_inline]] inline CopiedText copyText(std::string_view text, char* at)
{
    const char* const p = text.data();
    const std::size_t n = text.size();
    if (n < 8) {
        // Two overlapping four-byte moves, or the bytes one by one below four; the bytes
        // gathered past the text are zero, which is no line feed and ASCII.
        std::uint64_t all = 0;
        if (n >= 4) {
            std::uint32_t front = 0;
            std::uint32_t back = 0;
            std::memcpy(&front, p, 4);
            std::memcpy(&back, p + n - 4, 4);
            std::memcpy(at, &front, 4);
            std::memcpy(at + n - 4, &back, 4);
            all = front | static_cast<std::uint64_t>(back) << 32;
        } else {
            for (std::size_t i = 0; i < n; ++i)
                all |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
            std::memcpy(at, &all, 4);
        }
        return {hasLineFeedByte(all), (all & 0x8080808080808080U) == 0};
    }
    std::uint64_t high = 0;
    bool lineFeed = false;
    std::uint64_t eight = 0;
    for (std::size_t i = 0; i + 8 < n; i += 8) {
        std::memcpy(&eight, p + i, 8);
        std::memcpy(at + i, &eight, 8);
        high |= eight;
        lineFeed = lineFeed || hasLineFeedByte(eight);
    }
    std::memcpy(&eight, p + n - 8, 8);
    std::memcpy(at + n - 8, &eight, 8);
    high |= eight;
    lineFeed = lineFeed || hasLineFeedByte(eight);
    return {lineFeed, (high & 0x8080808080808080U) == 0};
}

// Turns records into text in one encoding, into a batch at a time. Windows-1252 is written
// while the texts show whether the file may be Windows-1252 (see EncodingChooser), so that
// the usual table is looked at once, as it is written; the rare table that may not is
// written again as UTF-8. Reads the store only, so several may work at once.
class RecordText {
  public:
    RecordText(const CellStore& store, Encoding encoding) : store_(store), encoding_(encoding) {}

    // Stops at the first record that cannot be written, with batch.pass saying why.
    void write(Batch& batch) const
    {
        for (int r = batch.first; r < batch.first + batch.count; ++r) {
            if (!writeRecord(r, batch))
                return;
        }
    }

  private:
    char* writeCellText(std::string_view utf8, char* at, Batch& batch) const;
    bool writeRecord(int record, Batch& batch) const;

    const CellStore& store_;
    const Encoding encoding_;
};

// Writes the text at `at`, which has room for it and 8 bytes more; nullptr when the pass
// cannot go on: a line feed, or a character without a Windows-1252 byte.
char* RecordText::writeCellText(std::string_view utf8, char* at, Batch& batch) const
{
    const CopiedText copied = copyText(utf8, at);
    if (copied.lineFeed) {
        batch.pass = Pass::Unstorable;
        return nullptr;
    }
    if (encoding_ == Encoding::Utf8 || copied.ascii)
        return at + utf8.size();
    // The ASCII before the first byte past it is copied already and stays as it is.
    std::size_t first = 0;
    while (static_cast<unsigned char>(utf8[first]) < 0x80)
        ++first;
    char* const end = fittingWindows1252(utf8.substr(first), at + first);
    if (end == nullptr) {
        batch.pass = Pass::NeedsUtf8;
        return nullptr;
    }
    // Whether the bytes are UTF-8 depends on those from the first past ASCII on only.
    batch.chooser.addWindows1252(std::string_view(at + first, static_cast<std::size_t>(end - at - first)));
    return end;
}

// False when the pass cannot go on.
bool RecordText::writeRecord(int record, Batch& batch) const
{
    // What follows the column is the same for every cell of the record: "#<record>\r\n".
    char recordEnd[16] = {'#'};
    char* const recordEndStop = std::to_chars(recordEnd + 1, recordEnd + sizeof recordEnd - 2, record).ptr;
    recordEndStop[0] = '\r';
    recordEndStop[1] = '\n';
    const auto recordEndSize = static_cast<std::size_t>(recordEndStop + 2 - recordEnd);
    // The numbers after a text take at most this many bytes.
    constexpr std::size_t kLineEndBytes = 64;
    return store_.forEachCell(record, [&](int column, const CellView& cell) {
        if (cell.Text.empty())
            return true;
        char* const start = batch.room(cell.Text.size() + kLineEndBytes);
        char* at = writeCellText(cell.Text, start, batch);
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
        batch.added(static_cast<std::size_t>(at - start) + recordEndSize);
        return true;
    });
}

// About kBatchBytes of text, judged from records spread over the table, and never more
// than kMostBatchRecords records, so that a few large records the samples missed cannot
// make a batch hold much of the table.
int recordsPerBatch(const CellStore& store)
{
    const int records = store.listCount();
    const int samples = std::min(records, 256);
    std::size_t bytes = 0;
    for (int i = 0; i < samples; ++i) {
        const int record = 1 + static_cast<int>(static_cast<long long>(i) * records / samples);
        store.forEachCell(record, [&](int, const CellView& cell) {
            bytes += cell.Text.empty() ? 0 : cell.Text.size() + 16;
            return true;
        });
    }
    const std::size_t perRecord = std::max<std::size_t>(1, bytes / std::max(samples, 1));
    return static_cast<int>(std::clamp<std::size_t>(kBatchBytes / perRecord, 1, kMostBatchRecords));
}

// Turns the records into text in batches, on worker threads when the table is long, and
// hands the batches over in the table's order. A few batches are held at a time.
class Batches {
  public:
    Batches(const CellStore& store, Encoding encoding, const WriteSplit& split);

    // The next batch, valid until the next call; nullptr after the last. A worker's failure
    // (out of memory) is thrown here.
    Batch* next() { return work_.next(); }

  private:
    void fill(Batch& batch, std::size_t index) const;
    int threadsFor(const WriteSplit& split) const;

    const RecordText text_;
    const int records_;
    const int perBatch_;
    const std::size_t count_; // batches in all
    OrderedWork<Batch> work_; // last: its workers read the members above
};

Batches::Batches(const CellStore& store, Encoding encoding, const WriteSplit& split)
    : text_(store, encoding), records_(store.listCount()),
      perBatch_(split.records > 0 ? split.records : recordsPerBatch(store)),
      count_((static_cast<std::size_t>(records_) + static_cast<std::size_t>(perBatch_) - 1) /
             static_cast<std::size_t>(perBatch_)),
      work_([this](Batch& batch, std::size_t index) { fill(batch, index); }, threadsFor(split), count_)
{
}

int Batches::threadsFor(const WriteSplit& split) const
{
    if (split.threads >= 0)
        return split.threads;
    const int cores = static_cast<int>(std::min<unsigned>(std::thread::hardware_concurrency(), kMostThreads));
    return count_ > 1 && cores > 1 ? cores : 0;
}

void Batches::fill(Batch& batch, std::size_t index) const
{
    const auto first = static_cast<std::size_t>(perBatch_) * index + 1;
    batch.reset(static_cast<int>(first),
                static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(perBatch_),
                                                       static_cast<std::size_t>(records_) + 1 - first)));
    text_.write(batch);
}

// Writes the table in one encoding: the password lines and the header, then the records'
// batches in order.
class Writer {
  public:
    Writer(const CellStore& store, const WriteOptions& options, Encoding encoding, Stream& out)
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
    std::string prelude();
    void reportProgress(int written);

    const CellStore& store_;
    const WriteOptions& options_;
    Encoding encoding_;
    Stream& out_;
    EncodingChooser chooser_;
    Clock::time_point lastProgress_ = Clock::now();
};

std::string Writer::prelude()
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
    return b;
}

void Writer::reportProgress(int written)
{
    if (!options_.progress || Clock::now() - lastProgress_ < std::chrono::milliseconds(50))
        return;
    lastProgress_ = Clock::now();
    options_.progress(static_cast<std::uint64_t>(written), static_cast<std::uint64_t>(store_.listCount()));
}

Pass Writer::run()
{
    Batch head;
    head.append(prelude());
    if (choosing() && !chooser_.mayBeWindows1252())
        return Pass::NeedsUtf8;
    if (!out_.write(head))
        return Pass::Failed;
    Batches batches(store_, encoding_, options_.split);
    while (Batch* batch = batches.next()) {
        if (batch->pass != Pass::Written)
            return batch->pass;
        if (options_.cancel != nullptr && options_.cancel->load(std::memory_order_relaxed))
            return Pass::Failed;
        chooser_.add(batch->chooser);
        if (!out_.write(*batch))
            return Pass::Failed;
        reportProgress(batch->first + batch->count - 1);
    }
    if (choosing() && chooser_.result() != Encoding::Windows1252)
        return Pass::NeedsUtf8;
    if (!out_.finish())
        return Pass::Failed;
    if (options_.progress)
        options_.progress(static_cast<std::uint64_t>(store_.listCount()),
                          static_cast<std::uint64_t>(store_.listCount()));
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
        std::optional<Stream::Sink> sink = begin();
        if (!sink)
            return result;
        Stream out(options, *sink);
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
    result = encode(store, options, [&]() -> std::optional<Stream::Sink> {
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
    if (!result.ok && result.error.empty()) {
        result.error = openError.empty() ? target->error() : openError;
        result.errorNumber = openError.empty() ? target->errorNumber() : 0;
    }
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
    return encode(store, options, [&]() -> std::optional<Stream::Sink> {
        bytes.clear();
        return [&](const char* data, std::size_t n) {
            bytes.append(data, n);
            return true;
        };
    });
}

} // namespace dbfile
