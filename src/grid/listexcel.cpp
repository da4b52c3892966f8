// The grid's workbook methods: the table's top-left corner to a new .xlsx workbook opened in
// the desktop's spreadsheet program, and cells of a workbook's active sheet into the table.
#include "excel/sheetimport.h"
#include "excel/workbooklink.h"
#include "excel/workbookwriter.h"
#include "grid/list.h"
#include "grid/listhost.h"
#include "grid/qtcolour.h"
#include "grid/qttext.h"
#include "platform/desktop.h"
#include "platform/prompts.h"

#include <QFileInfo>

#include <cmath>

namespace {

const QString kExcelErrorTitle = QStringLiteral("Kavrin      Excel Error");
constexpr int kMostExcelRows = 65500;

} // namespace

bool List::exporttoexcel(int ListRows, int ListColumns)
{
    Prompts& prompts = host_->prompts();
    const auto refuse = [&](const QString& text) {
        prompts.message({text, kExcelErrorTitle, Prompts::Buttons::Ok, Prompts::Icon::Critical, 1});
        return false;
    };
    if (!workbookLink || workbookLink->excelStatus() == QLatin1String("NERADI"))
        return refuse(Prompts::programTitle() + " failed to initialize Microsoft Excel when started ");
    if (ListCount() > kMostExcelRows)
        return refuse(Prompts::programTitle() + " Database is larger then Microsoft Excel ");

    const QString base = fileName().isEmpty() ? QStringLiteral("Database") : QFileInfo(fileName()).completeBaseName();
    const std::filesystem::path file = excel::freshWorkbookPath(workbookLink->desktop().documentsFolder(), toStd(base));
    excel::WriteOptions options;
    options.rows = ListRows;
    options.columns = ListColumns;
    options.systemColour = [](Colour c) { return excel::toRgb(fromQColor(systemColour(c))); };
    options.progress = [this](int done) {
        workbookLink->setProgress(done);
        if ((done & 1023) == 0)
            workbookLink->keepPainting();
    };
    const excel::WriteResult written = excel::writeWorkbook(store_, file, options);
    if (!written.ok)
        return refuse("The workbook " + pathText(file) + " could not be written: " + toQt(written.error) + ".");
    if (!workbookLink->desktop().openFile(file))
        prompts.message({"No spreadsheet program could open the workbook. It was written to " + pathText(file) + ".",
                         QString(), Prompts::Buttons::Ok, Prompts::Icon::Information, 1});
    return true;
}

int List::importexcel(const QString& Filename, int BrojRowDaImport, int /*ListRows*/, int ListColumns)
{
    Prompts& prompts = host_->prompts();
    if (!workbookLink || workbookLink->excelStatus() == QLatin1String("NERADI")) {
        prompts.message({Prompts::programTitle() + " failed to initialize Microsoft Excel when started ",
                         kExcelErrorTitle, Prompts::Buttons::Ok, Prompts::Icon::Critical, 1});
        return 0;
    }
    const double maximum = std::nearbyint(BrojRowDaImport / 4.0 * ListColumns);
    workbookLink->setProgressMaximum(maximum >= 9999999 ? 9999999 : static_cast<int>(maximum));
    // The cells go straight into the store: no undo records; the grid redraws at the end.
    const excel::ReadResult r = excel::importCells(store_, toPath(Filename), BrojRowDaImport, ListColumns, [this](int) {
        workbookLink->importingCells();
        workbookLink->keepPainting();
    });
    const int written = r.cells;
    if (written > 0)
        QuorlRefreshlist();
    if (!r.ok)
        prompts.message({"The file " + Filename + " could not be imported. " + toQt(r.error), kExcelErrorTitle,
                         Prompts::Buttons::Ok, Prompts::Icon::Critical, 1});
    else if (const std::string warning = excel::importWarning(r.shortened, r.unplaced); !warning.empty())
        prompts.message({toQt(warning), kExcelErrorTitle, Prompts::Buttons::Ok, Prompts::Icon::Exclamation, 1});
    return written;
}
