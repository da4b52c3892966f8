#include "excel/workbookwriter.h"

#include "excel/numberdisplay.h"
#include "excel/sheetreader.h"
#include "excel/xlsxtext.h"
#include "platform/atomicfile.h"
#include "table/cellstore.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace fs = std::filesystem;

namespace excel {

namespace {

// One cell format per distinct font (flags and colour), made on first use.
class FontFormats {
  public:
    explicit FontFormats(lxw_workbook* book) : book_(book) {}

    lxw_format* forCell(const Cell& c, Rgb rgb)
    {
        const std::uint32_t key =
            rgb | (c.Bold ? 1U << 24 : 0) | (c.Itallic ? 1U << 25 : 0) | (c.Underlined ? 1U << 26 : 0);
        auto [it, added] = formats_.try_emplace(key, nullptr);
        if (added) {
            lxw_format* f = workbook_add_format(book_);
            if (c.Bold)
                format_set_bold(f);
            if (c.Itallic)
                format_set_italic(f);
            if (c.Underlined)
                format_set_underline(f, LXW_UNDERLINE_SINGLE);
            // 0 would mean "automatic"; black is written as black.
            format_set_font_color(f, rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : rgb);
            it->second = f;
        }
        return it->second;
    }

  private:
    lxw_workbook* book_;
    std::unordered_map<std::uint32_t, lxw_format*> formats_;
};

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
// limit there leaves rows out of a workbook it calls complete. Reading it back tells.
bool holdsEveryCell(const fs::path& book, int rows, int columns, long long cells)
{
    ReadLimits limits;
    limits.maxRows = rows;
    limits.maxColumns = columns;
    limits.maxTextBytes = SIZE_MAX; // our own workbook: every text is counted, however many
    const ReadResult back = readWorkbook(book, limits, [](int, int, const SheetCell&) {});
    return back.ok && back.cells == cells;
}

// The library escapes the characters XML cannot hold; a literal "_xHHHH_" is ours to escape,
// or every reader would show the character it names. `scratch` holds an escaped text.
const char* textAsWritten(const std::string& text, std::string& scratch)
{
    if (text.find("_x") == std::string::npos)
        return text.c_str();
    scratch = escapeLiteralEscapes(text);
    return scratch.c_str();
}

std::string scratchFolderOf(const WriteOptions& options)
{
    std::error_code ec;
    return options.scratchFolder.empty() ? fs::temp_directory_path(ec).string() : options.scratchFolder.string();
}

} // namespace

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
    FontFormats formats(book);
    const int columns = std::min(options.columns, store.columnCount());
    const int rows = std::min(options.rows, store.listCount());
    for (int k = 1; k <= columns; ++k) {
        const auto col = static_cast<lxw_col_t>(k - 1);
        worksheet_set_column(sheet, col, col, columnWidthFromPixels(store.width(k)), nullptr);
    }
    lxw_error failure = LXW_NO_ERROR;
    long long cells = 0;
    std::string escaped;
    for (int r = 1; r <= rows && failure == LXW_NO_ERROR; ++r) {
        for (int k = 1; k <= columns; ++k) {
            const Cell& c = store.cell(r, k);
            if (c.Text.empty())
                continue;
            const Rgb rgb = (c.Color & 0x80000000U) ? options.systemColour(c.Color) : toRgb(c.Color);
            const auto row = static_cast<lxw_row_t>(r - 1);
            const auto col = static_cast<lxw_col_t>(k - 1);
            // A text a spreadsheet shows unchanged as a number goes in as one, so that it sums.
            if (const std::optional<double> number = plainNumber(c.Text))
                failure = worksheet_write_number(sheet, row, col, *number, formats.forCell(c, rgb));
            else
                failure =
                    worksheet_write_string(sheet, row, col, textAsWritten(c.Text, escaped), formats.forCell(c, rgb));
            ++cells;
            if (failure != LXW_NO_ERROR)
                break;
        }
        if (options.progress)
            options.progress(r);
    }
    errno = 0;
    const lxw_error closed = workbook_close(book);
    const int closeErrno = errno;
    if (failure == LXW_NO_ERROR)
        failure = closed;
    if (failure != LXW_NO_ERROR) {
        // The system's reason ("No space left on device") says more than the library's.
        result.error = closeErrno != 0 ? errnoText(closeErrno) : std::string(lxw_strerror(failure));
        return result;
    }
    if (!holdsEveryCell(temp, rows, columns, cells)) {
        result.error =
            "its scratch files in " + scratchFolderOf(options) + " could not be written in full (the disk may be full)";
        return result;
    }
    if (!(options.replaceExisting ? target.commit() : target.commitAsNew())) {
        result.error = target.errorNumber() == EEXIST ? file.filename().string() + " already exists" : target.error();
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace excel
