#include "dbfile/textcodec.h"
#include "excel/sheetreader.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>

namespace excel {

namespace {

constexpr std::size_t kMaxTextFile = std::size_t{1} << 30;

char delimiterOf(std::string_view bytes)
{
    const std::string_view firstLine = bytes.substr(0, bytes.find_first_of("\r\n"));
    if (firstLine.find('\t') != std::string_view::npos)
        return '\t';
    const auto count = [&](char c) { return std::count(firstLine.begin(), firstLine.end(), c); };
    return count(';') > count(',') ? ';' : ',';
}

} // namespace

ReadResult readDelimitedTextBytes(std::string_view bytes, const ReadLimits& limits, const CellSink& sink)
{
    ReadResult result;
    if (bytes.find('\0') != std::string_view::npos) {
        result.error = "It is not a text file: it holds binary data.";
        return result;
    }
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    const bool utf8 = dbfile::isValidUtf8(bytes);
    const char delimiter = delimiterOf(bytes);
    int row = 1, column = 1;
    std::string field;
    bool quoted = false;
    SheetCell cell;
    const auto endField = [&] {
        if (!field.empty() && row <= limits.maxRows && column <= limits.maxColumns) {
            cell.text = utf8 ? field : dbfile::fromWindows1252(field);
            sink(row, column, cell);
            ++result.cells;
            result.rows = std::max(result.rows, row);
            result.columns = std::max(result.columns, column);
        }
        field.clear();
    };
    for (std::size_t i = 0; i < bytes.size() && row <= limits.maxRows; ++i) {
        const char c = bytes[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
                    field.push_back('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field.push_back(c);
            }
        } else if (c == '"' && field.empty()) {
            quoted = true;
        } else if (c == delimiter) {
            endField();
            ++column;
        } else if (c == '\r' || c == '\n') {
            endField();
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            ++row;
            column = 1;
            if (limits.progress && (row & 1023) == 0)
                limits.progress(row);
        } else {
            field.push_back(c);
        }
    }
    if (row <= limits.maxRows)
        endField();
    result.ok = true;
    return result;
}

ReadResult readDelimitedText(const std::filesystem::path& file, const ReadLimits& limits, const CellSink& sink)
{
    std::ifstream in(file, std::ios::binary);
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (!in || ec) {
        ReadResult r;
        r.error = "The file could not be read.";
        return r;
    }
    if (size > kMaxTextFile) {
        ReadResult r;
        r.error = "The text file is larger than 1 GB.";
        return r;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return readDelimitedTextBytes(bytes, limits, sink);
}

ReadResult readSheetFile(const std::filesystem::path& file, const ReadLimits& limits, const CellSink& sink)
{
    char head[8] = {};
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        ReadResult r;
        r.error = "The file could not be opened.";
        return r;
    }
    in.read(head, sizeof head);
    const std::streamsize got = in.gcount();
    in.close();
    const std::string_view magic(head, static_cast<std::size_t>(got));
    if (magic == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
        ReadResult r;
        r.error = "It is an Excel 97-2003 workbook (.xls) or a workbook protected by a password, which cannot be "
                  "read. Open it in your spreadsheet program and save it as an Excel workbook (.xlsx) without a "
                  "password, then import that file.";
        return r;
    }
    if (magic.starts_with("PK"))
        return readWorkbook(file, limits, sink);
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".csv" || ext == ".txt" || ext == ".prn")
        return readDelimitedText(file, limits, sink);
    ReadResult r;
    r.error = got == 0 ? "The file is empty." : "It is not a workbook, or it is damaged.";
    return r;
}

} // namespace excel
