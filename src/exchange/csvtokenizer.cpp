#include "exchange/csvtokenizer.h"

#include "table/textcodec.h"

#include <cstring>
#include <optional>
#include <utility>

namespace csv {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The first line is looked for this far; a longer one tells the separator from its start.
constexpr std::size_t kHeadBytes = std::size_t{1} << 20;
// Bytes of a cut field gathered before their UTF-8 is checked and they are let go.
constexpr std::size_t kTailBytes = std::size_t{1} << 16;
constexpr const char* kBinary = "It is not a text file: it holds binary data.";

bool isLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

// Only characters outside quotes count: a quoted caption may hold any of them, and the
// writer's own files must read back with the ',' they were written with.
char delimiterOf(std::string_view firstLine)
{
    bool quoted = false;
    int semicolons = 0;
    int commas = 0;
    for (const char c : firstLine) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '\t')
            return '\t';
        else if (!quoted && c == ';')
            ++semicolons;
        else if (!quoted && c == ',')
            ++commas;
    }
    return semicolons > commas ? ';' : ',';
}

// Excel's "sep=;" line: the separator it names.
std::optional<char> namedSeparator(std::string_view line)
{
    if (line.size() != 5 || (line[0] | 0x20) != 's' || (line[1] | 0x20) != 'e' || (line[2] | 0x20) != 'p' ||
        line[3] != '=' || line[4] == '"')
        return std::nullopt;
    return line[4];
}

// The bytes up to the start of a last UTF-8 character that more bytes may still complete.
std::size_t completeLength(std::string_view bytes)
{
    std::size_t i = bytes.size();
    int continuations = 0;
    while (i > 0 && continuations < 3 && (static_cast<unsigned char>(bytes[i - 1]) & 0xC0) == 0x80) {
        --i;
        ++continuations;
    }
    if (i > 0 && static_cast<unsigned char>(bytes[i - 1]) >= 0xC0)
        return i - 1;
    return bytes.size();
}

// Each run of line breaks as one LF: a cell takes such a run as one space anyway.
void shortenLineBreaks(std::string& bytes)
{
    std::size_t out = 0;
    for (std::size_t in = 0; in < bytes.size(); ++in) {
        if (isLineBreak(bytes[in]) && out > 0 && bytes[out - 1] == '\n')
            continue;
        bytes[out++] = isLineBreak(bytes[in]) ? '\n' : bytes[in];
    }
    bytes.resize(out);
}

} // namespace

Tokenizer::Tokenizer(RowSink& rows, Delimiter delimiter) : rows_(rows), asked_(delimiter) {}

bool Tokenizer::feed(std::string_view bytes)
{
    if (stopped_)
        return false;
    if (std::memchr(bytes.data(), '\0', bytes.size()) != nullptr)
        return fail(kBinary);
    if (started_)
        return parse(bytes);
    head_.append(bytes);
    if (head_.find_first_of("\r\n") == std::string::npos && head_.size() < kHeadBytes)
        return true;
    return start();
}

void Tokenizer::finish()
{
    if (!started_ && !start())
        return;
    if (stopped_)
        return;
    if (state_ == State::Quoted)
        unclosedQuoteRow_ = quoteRow_;
    if (state_ != State::FieldStart || fields_ > 0) {
        if (endField())
            endRow();
    }
}

bool Tokenizer::start()
{
    std::string_view all(head_);
    if (all.starts_with(kByteOrderMark))
        all.remove_prefix(kByteOrderMark.size());
    const std::string_view firstLine = all.substr(0, all.find_first_of("\r\n"));
    if (const std::optional<char> named = namedSeparator(firstLine)) {
        delimiter_ = *named;
        all.remove_prefix(firstLine.size());
        if (!all.empty()) {
            afterCarriageReturn_ = all.front() == '\r';
            all.remove_prefix(1);
        }
    } else {
        delimiter_ = asked_ == Delimiter::Detect ? delimiterOf(firstLine) : static_cast<char>(asked_);
    }
    stops_[static_cast<unsigned char>(delimiter_)] = true;
    stops_['\r'] = true;
    stops_['\n'] = true;
    started_ = true;
    const bool more = parse(all);
    head_ = std::string(); // its memory too
    return more;
}

bool Tokenizer::parse(std::string_view bytes)
{
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end && !stopped_) {
        if (std::exchange(afterCarriageReturn_, false) && *p == '\n') {
            ++p;
            continue;
        }
        switch (state_) {
        case State::FieldStart:
            if (*p == '"') {
                state_ = State::Quoted;
                quoteRow_ = row_;
                ++p;
            } else if (*p == delimiter_ || isLineBreak(*p)) {
                if (*p == delimiter_ || fields_ > 0)
                    endField({});
                p = *p == delimiter_ ? p + 1 : lineEnd(p);
            } else {
                state_ = State::Unquoted;
            }
            break;
        case State::Unquoted:
            p = unquoted(p, end);
            break;
        case State::Quoted:
            p = quoted(p, end);
            break;
        case State::QuoteInQuoted:
            p = afterQuote(p, end);
            break;
        }
    }
    return !stopped_;
}

// Plain text up to the separator or the line end; a field within one block is handed over
// where it lies.
const char* Tokenizer::unquoted(const char* p, const char* end)
{
    const char* stop = p;
    while (stop < end && !stops_[static_cast<unsigned char>(*stop)])
        ++stop;
    if (stop == end) {
        keep(p, static_cast<std::size_t>(end - p));
        return end;
    }
    if (field_.empty())
        endField(std::string_view(p, static_cast<std::size_t>(stop - p)));
    else {
        keep(p, static_cast<std::size_t>(stop - p));
        endField();
    }
    state_ = State::FieldStart;
    return *stop == delimiter_ ? stop + 1 : lineEnd(stop);
}

const char* Tokenizer::quoted(const char* p, const char* end)
{
    const auto* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
    if (quote == nullptr) {
        keep(p, static_cast<std::size_t>(end - p));
        return end;
    }
    keep(p, static_cast<std::size_t>(quote - p));
    state_ = State::QuoteInQuoted;
    return quote + 1;
}

// A doubled quote is a quote; the separator or a line end ends the field; anything else goes
// on as plain text of the same field.
const char* Tokenizer::afterQuote(const char* p, const char* end)
{
    if (*p == '"') {
        keep(p, 1);
        state_ = State::Quoted;
        return p + 1;
    }
    if (*p == delimiter_ || isLineBreak(*p)) {
        endField();
        state_ = State::FieldStart;
        return *p == delimiter_ ? p + 1 : lineEnd(p);
    }
    state_ = State::Unquoted;
    return unquoted(p, end);
}

const char* Tokenizer::lineEnd(const char* p)
{
    endRow();
    afterCarriageReturn_ = *p == '\r';
    state_ = State::FieldStart;
    return p + 1;
}

void Tokenizer::keep(const char* p, std::size_t n)
{
    if (cut_) {
        if (keptUtf8_)
            tail_.append(p, n);
        if (tail_.size() > kTailBytes) {
            const std::size_t complete = completeLength(tail_);
            keptUtf8_ = keptUtf8_ && dbfile::isValidUtf8(std::string_view(tail_).substr(0, complete));
            tail_.erase(0, keptUtf8_ ? complete : tail_.size());
        }
        return;
    }
    const std::size_t room = KeptBytes - field_.size();
    field_.append(p, std::min(n, room));
    if (n > room) {
        overflow();
        keep(p + room, n - room);
    }
}

// The field has filled its room: its line breaks are shortened to make more, and when that
// frees too little the rest of the field is only checked for UTF-8.
void Tokenizer::overflow()
{
    shortenLineBreaks(field_);
    if (field_.size() < KeptBytes / 2)
        return;
    cut_ = true;
    const std::size_t complete = completeLength(field_);
    keptUtf8_ = dbfile::isValidUtf8(std::string_view(field_).substr(0, complete));
    tail_.assign(field_, complete);
}

bool Tokenizer::endField(std::string_view bytes)
{
    const bool utf8 = cut_ ? keptUtf8_ && dbfile::isValidUtf8(tail_) : dbfile::isValidUtf8(bytes);
    stopped_ = !rows_.field(row_, ++fields_, FieldBytes{bytes, utf8, cut_});
    field_.clear();
    tail_.clear();
    cut_ = false;
    keptUtf8_ = true;
    return !stopped_;
}

bool Tokenizer::endRow()
{
    if (stopped_)
        return false;
    stopped_ = !rows_.rowEnd(row_++, std::exchange(fields_, 0));
    return !stopped_;
}

bool Tokenizer::fail(std::string why)
{
    error_ = std::move(why);
    stopped_ = true;
    return false;
}

} // namespace csv
