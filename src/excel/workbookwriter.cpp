#include "excel/workbookwriter.h"

#include "excel/cellformats.h"
#include "excel/numberformatcode.h"
#include "excel/xlsxtext.h"
#include "excel/ziparchive.h"
#include "platform/atomicfile.h"
#include "table/cellstore.h"
#include "table/computablenumber.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace excel {

namespace {

std::string errnoText(int e)
{
    return std::strerror(e);
}

// libxlsxwriter prints its own account of a failure, temporary names and all; the caller
// says what went wrong in one line instead.
class QuietStandardError {
  public:
    QuietStandardError() : saved_(::dup(STDERR_FILENO))
    {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) {
            std::fflush(stderr);
            ::dup2(null, STDERR_FILENO);
        }
        if (null >= 0)
            ::close(null);
    }
    ~QuietStandardError()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

  private:
    int saved_;
};

// libxlsxwriter does not check the writes of its scratch files: a full disk or a file-size
// limit there leaves rows out of a workbook it calls complete. Counting the cells of the sheet
// as it inflates tells, without parsing it.
bool holdsEveryCell(const fs::path& book, long long cells, const std::function<void()>& waiting)
{
    const std::unique_ptr<ZipArchive> zip = ZipArchive::openFile(book);
    if (!zip)
        return false;
    static constexpr std::string_view kCellStart = "<c ";
    long long seen = 0;
    std::string carry; // the end of the last chunk, for a "<c " split between two
    const bool read = zip->read("xl/worksheets/sheet1.xml", [&](const char* bytes, std::size_t n) {
        carry.append(bytes, std::min(n, kCellStart.size() - 1));
        for (std::size_t at = carry.find(kCellStart); at != std::string::npos; at = carry.find(kCellStart, at + 1))
            ++seen;
        const std::string_view chunk(bytes, n);
        for (std::size_t at = chunk.find(kCellStart); at != std::string_view::npos; at = chunk.find(kCellStart, at + 1))
            ++seen;
        carry.assign(chunk.substr(n - std::min(n, kCellStart.size() - 1)));
        if (waiting)
            waiting();
        return true;
    });
    return read && seen == cells;
}

// The library escapes the characters XML cannot hold; a literal "_xHHHH_" is ours to escape,
// or every reader would show the character it names. `scratch` holds an escaped text.
const char* textAsWritten(const std::string& text, std::string& scratch)
{
    if (!needsEscapes(text))
        return text.c_str();
    scratch = escapeLiteralEscapes(text);
    return scratch.c_str();
}

// Number formats go with the shape of a typed number: general, or grouped and decimals.
constexpr int kMostDecimals = 30; // what a number format can show

// A computable text's number and the style and code that show it as typed; nothing for a text.
std::optional<double> numberOf(const std::string& text, CellLook& look)
{
    const std::optional<ComputableNumber> number = computableNumber(text);
    if (!number || number->decimals > kMostDecimals || computableText(*number) != text)
        return std::nullopt;
    look.numberCode = numberFormatCodeFor(*number);
    look.numberStyle = look.numberCode.empty() ? 0 : 1 + (number->grouped ? kMostDecimals + 1 : 0) + number->decimals;
    return number->value;
}

// The longest text a spreadsheet cell holds, in characters.
constexpr std::size_t kMostCellCharacters = 32767;

// Cuts the text after `kMostCellCharacters` characters; true when it was longer.
bool cutToSpreadsheetCell(std::string_view text, std::string& cut)
{
    if (text.size() <= kMostCellCharacters)
        return false;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0U) == 0x80U)
            continue;
        if (++characters > kMostCellCharacters) {
            cut.assign(text.substr(0, i));
            return true;
        }
    }
    return false;
}

std::string thousands(long long n)
{
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

// What the export could not write as it was; empty when it wrote everything.
std::string writeWarning(long long substituted, int cut, int cutRecord, int cutColumn)
{
    std::string text;
    if (substituted > 0)
        text += thousands(substituted) + (substituted == 1 ? " cell took" : " cells took") +
                " the nearest colour of another cell: a workbook holds at most " + thousands(MostCellFormats) +
                " different cell formats.";
    if (cut > 0)
        text += std::string(text.empty() ? "" : " ") + thousands(cut) + (cut == 1 ? " text was" : " texts were") +
                " longer than a spreadsheet cell holds (32,767 characters) and cut, the first in record " +
                std::to_string(cutRecord) + ", column " + std::to_string(cutColumn) + ".";
    return text.empty() ? text : "Not everything could be exported as it was: " + text;
}

// The library packs the workbook in one call that takes a good part of the export; it runs
// beside, and the caller is told now and then that the export is still at work.
lxw_error closeBook(lxw_workbook* book, int& closeErrno, const std::function<void()>& waiting)
{
    const auto close = [book, &closeErrno] {
        errno = 0;
        const lxw_error closed = workbook_close(book);
        closeErrno = errno;
        return closed;
    };
    if (!waiting)
        return close();
    std::future<lxw_error> closing = std::async(std::launch::async, close);
    while (closing.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        waiting();
    return closing.get();
}

std::string scratchFolderOf(const WriteOptions& options)
{
    std::error_code ec;
    return options.scratchFolder.empty() ? fs::temp_directory_path(ec).string() : options.scratchFolder.string();
}

} // namespace

namespace {

// The pixels a spreadsheet gives a column `characters` wide (7 per character, 5 of padding).
long spreadsheetPixels(double characters)
{
    return characters < 1 ? std::lround(characters * 12) : std::lround(std::floor(characters * 7 + 0.5)) + 5;
}

} // namespace

int columnPixelsFromFileWidth(double fileWidth)
{
    const long shownPixels = std::lround(fileWidth * 7);
    const double characters = shownPixels >= 12 ? (shownPixels - 5) / 7.0 : shownPixels / 12.0;
    const int guess = static_cast<int>(std::lround(characters * 7.3));
    for (const int pixels : {guess, guess - 1, guess + 1}) {
        if (pixels > 0 && spreadsheetPixels(columnWidthFromPixels(pixels)) == shownPixels)
            return pixels;
    }
    return std::max(1, guess);
}

fs::path freshWorkbookPath(const fs::path& folder, const std::string& base)
{
    std::error_code ec;
    fs::path candidate = folder / (base + ".xlsx");
    for (int n = 2; fs::exists(candidate, ec) || fs::is_symlink(candidate, ec); ++n)
        candidate = folder / (base + " (" + std::to_string(n) + ").xlsx");
    return candidate;
}

WriteResult writeWorkbook(const CellStore& store, const fs::path& file, const WriteOptions& options)
{
    WriteResult result;
    std::error_code ec;
    if (!options.replaceExisting && fs::exists(file, ec)) {
        result.error = file.filename().string() + " already exists";
        return result;
    }
    // The workbook is written beside its target and moved into place when complete, as
    // every file of the program is: a new one gets the permissions of any new file.
    AtomicFile target(file);
    if (!target.open()) {
        result.error = target.error();
        return result;
    }
    const fs::path temp = target.temporaryPath();

    const std::string scratch = options.scratchFolder.string();
    lxw_workbook_options bookOptions{};
    bookOptions.constant_memory = LXW_TRUE;
    bookOptions.tmpdir = scratch.empty() ? nullptr : const_cast<char*>(scratch.c_str());
    lxw_workbook* book = workbook_new_opt(temp.c_str(), &bookOptions);
    if (!book) {
        result.error = "the workbook could not be started";
        return result;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    if (!sheet) {
        workbook_close(book);
        result.error = "the workbook's scratch file could not be made (" + errnoText(errno) + ")";
        return result;
    }
    const QuietStandardError quiet;
    CellFormats formats(book);
    const int columns = std::min(options.columns, store.columnCount());
    const int rows = std::min(options.rows, store.listCount());
    for (int k = 1; k <= columns; ++k) {
        const auto col = static_cast<lxw_col_t>(k - 1);
        worksheet_set_column(sheet, col, col, columnWidthFromPixels(store.width(k)), nullptr);
    }
    lxw_error failure = LXW_NO_ERROR;
    long long cells = 0;
    int cut = 0, cutRecord = 0, cutColumn = 0;
    std::string escaped, shortened;
    for (int r = 1; r <= rows && failure == LXW_NO_ERROR; ++r) {
        for (int k = 1; k <= columns; ++k) {
            const Cell& c = store.cell(r, k);
            if (c.Text.empty())
                continue;
            CellLook look;
            look.bold = c.Bold;
            look.italic = c.Itallic;
            look.underlined = c.Underlined;
            look.rgb = (c.Color & 0x80000000U) ? options.systemColour(c.Color) : toRgb(c.Color);
            const auto row = static_cast<lxw_row_t>(r - 1);
            const auto col = static_cast<lxw_col_t>(k - 1);
            // A text a person computes with goes in as a number shown as it was typed, so that it sums.
            if (const std::optional<double> number = numberOf(c.Text, look)) {
                failure = worksheet_write_number(sheet, row, col, *number, formats.forCell(look));
            } else {
                const bool tooLong = cutToSpreadsheetCell(c.Text, shortened);
                if (tooLong && cut++ == 0) {
                    cutRecord = r;
                    cutColumn = k;
                }
                failure = worksheet_write_string(sheet, row, col, textAsWritten(tooLong ? shortened : c.Text, escaped),
                                                 formats.forCell(look));
            }
            ++cells;
            if (failure != LXW_NO_ERROR)
                break;
        }
        if (options.progress)
            options.progress(r);
    }
    int closeErrno = 0;
    const lxw_error closed = closeBook(book, closeErrno, options.waiting);
    if (failure == LXW_NO_ERROR)
        failure = closed;
    if (failure != LXW_NO_ERROR) {
        // The system's reason ("No space left on device") says more than the library's.
        result.error = closeErrno != 0 ? errnoText(closeErrno) : std::string(lxw_strerror(failure));
        return result;
    }
    if (!holdsEveryCell(temp, cells, options.waiting)) {
        result.error =
            "its scratch files in " + scratchFolderOf(options) + " could not be written in full (the disk may be full)";
        return result;
    }
    if (!(options.replaceExisting ? target.commit() : target.commitAsNew())) {
        result.error = target.errorNumber() == EEXIST ? file.filename().string() + " already exists" : target.error();
        return result;
    }
    result.ok = true;
    result.warning = writeWarning(formats.substituted(), cut, cutRecord, cutColumn);
    return result;
}

} // namespace excel
