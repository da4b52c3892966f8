// qel: reads and writes QeL Desktop database files from the command line.
#include "csvtable.h"

#include "dbfile/dbreader.h"
#include "dbfile/dbwriter.h"
#include "grid/cellstore.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kBadInput = 1;
constexpr int kPasswordRefused = 2;

const char* const kUsage =
    "usage: qel [--password-stdin] COMMAND ARGS\n"
    "  info FILE            columns, record count, cells and password format of a .QEL file\n"
    "  dump FILE            JSON Lines: the table's shape, then one line per non-empty cell\n"
    "  copy IN OUT          writes IN to OUT as the program saves it in place\n"
    "  export IN OUT.csv    the table as CSV (UTF-8, captions as the header row)\n"
    "  import IN.csv OUT    a CSV file as a new .QEL file without a password\n"
    "  --password-stdin     reads the database password of a protected file from standard input\n";

struct Failure {
    int code;
    std::string message;
};

struct Loaded {
    CellStore store;
    dbfile::ReadResult result;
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

// Loads a database file into the program's own cell store; throws Failure when it cannot.
std::unique_ptr<Loaded> load(const std::string& file, bool passwordOnStdin)
{
    auto loaded = std::make_unique<Loaded>();
    bool asked = false;
    dbfile::ReadOptions options;
    options.acceptPassword = [&](const std::string& stored) {
        asked = true;
        const std::optional<std::string> given = passwordOnStdin ? readPasswordLine() : std::nullopt;
        return given && *given == stored;
    };
    loaded->result = dbfile::readDatabase(file, loaded->store, options);
    const dbfile::ReadResult& r = loaded->result;
    if (r.status == dbfile::ReadResult::Status::PasswordRefused)
        throw Failure{kPasswordRefused, passwordOnStdin && asked
                                            ? "wrong database password for " + file
                                            : file + " is protected by a database password; give it with "
                                                     "--password-stdin"};
    if (!r.opened())
        throw Failure{kBadInput, r.error};
    if (r.damaged())
        throw Failure{kBadInput, r.damageReport(file).substr(0, r.damageReport(file).find(" What could"))};
    return loaded;
}

bool isProtected(const dbfile::ReadResult& r)
{
    return r.passwordFormat && dbfile::needsPassword(r.password);
}

std::int64_t nonEmptyCells(const CellStore& s)
{
    std::int64_t count = 0;
    for (int r = 1; r <= s.listCount(); ++r) {
        s.forEachCell(r, [&](int, const CellView& c) {
            count += c.Text.empty() ? 0 : 1;
            return true;
        });
    }
    return count;
}

int info(const Loaded& t, const std::string& file)
{
    const CellStore& s = t.store;
    std::cout << "file: " << file << "\n";
    std::cout << "columns: " << s.columnCount() << "\n";
    for (int c = 1; c <= s.columnCount(); ++c)
        std::cout << "  " << c << "\t" << s.width(c) << "\t" << s.header(c) << "\n";
    std::cout << "records: " << s.listCount() << "\n";
    std::cout << "cells: " << nonEmptyCells(s) << "\n";
    std::cout << "password format: " << (t.result.passwordFormat ? "yes" : "no")
              << (isProtected(t.result) ? " (protected by a database password)" : "") << "\n";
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
        {"columns", columns}, {"records", s.listCount()}, {"protected", isProtected(t.result)}};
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
    save(out, t.store, options);
    return 0;
}

int exportCsv(const Loaded& t, const std::string& out)
{
    const std::string error = csvtable::writeCsv(out, t.store);
    if (!error.empty())
        throw Failure{kBadInput, "could not write " + out + ": " + error};
    return 0;
}

int importCsv(const std::string& in, const std::string& out)
{
    CellStore store;
    const std::string error = csvtable::readCsv(in, store);
    if (!error.empty())
        throw Failure{kBadInput, in + ": " + error};
    dbfile::WriteOptions options;
    options.password = std::string(dbfile::NoPasswordSentinel);
    save(out, store, options);
    return 0;
}

int run(std::vector<std::string> args)
{
    bool passwordOnStdin = false;
    std::erase_if(args, [&](const std::string& a) { return a == "--password-stdin" && (passwordOnStdin = true); });
    const std::size_t wanted = args.empty() ? 0 : (args[0] == "info" || args[0] == "dump" ? 2 : 3);
    if (wanted == 0 || args.size() != wanted ||
        (args[0] != "info" && args[0] != "dump" && args[0] != "copy" && args[0] != "export" && args[0] != "import")) {
        std::cerr << kUsage;
        return kBadInput;
    }
    const std::string& command = args[0];
    if (command == "import")
        return importCsv(args[1], args[2]);
    std::unique_ptr<Loaded> table = load(args[1], passwordOnStdin);
    // The process ends right after: freeing millions of cells one by one would only add time.
    const Loaded& loaded = *table.release();
    if (command == "info")
        return info(loaded, args[1]);
    if (command == "dump")
        return dump(loaded);
    if (command == "copy")
        return copy(loaded, args[2]);
    return exportCsv(loaded, args[2]);
}

} // namespace

int main(int argc, char* argv[])
{
    std::ios::sync_with_stdio(false);
    // Past a file-size limit a write fails with its reason instead of killing the tool.
    std::signal(SIGXFSZ, SIG_IGN);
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
