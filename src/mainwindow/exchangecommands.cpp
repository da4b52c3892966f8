#include "mainwindow/exchangecommands.h"

#include "dialogs/cfiledialog.h"
#include "excel/sheetimport.h"
#include "exchange/csv.h"
#include "exchange/sqlitetable.h"
#include "grid/list.h"
#include "grid/qttext.h"
#include "mainwindow/commandhost.h"
#include "platform/desktop.h"
#include "platform/prompts.h"
#include "table/cellstore.h"

#include <QFileInfo>

#include <filesystem>

const QString ExchangeCommands::OpenTitle = QStringLiteral("Open CSV, Excel or SQLite");

namespace {

const QString kOpenCaption = QStringLiteral("Open Table...");
const QString kExportCaption = QStringLiteral("Exporting Table...");
const QString kTableFilter = QStringLiteral("CSV, Excel or SQLite (*.csv;*.txt;*.xlsx;*.xlsm;*.sqlite;*.sqlite3;*.db)|"
                                            "*.csv;*.txt;*.xlsx;*.xlsm;*.sqlite;*.sqlite3;*.db|All Files|*|");

// A reader's reason as a sentence of its own.
QString sentence(const std::string& why)
{
    QString text = toQt(why);
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

bool isWorkbook(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("xlsx") || suffix == QLatin1String("xlsm");
}

// By its first bytes, or by a name that promises a database (and is then refused as none).
bool isDatabase(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("sqlite") || suffix == QLatin1String("sqlite3") || suffix == QLatin1String("db") ||
           sqlitetable::looksLikeDatabase(diskPath(path));
}

} // namespace

ExchangeCommands::ExchangeCommands(CommandHost& window, Prompts& prompts) : window_(window), prompts_(prompts) {}

void ExchangeCommands::openTable()
{
    const auto answer = window_.askSaveChanges();
    if (answer != Prompts::Answer::Ok && answer != Prompts::Answer::No)
        return;
    cFileDialog dialog(prompts_);
    dialog.DialogTitle = OpenTitle;
    dialog.Filter = kTableFilter;
    dialog.flags = cFileDialog::HideReadOnlyFlag;
    dialog.InitDir = pathText(window_.desktop().documentsFolder());
    dialog.ShowOpen();
    if (dialog.Filename.isEmpty())
        return;
    if (std::optional<CellStore> table = readTable(dialog.Filename))
        showTable(std::move(*table));
}

std::optional<CellStore> ExchangeCommands::readTable(const QString& path)
{
    CellStore table;
    window_.showWorkProgress(kOpenCaption, 0, 1);
    const ReadOutcome outcome = readInto(path, table);
    window_.showWorkProgress(kOpenCaption, 1, 1);
    if (outcome.cancelled)
        return std::nullopt;
    if (!outcome.error.isEmpty()) {
        prompts_.say("Could not open " + QFileInfo(path).fileName() + ".\r\n\r\n" + outcome.error,
                     Prompts::Icon::Critical);
        return std::nullopt;
    }
    if (const std::string warning = excel::importWarning(outcome.shortened, outcome.unplaced); !warning.empty())
        prompts_.say(toQt(warning), Prompts::Icon::Exclamation);
    return table;
}

// The file read by its kind: an SQLite database, a workbook, else delimited text.
ExchangeCommands::ReadOutcome ExchangeCommands::readInto(const QString& path, CellStore& table)
{
    const std::filesystem::path file = diskPath(path);
    // How many records a file holds is known only at its end: the bar measures the most a table takes.
    const auto progress = [this](int row) { window_.showWorkProgress(kOpenCaption, row, CellStore::MaxRecords); };
    ReadOutcome outcome;
    if (isDatabase(path)) {
        std::optional<CellStore> read = readSqlite(path, outcome.error, outcome.shortened);
        outcome.cancelled = !read && outcome.error.isEmpty();
        if (read)
            table = std::move(*read);
    } else if (isWorkbook(path)) {
        const excel::ReadResult r = excel::readNewTable(table, file, progress);
        outcome = {r.ok ? QString() : sentence(r.error), r.shortened, r.unplaced, false};
    } else {
        const csv::ReadResult r = csv::readTable(file, table, progress);
        outcome = {r.ok() ? QString() : sentence(r.error), r.shortened, 0, false};
    }
    return outcome;
}

// Our own table or the only one is taken at once; among several the user chooses.
std::optional<CellStore> ExchangeCommands::readSqlite(const QString& path, QString& error, int& shortened)
{
    const std::filesystem::path file = diskPath(path);
    const auto progress = [this](int records) {
        window_.showWorkProgress(kOpenCaption, records, CellStore::MaxRecords);
    };
    CellStore table;
    sqlitetable::ReadResult r = sqlitetable::readTable(file, table, {}, progress);
    if (!r.choices.empty()) {
        QStringList names;
        for (const std::string& name : r.choices)
            names << toQt(name);
        const std::optional<QString> chosen = prompts_.choose(
            QStringLiteral("The database holds several tables. Choose the one to open:"), OpenTitle, names);
        if (!chosen)
            return std::nullopt;
        r = sqlitetable::readTable(file, table, toStd(*chosen), progress);
    }
    shortened = r.shortened;
    if (!r.ok()) {
        error = sentence(r.error);
        return std::nullopt;
    }
    return table;
}

void ExchangeCommands::showTable(CellStore&& table)
{
    List& grid = window_.grid();
    // The table belongs to no .QEL file yet: the window titles it unsaved and Save asks where
    // to keep it.
    grid.adoptTable(std::move(table));
    grid.SelectItem(1, 1);
    window_.showCurrentCell(grid.store().cell(grid.iSelected, window_.activeColumnNumber()));
    window_.ClearUndoRedo();
    window_.document().clearChanged();
}

void ExchangeCommands::exportToCsv()
{
    exportTo(Format::Csv);
}

void ExchangeCommands::exportToSqlite()
{
    exportTo(Format::Sqlite);
}

std::optional<QString> ExchangeCommands::askExportFile(Format format)
{
    const bool csvFile = format == Format::Csv;
    cFileDialog dialog(prompts_);
    dialog.DialogTitle = csvFile ? QStringLiteral("Export to CSV File") : QStringLiteral("Export to SQLite Database");
    dialog.Filter = csvFile ? QStringLiteral("CSV File|*.csv|") : QStringLiteral("SQLite Database|*.sqlite;*.db|");
    dialog.DefaultExt = csvFile ? QStringLiteral("csv") : QStringLiteral("sqlite");
    dialog.InitDir = pathText(window_.desktop().documentsFolder());
    const QString current = window_.grid().fileName();
    if (!current.trimmed().isEmpty())
        dialog.Filename = QFileInfo(current.trimmed()).completeBaseName() + "." + dialog.DefaultExt;
    // A cancel leaves the name as it was set: the title tells it apart.
    dialog.CancelError = true;
    dialog.ShowSave();
    if (dialog.Filename.isEmpty() || dialog.DialogTitle == QStringLiteral("Save Canceled by user"))
        return std::nullopt;
    return dialog.Filename;
}

void ExchangeCommands::exportTo(Format format)
{
    const std::optional<QString> chosen = askExportFile(format);
    if (!chosen)
        return;
    const std::filesystem::path file = diskPath(*chosen);
    std::error_code ec;
    if (std::filesystem::exists(file, ec) &&
        prompts_.message(
            {*chosen + " already exists. Replace it?", {}, Prompts::Buttons::YesNo, Prompts::Icon::Question, 2}) !=
            Prompts::Answer::Yes)
        return;
    const CellStore& store = window_.grid().store();
    const int total = store.listCount();
    const auto progress = [this, total](int records) { window_.showWorkProgress(kExportCaption, records, total + 1); };
    window_.showWorkProgress(kExportCaption, 0, total + 1);
    const std::string error =
        format == Format::Csv ? csv::writeTable(file, store, progress) : sqlitetable::writeTable(file, store, progress);
    window_.showWorkProgress(kExportCaption, total + 1, total + 1);
    if (!error.empty())
        prompts_.say("Could not export to " + *chosen + ": " + toQt(error) + ". No file was changed.",
                     Prompts::Icon::Critical);
}
