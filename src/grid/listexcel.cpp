// The grid's workbook methods: the table's top-left corner to a new .xlsx workbook opened in
// the desktop's spreadsheet program, and cells of a workbook's active sheet into the table.
#include "excel/workbookwriter.h"
#include "formats/tableformats.h"
#include "grid/list.h"
#include "grid/listhost.h"
#include "grid/workbooklink.h"
#include "platform/desktop.h"
#include "platform/prompts.h"
#include "qtconvert/qtcolour.h"
#include "qtconvert/qttext.h"

#include <QFileInfo>

#include <cmath>

namespace {

// Title of the Critical and Exclamation boxes that both methods show. The box shown after an
// export that no program could open has no title.
const QString kExcelErrorTitle = QStringLiteral("Kavrin      Excel Error");
// exporttoexcel refuses a table whose ListCount() is above this count. A table of 65500 records
// passes and one of 65501 does not.
constexpr int kMostExcelRows = 65500;

} // namespace

// Checks the link and the table's size, writes store_ through formats::workbook(), then asks the
// desktop to open the file. It returns false only when a check or the write fails. It returns true
// even when nothing could open the workbook.
bool List::exporttoexcel(int ListRows, int ListColumns)
{
    Prompts& prompts = host_->prompts();
    // refuse shows a Critical box and yields false, so each failing check tells the user and ends
    // the method in a single return.
    const auto refuse = [&](const QString& text) {
        prompts.message({text, kExcelErrorTitle, Prompts::Buttons::Ok, Prompts::Icon::Critical, 1});
        return false;
    };
    if (!workbookLink || !workbookLink->excelWorks())
        return refuse(Prompts::programTitle() + " failed to initialize Microsoft Excel when started ");
    if (ListCount() > kMostExcelRows)
        return refuse(Prompts::programTitle() + " Database is larger then Microsoft Excel ");

    // completeBaseName drops only the last suffix, so "stock.old.qdb" gives "stock.old". A table
    // with no file name gives "Database".
    const QString base = fileName().isEmpty() ? QStringLiteral("Database") : QFileInfo(fileName()).completeBaseName();
    const std::filesystem::path file = excel::freshWorkbookPath(workbookLink->desktop().documentsFolder(), toStd(base));
    formats::WriteRequest request;
    request.rows = ListRows;
    request.columns = ListColumns;
    request.systemColour = [](Colour c) { return fromQColor(systemColour(c)); };
    // Each report moves the link's progress bar. Only counts whose low ten bits are zero (0, 1024,
    // 2048, …) also repaint, so a large export does not repaint on every report.
    request.progress = [this](int done) {
        workbookLink->setProgress(done);
        if ((done & 1023) == 0)
            workbookLink->keepPainting();
    };
    request.waiting = [this] { workbookLink->keepPainting(); };
    std::string warning;
    // Only the last warning reported is kept. It is shown only after a write that succeeded.
    request.warn = [&warning](const std::string& w) { warning = w; };
    if (const std::string error = formats::workbook().write(file, store_, request); !error.empty())
        return refuse("The workbook " + pathText(file) + " could not be written: " + toQt(error) + ".");
    if (!warning.empty())
        prompts.message({toQt(warning), kExcelErrorTitle, Prompts::Buttons::Ok, Prompts::Icon::Exclamation, 1});
    // A workbook that nothing opened still counts as exported: the user is told where it was
    // written.
    if (!workbookLink->desktop().openFile(file))
        prompts.message({"No spreadsheet program could open the workbook. It was written to " + pathText(file) + ".",
                         QString(), Prompts::Buttons::Ok, Prompts::Icon::Information, 1});
    return true;
}

// Returns the number of cells written into store_. It returns 0 when the link fails or the sheet
// choice is cancelled, and the count written so far when the read fails.
int List::importexcel(const QString& Filename, int BrojRowDaImport, int /*ListRows*/, int ListColumns)
{
    Prompts& prompts = host_->prompts();
    if (!workbookLink || !workbookLink->excelWorks()) {
        prompts.message({Prompts::programTitle() + " failed to initialize Microsoft Excel when started ",
                         kExcelErrorTitle, Prompts::Buttons::Ok, Prompts::Icon::Critical, 1});
        return 0;
    }
    // Of a workbook with several sheets the person chooses one, as File > Open asks.
    std::string sheet;
    // Only a workbook listing more than one sheet asks the user to choose.
    if (const std::vector<std::string> sheets = formats::workbookSheets(toPath(Filename)); sheets.size() > 1) {
        QStringList names;
        for (const std::string& name : sheets)
            names << toQt(name);
        const std::optional<QString> chosen =
            prompts.choose(QStringLiteral("The workbook holds several sheets. Choose the one to import:"), {}, names);
        if (!chosen)
            return 0;
        sheet = toStd(*chosen);
    }
    // The progress maximum is a quarter of the rows times the columns, rounded to the nearest
    // integer. For example, 1000 rows and 10 columns give 2500. It is capped at 9999999 so the int
    // conversion stays in range: 40000000 rows of 8 columns give 80000000, which is cut to
    // 9999999.
    const double maximum = std::nearbyint(BrojRowDaImport / 4.0 * ListColumns);
    workbookLink->setProgressMaximum(maximum >= 9999999 ? 9999999 : static_cast<int>(maximum));
    // The cells go straight into the store: no undo records; the grid redraws at the end.
    const formats::FillRequest request{BrojRowDaImport, ListColumns,
                                       [this](int) {
                                           // The int argument is ignored: every call just reports
                                           // to the link and keeps the window painting.
                                           workbookLink->importingCells();
                                           workbookLink->keepPainting();
                                       },
                                       sheet};
    const formats::ReadOutcome r = formats::workbook().fill(toPath(Filename), store_, request);
    const int written = r.cells;
    // A failed import that still wrote cells also redraws them.
    if (written > 0)
        QuorlRefreshlist();
    // An error takes precedence: the warning is only shown for an import that succeeded.
    if (!r.ok())
        prompts.message({"The file " + Filename + " could not be imported. " + toQt(r.error), kExcelErrorTitle,
                         Prompts::Buttons::Ok, Prompts::Icon::Critical, 1});
    else if (const std::string warning = r.warning(); !warning.empty())
        prompts.message({toQt(warning), kExcelErrorTitle, Prompts::Buttons::Ok, Prompts::Icon::Exclamation, 1});
    return written;
}
