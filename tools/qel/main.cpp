// qel: reads and writes QeL Desktop database files from the command line.
#include "custombuttons/buttonfile.h"
#include "custombuttons/functionengine.h"
#include "custombuttons/localenumbers.h"
#include "dbfile/dbreader.h"
#include "dbfile/dbwriter.h"
#include "formats/tableformats.h"
#include "platform/atomicfile.h"
#include "sealing.h"
#include "sortcommand.h"
#include "table/cellstore.h"
#include "tableoption.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kBadInput = 1;
constexpr int kPasswordRefused = 2;
constexpr int kReadWithWarning = 3;

const char* const kUsage =
    "usage: qel [--password-stdin] COMMAND ARGS\n"
    "       qel --help\n"
    "  info FILE            columns, record count, cells, format and password format of a .QEL file\n"
    "  dump FILE            JSON Lines: the table's shape, then one line per non-empty cell\n"
    "  copy IN OUT          writes IN to OUT as the program saves it in place\n"
    "  export IN OUT.csv    the table as CSV (UTF-8, captions as the header row)\n"
    "  export IN OUT.xlsx   the table as an Excel workbook, as the program's export writes it\n"
    "  export IN OUT.sqlite [--replace-table]\n"
    "                       the table as an SQLite database (also .db): a table named after OUT,\n"
    "                       its formats and column widths in the tables qel_formats and qel_columns;\n"
    "                       an existing database gets the table added, and one of that name is\n"
    "                       replaced only with --replace-table\n"
    "  import IN.csv OUT    a CSV file (comma, semicolon or tab; UTF-8 or Windows-1252), its first\n"
    "                       row the captions, as a new .QEL file without a password\n"
    "  import BOOK.xlsx OUT [--sheet NAME]\n"
    "                       the active sheet of a workbook (.xlsx, .xlsm), or the one named, as a\n"
    "                       new .QEL file\n"
    "  import DB.sqlite OUT [--table NAME]\n"
    "                       a table or view of an SQLite database (.sqlite, .db, or by its first\n"
    "                       bytes) as a new .QEL file: without --table, the table qel export wrote,\n"
    "                       else the only one\n"
    "  encrypt IN OUT       writes IN to OUT encrypted; standard input holds IN's password, if it\n"
    "                       has one, then the new password\n"
    "  decrypt IN OUT       writes IN to OUT in the classic format without a password; standard\n"
    "                       input holds IN's password, if it has one\n"
    "  run-button BUTTON.cusbtn IN OUT\n"
    "                       runs a custom button's functions on the table of IN and writes the\n"
    "                       result to OUT as copy does; each Message prints its title, a tab, its text\n"
    "  sort IN OUT --column N [--descending]\n"
    "                       the records of IN in order by column N (from 1), written to OUT as\n"
    "                       copy does: numbers by value, then texts in the locale's collation,\n"
    "                       empty cells last; equal cells keep their order\n"
    "  --password-stdin     reads the database password of a protected or encrypted file from\n"
    "                       standard input; for run-button the next line holds the button's\n"
    "                       run password\n"
    "info and dump also read custom button files (.cusbtn).\n"
    "exit status: 0 done; 1 bad input, a damaged or altered encrypted file, a failed write or a\n"
    "  usage error (this text on standard error); 2 password missing or wrong;\n"
    "  3 done with a warning: the file is damaged and what could be read was used, an\n"
    "    import cut texts or left cells out, or an export wrote cells otherwise than they were;\n"
    "    the warning is on standard error\n";

struct Failure {
    int code;
    std::string message;
};

struct Loaded {
    CellStore store;
    dbfile::ReadResult result;
    bool buttonFile = false;
};

std::optional<std::string> readPasswordLine()
{
    std::string line;
    if (!std::getline(std::cin, line))
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Loads a database file into the program's own cell store; throws Failure when it cannot.
// Button files are read as well when `buttons` allows it: by their extension, or when a
// file does not read as a database. `password` answers the database password when given.
std::unique_ptr<Loaded> load(const std::string& file, bool passwordOnStdin, bool buttons = false,
                             const std::optional<std::string>& password = std::nullopt)
{
    auto loaded = std::make_unique<Loaded>();
    bool asked = false;
    dbfile::ReadOptions options;
    options.acceptPassword = [&](const std::string& stored) {
        asked = true;
        const std::optional<std::string> given =
            password ? password : (passwordOnStdin ? readPasswordLine() : std::nullopt);
        return given && *given == stored;
    };
    qeltool::askSealedPassword(options, [&] {
        asked = true;
        return password ? password : (passwordOnStdin ? readPasswordLine() : std::nullopt);
    });
    const auto readAsButton = [&] {
        dbfile::ReadOptions button;
        button.key = dbfile::Key::Button;
        button.ignorePassword = true;
        loaded->buttonFile = true;
        loaded->result = dbfile::readDatabase(file, loaded->store, button);
    };
    std::string lower = file;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (buttons && endsWith(lower, ".cusbtn")) {
        readAsButton();
    } else {
        loaded->result = dbfile::readDatabase(file, loaded->store, options);
        // An encrypted file is never a button file: what it said stands.
        if (buttons && loaded->result.status == dbfile::ReadResult::Status::NotDatabase && !loaded->result.sealed)
            readAsButton();
    }
    const dbfile::ReadResult& r = loaded->result;
    if (const auto refusal = qeltool::sealedRefusal(r, file))
        throw Failure{refusal->code, refusal->message};
    if (r.status == dbfile::ReadResult::Status::PasswordRefused)
        throw Failure{kPasswordRefused, passwordOnStdin && asked
                                            ? "wrong database password for " + file
                                            : file + " is protected by a database password; give it with "
                                                     "--password-stdin"};
    if (!r.opened())
        throw Failure{kBadInput, r.error};
    // The program opens a damaged file with a warning; the tool works on the same table.
    if (r.damaged()) {
        const std::string report = r.damageReport(file);
        std::cerr << "qel: " << report.substr(0, report.find(" What could")) << "\n";
    }
    return loaded;
}

bool isProtected(const dbfile::ReadResult& r)
{
    return r.sealed || (r.passwordFormat && dbfile::needsPassword(r.password));
}

int info(const Loaded& t, const std::string& file)
{
    const CellStore& s = t.store;
    std::cout << "file: " << file << "\n";
    std::cout << "columns: " << s.columnCount() << "\n";
    for (int c = 1; c <= s.columnCount(); ++c)
        std::cout << "  " << c << "\t" << s.width(c) << "\t" << s.header(c) << "\n";
    std::cout << "records: " << s.listCount() << "\n";
    std::cout << "cells: " << t.result.cellsWithText << "\n";
    if (t.buttonFile)
        std::cout << "kind: custom button file\n";
    if (!t.buttonFile)
        std::cout << qeltool::formatLine(t.result) << "\n";
    std::cout << "password format: " << (t.result.passwordFormat ? "yes" : "no")
              << (isProtected(t.result) && !t.buttonFile ? (t.result.sealed ? " (encrypted with the database password)"
                                                                            : " (protected by a database password)")
                                                         : "")
              << "\n";
    return 0;
}

int dump(const Loaded& t)
{
    const CellStore& s = t.store;
    // Keys in the documented order: the shape line is read by people as well as by scripts.
    nlohmann::ordered_json columns = nlohmann::ordered_json::array();
    for (int c = 1; c <= s.columnCount(); ++c)
        columns.push_back({{"caption", s.header(c)}, {"width", s.width(c)}});
    const nlohmann::ordered_json head = {
        {"columns", columns}, {"records", s.listCount()}, {"protected", isProtected(t.result) && !t.buttonFile}};
    std::cout << head.dump() << "\n";
    // The cell lines have a fixed shape; only the text needs JSON's escaping.
    std::string out;
    const auto flag = [](bool b) { return b ? "true" : "false"; };
    for (int r = 1; r <= s.listCount(); ++r) {
        s.forEachCell(r, [&](int c, const CellView& cell) {
            if (cell.Text.empty())
                return true;
            out += "{\"record\":" + std::to_string(r) + ",\"column\":" + std::to_string(c) + ",\"text\":";
            out +=
                nlohmann::json(std::string(cell.Text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            out += std::string(",\"bold\":") + flag(cell.Bold) + ",\"italic\":" + flag(cell.Itallic) +
                   ",\"underlined\":" + flag(cell.Underlined) +
                   ",\"color\":" + std::to_string(static_cast<std::int32_t>(cell.Color)) + "}\n";
            return true;
        });
        if (out.size() > (1 << 20)) {
            std::cout << out;
            out.clear();
        }
    }
    std::cout << out;
    return std::cout.good() ? 0 : kBadInput;
}

void save(const std::string& file, const CellStore& store, const dbfile::WriteOptions& options)
{
    const dbfile::WriteResult w = dbfile::writeDatabase(file, store, options);
    if (!w.ok)
        throw Failure{kBadInput, "could not write " + file + ": " + w.error};
}

int copy(const Loaded& t, const std::string& out)
{
    // An in-place save: the same password line, scrambled, when there was one; else plain.
    dbfile::WriteOptions options;
    options.passwordFormat = t.result.passwordFormat;
    options.scrambled = t.result.passwordFormat;
    options.password = t.result.password;
    options.sealKey = t.result.sealKey; // an encrypted table stays encrypted with its key
    save(out, t.store, options);
    return 0;
}

// OUT written as the format its extension names; a name that names none is refused rather
// than written as some format the person did not ask for.
int exportTable(const Loaded& t, const std::string& out, bool replaceTable)
{
    const formats::TableFormat* format = formats::writtenAs(out);
    if (format == nullptr)
        throw Failure{kBadInput, "could not write " + out + ": its name must end in " + formats::writtenExtensions()};
    // As the program asks before it replaces a database's table, qel wants to be told.
    const std::optional<std::string> taken = format->tableTaken ? format->tableTaken(out) : std::nullopt;
    if (taken && !taken->empty() && !replaceTable)
        throw Failure{kBadInput, "could not write " + out + ": the database already holds a table named " + *taken +
                                     "; replace it with --replace-table"};
    std::string warning;
    formats::WriteRequest request;
    request.warn = [&warning](const std::string& w) { warning = w; };
    request.replaceTable = replaceTable;
    const std::string error = format->write(out, t.store, request);
    if (!error.empty())
        throw Failure{kBadInput, "could not write " + out + ": " + error};
    if (warning.empty())
        return 0;
    std::cerr << "qel: " << out << ": " << warning << "\n";
    return kReadWithWarning;
}

// An imported table is a new file without a password.
void saveImported(const std::string& out, const CellStore& store)
{
    dbfile::WriteOptions options;
    options.password = std::string(dbfile::NoPasswordSentinel);
    save(out, store, options);
}

// What an import could not take as it was goes to standard error, with exit status 3.
int warnOfImport(const std::string& in, const std::string& warning)
{
    if (warning.empty())
        return 0;
    std::cerr << "qel: " << in << ": " << warning << "\n";
    return kReadWithWarning;
}

// IN read as its format, as a new .QEL file; `table` names one of a database's tables.
int importTable(const std::string& in, const std::string& out, const std::optional<std::string>& table,
                const std::optional<std::string>& sheet)
{
    const formats::TableFormat& format = sheet ? formats::workbook() : formats::formatOf(in, table.has_value());
    CellStore store;
    formats::ReadOutcome r;
    if (format.read)
        r = format.read(in, store, {sheet ? *sheet : table.value_or(std::string()), {}});
    else
        r.error = "the format is only written";
    if (!r.ok())
        throw Failure{kBadInput, in + ": " + r.error + (r.choices.empty() ? "" : "; name one with --table")};
    saveImported(out, store);
    return warnOfImport(in, r.warning());
}

// The separators of the C library's locale. Only asked here: the rest of the tool keeps
// the "C" numeric locale its files are written in.
NumberSeparators numberLocale()
{
    NumberSeparators locale;
    if (std::setlocale(LC_NUMERIC, "") != nullptr) {
        const std::lconv* conv = std::localeconv();
        if (conv->decimal_point != nullptr && *conv->decimal_point != '\0')
            locale.decimal = conv->decimal_point;
        // Without a grouping character (the C locale) digits are grouped with ',' as the
        // desktop program does.
        if (conv->thousands_sep != nullptr && *conv->thousands_sep != '\0')
            locale.group = conv->thousands_sep;
        else
            locale.group = locale.decimal == "," ? "." : ",";
    }
    std::setlocale(LC_NUMERIC, "C");
    return locale;
}

// Runs a button file on IN and writes OUT, as pressing the button in the program does.
int runButton(const std::string& button, const std::string& in, const std::string& out, bool passwordOnStdin)
{
    CellStore functions;
    dbfile::ReadOptions options;
    options.key = dbfile::Key::Button;
    options.ignorePassword = true;
    const dbfile::ReadResult b = dbfile::readDatabase(button, functions, options);
    if (!b.opened())
        throw Failure{kBadInput, b.error};
    // With --password-stdin the first line is IN's database password, the next the run password.
    std::optional<std::string> databasePassword;
    if (passwordOnStdin)
        databasePassword = readPasswordLine();
    std::unique_ptr<Loaded> table = load(in, passwordOnStdin, false, databasePassword);
    const std::string runPassword = functions.cell(1, custombuttons::RunPasswordField).Text;
    if (!runPassword.empty()) {
        const std::optional<std::string> given = passwordOnStdin ? readPasswordLine() : std::nullopt;
        if (!given)
            throw Failure{kPasswordRefused,
                          button + " has a run password; give it with --password-stdin on the line after the "
                                   "database password"};
        if (*given != runPassword)
            throw Failure{kPasswordRefused, "Invalid Password"};
    }
    custombuttons::StoreTable target(table->store);
    custombuttons::FunctionEngine engine(
        functions, target, numberLocale(),
        [](const std::string& text, const std::string& title) { std::cout << title << '\t' << text << '\n'; });
    engine.run();
    std::cout.flush();
    copy(*table, out);
    return table->result.damaged() ? kReadWithWarning : 0;
}

int sortRecords(const std::vector<std::string>& args, bool passwordOnStdin)
{
    const auto request = qelsort::parseRequest({args.begin() + 1, args.end()});
    if (!request) {
        std::cerr << kUsage;
        return kBadInput;
    }
    // Left to the process's end, as the other commands leave their table.
    static Loaded* const kept = load(request->in, passwordOnStdin).release();
    Loaded& table = *kept;
    if (const std::string error = qelsort::sortTable(table.store, *request); !error.empty())
        throw Failure{kBadInput, error};
    copy(table, request->out);
    return table.result.damaged() ? kReadWithWarning : 0;
}

int run(std::vector<std::string> args)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    bool passwordOnStdin = false;
    std::erase_if(args, [&](const std::string& a) { return a == "--password-stdin" && (passwordOnStdin = true); });
    if (!args.empty() && args[0] == "sort")
        return sortRecords(args, passwordOnStdin);
    const std::optional<std::string> table = qeltool::takeTableOption(args);
    const std::optional<std::string> sheet = qeltool::takeSheetOption(args);
    bool replaceTable = false;
    std::erase_if(args, [&](const std::string& a) { return a == "--replace-table" && (replaceTable = true); });
    if (replaceTable && (args.empty() || args[0] != "export")) {
        std::cerr << kUsage;
        return kBadInput;
    }
    const std::size_t wanted =
        args.empty() ? 0 : (args[0] == "info" || args[0] == "dump" ? 2 : (args[0] == "run-button" ? 4 : 3));
    if (wanted == 0 || args.size() != wanted ||
        (args[0] != "info" && args[0] != "dump" && args[0] != "copy" && args[0] != "export" && args[0] != "import" &&
         args[0] != "run-button" && args[0] != "encrypt" && args[0] != "decrypt")) {
        std::cerr << kUsage;
        return kBadInput;
    }
    const std::string& command = args[0];
    if (command == "import" && !(table && sheet))
        return importTable(args[1], args[2], table, sheet);
    if (table || sheet) {
        std::cerr << kUsage;
        return kBadInput;
    }
    if (command == "encrypt" || command == "decrypt") {
        const qeltool::Outcome o = qeltool::convert(command == "encrypt", args[1], args[2], readPasswordLine);
        if (o.code != 0)
            throw Failure{o.code, o.message};
        return 0;
    }
    if (command == "run-button")
        return runButton(args[1], args[2], args[3], passwordOnStdin);
    // The table is left to the process's end, which hands its memory back at once; freeing
    // half a million records one by one would take a good part of an open's time.
    static const Loaded* const kept = load(args[1], passwordOnStdin, command == "info" || command == "dump").release();
    const Loaded& loaded = *kept;
    int code = 0;
    if (command == "info")
        code = info(loaded, args[1]);
    else if (command == "dump")
        code = dump(loaded);
    else if (command == "copy")
        code = copy(loaded, args[2]);
    else
        code = exportTable(loaded, args[2], replaceTable);
    return code == 0 && loaded.result.damaged() ? kReadWithWarning : code;
}

} // namespace

int main(int argc, char* argv[])
{
    std::ios::sync_with_stdio(false);
    // Past a file-size limit a write fails with its reason instead of killing the tool.
    std::signal(SIGXFSZ, SIG_IGN);
    // A stopped export or copy leaves no half-written temporary file behind.
    AtomicFile::removeTemporariesWhenStopped();
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const Failure& f) {
        std::cerr << "qel: " << f.message << "\n";
        return f.code;
    } catch (const std::exception& e) {
        std::cerr << "qel: " << e.what() << "\n";
        return kBadInput;
    }
}
