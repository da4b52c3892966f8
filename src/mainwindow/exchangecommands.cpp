#include "mainwindow/exchangecommands.h"

#include "dbfile/tabledocument.h"
#include "dialogs/cfiledialog.h"
#include "formats/tableformats.h"
#include "grid/list.h"
#include "mainwindow/commandhost.h"
#include "mainwindow/filecommands.h"
#include "platform/desktop.h"
#include "platform/prompts.h"
#include "qtconvert/qttext.h"
#include "settings/settingsstore.h"
#include "table/cellstore.h"

#include <QAction>
#include <QFileInfo>

#include <filesystem>

const QString ExchangeCommands::OpenTitle = "Open " + toQt(formats::openLabel());

namespace {

const QString kOpenCaption = QStringLiteral("Open Table...");
const QString kExportCaption = QStringLiteral("Exporting Table...");
// The settings that keep where the open dialog and each format's export dialog were last used.
const std::string kOpenFolderKey = "TableOpenFolder";

std::string exportFolderKey(const formats::TableFormat& format)
{
    return "TableExportFolder" +
           QString::fromUtf8(format.defaultExtension().data(), static_cast<qsizetype>(format.defaultExtension().size()))
               .toUpper()
               .toStdString();
}

// "CSV, Excel or SQLite (*.csv;...)|*.csv;...|All Files|*|"
QString openFilter()
{
    const QString patterns = toQt(formats::openPatterns());
    return toQt(formats::openLabel()) + " (" + patterns + ")|" + patterns + "|All Files|*|";
}

QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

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

} // namespace

ExchangeCommands::ExchangeCommands(CommandHost& window, Prompts& prompts, SettingsStore& settings)
    : window_(window), prompts_(prompts), settings_(settings)
{
}

QString ExchangeCommands::startFolder(const std::string& key) const
{
    std::error_code ec;
    const std::string used = settings_.get(key);
    if (!used.empty() && std::filesystem::is_directory(diskPath(toQt(used)), ec))
        return toQt(used);
    const std::string& file = window_.document().file();
    if (!file.empty() && std::filesystem::is_directory(diskPath(toQt(file)).parent_path(), ec))
        return pathText(diskPath(toQt(file)).parent_path());
    return pathText(window_.desktop().documentsFolder());
}

void ExchangeCommands::rememberFolder(const std::string& key, const QString& chosenFile)
{
    settings_.set(key, toStd(pathText(diskPath(chosenFile).parent_path())));
}

void ExchangeCommands::openTable()
{
    const auto answer = window_.askSaveChanges();
    if (answer != Prompts::Answer::Ok && answer != Prompts::Answer::No)
        return;
    cFileDialog dialog(prompts_);
    dialog.DialogTitle = OpenTitle;
    dialog.Filter = openFilter();
    dialog.flags = cFileDialog::HideReadOnlyFlag;
    dialog.InitDir = startFolder(kOpenFolderKey);
    dialog.ShowOpen();
    if (dialog.Filename.isEmpty())
        return;
    rememberFolder(kOpenFolderKey, dialog.Filename);
    takeIn(dialog.Filename);
}

void ExchangeCommands::openTableFile(const QString& path)
{
    const auto answer = window_.askSaveChanges();
    if (answer != Prompts::Answer::Ok && answer != Prompts::Answer::No)
        return;
    takeIn(path);
}

void ExchangeCommands::takeIn(const QString& path)
{
    if (std::optional<CellStore> table = readTable(path))
        showTable(std::move(*table), path);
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
    if (!outcome.warning.isEmpty())
        prompts_.say(outcome.warning, Prompts::Icon::Exclamation);
    return table;
}

// The file read as its format; among several tables of a file the user chooses.
ExchangeCommands::ReadOutcome ExchangeCommands::readInto(const QString& path, CellStore& table)
{
    const std::filesystem::path file = diskPath(path);
    const formats::TableFormat& format = formats::formatOf(file);
    // How many records a file holds is known only at its end: the bar measures the most a table takes.
    int rows = 0;
    formats::ReadRequest request{
        {},
        [this, &rows](int row) {
            rows = row;
            window_.showWorkProgress(kOpenCaption, row, CellStore::MaxRecords);
        },
        true,
        // A database may work long without a row: the person may stop it.
        [this, &rows] { return window_.keepWorking(kOpenCaption, rows, CellStore::MaxRecords); }};
    formats::ReadOutcome r = format.read(file, table, request);
    if (r.cancelled)
        return {{}, {}, true};
    if (!r.choices.empty()) {
        QStringList names;
        for (const std::string& name : r.choices)
            names << toQt(name);
        const std::optional<QString> chosen = prompts_.choose(
            format.holdsTables ? QStringLiteral("The database holds several tables. Choose the one to open:")
                               : QStringLiteral("The workbook holds several sheets. Choose the one to open:"),
            OpenTitle, names);
        if (!chosen)
            return {{}, {}, true};
        request.table = toStd(*chosen);
        r = format.read(file, table, request);
        if (r.cancelled)
            return {{}, {}, true};
    }
    if (!r.ok())
        return {sentence(r.error), {}, false};
    return {{}, toQt(r.warning()), false};
}

void ExchangeCommands::showTable(CellStore&& table, const QString& source)
{
    List& grid = window_.grid();
    // The table belongs to no .QEL file yet: the window titles it unsaved and Save asks where
    // to keep it, proposing the source's name beside it. The source goes in the recent files,
    // from where it is taken in again.
    grid.adoptTable(std::move(table));
    const std::filesystem::path file = diskPath(QFileInfo(source).absoluteFilePath());
    window_.document().proposeFile((file.parent_path() / file.stem()).string() + ".QEL");
    window_.files().rememberRecent({file.string(), file.filename().string()});
    grid.SelectItem(1, 1);
    window_.showCurrentCell(grid.store().cell(grid.iSelected, window_.activeColumnNumber()));
    window_.ClearUndoRedo();
    window_.document().clearChanged();
    grid.focusCurrentCell();
}

std::optional<QString> ExchangeCommands::askExportFile(const formats::TableFormat& format)
{
    cFileDialog dialog(prompts_);
    dialog.DialogTitle = fromView(format.exportTitle);
    dialog.Filter = fromView(format.dialogFilter);
    dialog.DefaultExt = fromView(format.defaultExtension());
    dialog.InitDir = startFolder(exportFolderKey(format));
    const QString current = window_.grid().fileName();
    if (!current.trimmed().isEmpty())
        dialog.Filename = QFileInfo(current.trimmed()).completeBaseName() + "." + dialog.DefaultExt;
    // A cancel leaves the name as it was set: the title tells it apart.
    dialog.CancelError = true;
    dialog.ShowSave();
    if (dialog.Filename.isEmpty() || dialog.DialogTitle == QStringLiteral("Save Canceled by user"))
        return std::nullopt;
    rememberFolder(exportFolderKey(format), dialog.Filename);
    return dialog.Filename;
}

// Whether the export may go ahead, replacing what it would replace: a whole file, or in a
// database the table of the same name (asked, No by default); a database without it gets the
// table added unasked.
std::optional<bool> ExchangeCommands::mayReplace(const formats::TableFormat& format, const QString& chosen)
{
    const std::filesystem::path file = diskPath(chosen);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return false;
    const std::optional<std::string> table = format.tableTaken ? format.tableTaken(file) : std::nullopt;
    if (table && table->empty())
        return false;
    const QString question =
        table ? QFileInfo(chosen).fileName() + " already holds a table named " + toQt(*table) + ". Replace it?"
              : chosen + " already exists. Replace it?";
    if (prompts_.message({question, {}, Prompts::Buttons::YesNo, Prompts::Icon::Question, 2}) != Prompts::Answer::Yes)
        return std::nullopt;
    return table.has_value();
}

void ExchangeCommands::exportTo(const formats::TableFormat& format)
{
    const std::optional<QString> chosen = askExportFile(format);
    if (!chosen)
        return;
    const std::filesystem::path file = diskPath(*chosen);
    const std::optional<bool> replace = mayReplace(format, *chosen);
    if (!replace)
        return;
    const CellStore& store = window_.grid().store();
    const int total = store.listCount();
    const auto progress = [this, total](int records) { window_.showWorkProgress(kExportCaption, records, total + 1); };
    window_.showWorkProgress(kExportCaption, 0, total + 1);
    const std::string error = format.write(file, store, {.progress = progress, .replaceTable = *replace});
    window_.showWorkProgress(kExportCaption, total + 1, total + 1);
    if (!error.empty())
        prompts_.say("Could not export to " + *chosen + ": " + toQt(error) + ". No file was changed.",
                     Prompts::Icon::Critical);
}
