#include "mainwindow/excelcommands.h"

#include "dialogs/cfiledialog.h"
#include "excel/sheetimport.h"
#include "formats/tableformats.h"
#include "grid/list.h"
#include "mainwindow/commandhost.h"
#include "platform/desktop.h"
#include "platform/general.h"
#include "platform/programfolder.h"
#include "platform/prompts.h"
#include "settings/settingsstore.h"

#include <QCoreApplication>

#include <cmath>
#include <filesystem>

namespace {

const QString kExcelErrorTitle = QStringLiteral("Kavrin      Excel Error");
const QString kRestingCaption = QStringLiteral("Exporting data into Microsoft Excel:");
const QString kImportingCells = QStringLiteral("Importing selected data...");
constexpr int kMaxRecords = 500000;

QString pathText(const std::filesystem::path& p)
{
    return QString::fromStdString(p.string());
}

// The probe's outcome as the settings file has always spelled it.
const char* const kStatusKey = "lblEXCELSTATUS";
const char* const kWorks = "RADI";
const char* const kDoesNotWork = "NERADI";

void keepExcelStatus(SettingsStore& settings, bool works)
{
    settings.set(kStatusKey, works ? kWorks : kDoesNotWork);
}

} // namespace

void probeExcel(SettingsStore& settings, Prompts& prompts)
{
    const bool works = excel::probeWorkbooks(tempFolder());
    keepExcelStatus(settings, works);
    if (works)
        return;
    prompts.message({QStringLiteral("QeL failed to initialize Microsoft Excel. You can still continue to use Orvik but "
                                    "your export to excel buttons will not be available"),
                     kExcelErrorTitle, Prompts::Buttons::Ok, Prompts::Icon::Critical, 1});
}

ExcelCommands::ExcelCommands(CommandHost& window, Prompts& prompts, SettingsStore& settings)
    : window_(window), prompts_(prompts), settings_(settings)
{
}

ExcelCommands::~ExcelCommands() = default;

Desktop& ExcelCommands::desktop()
{
    return window_.desktop();
}

// Only a failed probe turns the workbook commands off.
bool ExcelCommands::excelWorks() const
{
    return settings_.get(kStatusKey) != kDoesNotWork;
}

void ExcelCommands::setProgressMaximum(int maximum)
{
    window_.setProgressMaximum(maximum);
}

void ExcelCommands::setProgress(int value)
{
    window_.setProgressValue(std::min(value, window_.progressMaximum()));
}

void ExcelCommands::importingCells()
{
    if (window_.progressCaption() != kImportingCells)
        window_.setProgressCaption(kImportingCells);
}

void ExcelCommands::keepPainting()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ExcelCommands::showPanel(const QString& caption)
{
    window_.setProgressCaption(caption);
    window_.setProgressMaximum(window_.grid().ListCount() + 1);
    window_.setProgressValue(1);
    window_.showProgressPanel();
    keepPainting();
}

void ExcelCommands::hidePanel()
{
    window_.hideProgressPanel();
    window_.setProgressCaption(kRestingCaption);
}

void ExcelCommands::exportToExcel()
{
    List& grid = window_.grid();
    const int records = grid.ListCount();
    if (records > kMaxRecords) {
        prompts_.say(QStringLiteral("Database limit is 500 000 per file!"), Prompts::Icon::Critical);
        return;
    }
    if (records > MaxExportRows) {
        prompts_.say("Your database is larger then what Microsoft Excel is able to accept ( " +
                         QString::number(records) + " rows )",
                     Prompts::Icon::Critical);
        return;
    }
    if (!excelWorks()) {
        prompts_.say(QStringLiteral("QEL failed to initialize Microsoft Excel when started "), Prompts::Icon::Critical,
                     kExcelErrorTitle);
        return;
    }
    showPanel(kRestingCaption);
    grid.exporttoexcel(records, grid.ColumnCount());
    hidePanel();
}

void ExcelCommands::importFromExcel()
{
    if (!excelWorks()) {
        prompts_.say(QStringLiteral("QEL failed to initialize Microsoft Excel when started "), Prompts::Icon::Critical,
                     kExcelErrorTitle);
        return;
    }
    if (window_.document().isChanged()) {
        const auto answer = prompts_.message(
            {"Save Changes?", window_.title(), Prompts::Buttons::YesNoCancel, Prompts::Icon::Question, 3});
        if (answer == Prompts::Answer::Cancel)
            return;
        if (answer == Prompts::Answer::Yes) {
            window_.saveNow();
            return;
        }
    }
    // The flag goes back to this when the command ends without writing a cell: clearing it
    // for good would let unsaved edits be lost without the question at closing.
    const bool changedBefore = window_.document().isChanged();
    window_.document().clearChanged();
    const auto giveUp = [&] { window_.document().setChanged(changedBefore); };

    cFileDialog dialog(prompts_);
    dialog.Filename.clear();
    dialog.DialogTitle = QStringLiteral("Select Data Source:");
    const std::string_view filter = formats::workbook().dialogFilter;
    dialog.Filter = QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size()));
    dialog.CancelError = true;
    // The workbook is only read from: a read-only box would promise nothing.
    dialog.flags = cFileDialog::HideReadOnlyFlag;
    dialog.InitDir = pathText(window_.desktop().documentsFolder());
    dialog.ShowOpen();
    if (dialog.Filename.isEmpty() || !General::FileExists(dialog.Filename.toStdString()))
        return giveUp();

    const std::optional<QString> answer =
        prompts_.input(QStringLiteral("Enter the record (row) number to import:"), Prompts::programTitle(), QString());
    bool isNumber = false;
    const double asked = answer ? answer->trimmed().toDouble(&isNumber) : 0;
    if (!isNumber || !std::isfinite(asked))
        return giveUp();
    List& grid = window_.grid();
    const int records = grid.ListCount();
    // A whole number as the input box's answer is converted: halves to even.
    double rows = std::nearbyint(asked);
    if (rows > records) {
        prompts_.message({"Your request to import " + QString::number(rows, 'f', 0) + " into database with only " +
                              QString::number(records) + " rows available.\r\nRather then to enlarge database, " +
                              Prompts::programTitle() + " will import only " + QString::number(records) + " rows.",
                          QString(), Prompts::Buttons::Ok, Prompts::Icon::None, 1});
        rows = records;
    }
    if (rows < 1)
        return giveUp();
    const int n = static_cast<int>(rows);
    if (n >= 499) {
        // Without a known clock there is no estimate to give; the import goes ahead.
        const int mhz = window_.desktop().cpuMhz();
        if (mhz > 0) {
            const long long s = std::llround(std::nearbyint(n * 12.5 / mhz));
            if (s > 60) {
                const long long minutes = s / 60, seconds = s % 60;
                const QString question =
                    "Importing " + QString::number(n) + "  records with current system processor speed at " +
                    QString::number(mhz) +
                    " MHz, depending on the continence of importing records could take approximately up to " +
                    QString::number(s) + " seconds  ( " + QString::number(minutes) + "  minutes and " +
                    QString::number(seconds) +
                    " sec.) during which you will not be able to stop the importing process.\r\n"
                    "                                             Start importing data now?";
                const QString title = "Import Processing Time Warning ( " + QString::number(minutes) + " minutes) ";
                if (prompts_.message({question, title, Prompts::Buttons::YesNo, Prompts::Icon::Question, 2}) ==
                    Prompts::Answer::No)
                    return giveUp();
            }
        }
    }

    showPanel(QStringLiteral("Importing data from Microsoft Excel:"));
    grid.hide();
    // A wrong import can be taken back: the cells it replaced are one step of the history.
    int written = 0;
    window_.cellsStep([&] { written = grid.importexcel(dialog.Filename, n, records, grid.ColumnCount()); });
    grid.show();
    grid.SelectItem(1, 1, 1);
    if (written == 0)
        giveUp();
    hidePanel();
}
