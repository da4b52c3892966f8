#include "excel/openpyxl.h"
#include "excel/sheetimport.h"
#include "excel/workbookwriter.h"
#include "grid/list.h"
#include "mainwindow/excelcommands.h"
#include "mainwindow/frmitems.h"
#include "mainwindow/undocommands.h"
#include "platform/programfolder.h"
#include "settings/settingsstore.h"
#include "support/fakecommandhost.h"
#include "support/fakedesktop.h"
#include "support/itemswindowtest.h"
#include "support/sametable.h"
#include "table/textrules.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "platform/scriptedprompts.h"
#pragma GCC diagnostic pop

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using Answer = Prompts::Answer;
using Kind = ScriptedPrompts::Asked::Kind;

namespace {

const QString kExcelError = QStringLiteral("Kavrin      Excel Error");
const QString kRestingCaption = QStringLiteral("Exporting data into Microsoft Excel:");

// Gives the grid `records` records and 3 columns with a few cells filled.
void fillTable(List& grid, int records)
{
    while (grid.ColumnCount() < 3)
        grid.AddColumn(0, 100, "C");
    if (grid.ListCount() < records)
        grid.AddMoreThanOneRow(records - grid.ListCount());
    grid.ChangeItem(1, 1, "first");
    grid.ChangeItem(records, 3, "last");
    grid.SetBold(1, 2, true);
    grid.ChangeItem(1, 2, "bold");
}

// A workbook in `dir` with `rows` rows of "rR cC" texts in 4 columns, the first cell red and bold.
QString makeWorkbook(const QTemporaryDir& dir, int rows)
{
    CellStore s;
    for (int k = 2; k <= 4; ++k)
        s.appendColumn(100, "");
    s.addRows(rows - 1);
    for (int r = 1; r <= rows; ++r)
        for (int k = 1; k <= 4; ++k)
            s.setCell(r, k, Cell{"r" + std::to_string(r) + " c" + std::to_string(k)});
    s.setCell(1, 1, Cell{"r1 c1", 0x000000FF, true, false, false});
    const QString file = dir.filePath("book.xlsx");
    excel::WriteOptions o;
    o.rows = rows;
    o.columns = 4;
    o.replaceExisting = true;
    EXPECT_TRUE(excel::writeWorkbook(s, file.toStdString(), o).ok);
    return file;
}

std::vector<fs::path> filesIn(const fs::path& folder)
{
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

// The commands' own logic, on a window reduced to what they use: a real grid, a change flag,
// a title, and a progress panel that records what it was told.
class ExcelCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        settings.set("lblEXCELSTATUS", "RADI");
        grid->workbookLink = &commands;
        desktop.documents = dir.path().toStdString() + "/Documents";
        fs::create_directories(desktop.documents);
    }

    void makeTable(int records)
    {
        fillTable(*grid, records);
        window.host.lblChangeStatus = "0";
    }

    QString makeWorkbook(int rows) const { return ::makeWorkbook(dir, rows); }

    // Chooses `file` in the open dialog and answers the row-number box with `rows`.
    void import(const QString& file, const QString& rows)
    {
        prompts.files.push_back(Prompts::FileResult{{file}, false, 0});
        prompts.inputs.push_back(rows);
        commands.importFromExcel();
    }

    std::vector<fs::path> documents() const { return filesIn(desktop.documents); }

    QTemporaryDir dir;
    FakeCommandHost window;
    ScriptedPrompts& prompts = window.host.scripted; // the grid's and the commands'
    FakeDesktop& desktop = window.fakeDesktop;
    SettingsStore settings;
    ExcelCommands commands{window, prompts, settings};
    List* grid = window.list;
};

// The commands through the real main window and its menu, end to end.
class ExcelCommandsWindowTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        settings.set("lblEXCELSTATUS", "RADI");
        window = std::make_unique<frmItems>(prompts, settings);
        window->activate();
        grid = window->List1;
        desktop.documents = dir.path().toStdString() + "/Documents";
        fs::create_directories(desktop.documents);
        window->setDesktop(desktop);
    }

    void makeTable(int records)
    {
        fillTable(*grid, records);
        window->lblChangeStatus = "0";
    }

    QString makeWorkbook(int rows) const { return ::makeWorkbook(dir, rows); }

    // Chooses `file` in the open dialog and answers the row-number box with `rows`.
    void import(const QString& file, const QString& rows)
    {
        prompts.files.push_back(Prompts::FileResult{{file}, false, 0});
        prompts.inputs.push_back(rows);
        window->action("importfromexcel")->trigger();
    }

    std::vector<fs::path> documents() const { return filesIn(desktop.documents); }

    QTemporaryDir dir;
    ScriptedPrompts prompts;
    SettingsStore settings;
    FakeDesktop desktop;
    std::unique_ptr<frmItems> window;
    List* grid = nullptr;
};

} // namespace

TEST_F(ExcelCommandsTest, ExportRefusesInTheOrderOfItsChecks)
{
    const struct {
        int records;
        const char* status;
        QString text;
        QString title;
    } cases[] = {
        {30, "NERADI", "QEL failed to initialize Microsoft Excel when started ", kExcelError},
        {65001, "RADI", "Your database is larger then what Microsoft Excel is able to accept ( 65001 rows )",
         "QeL Desktop"},
        {65001, "NERADI", "Your database is larger then what Microsoft Excel is able to accept ( 65001 rows )",
         "QeL Desktop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        prompts.reset();
        makeTable(c.records);
        settings.set("lblEXCELSTATUS", c.status);
        commands.exportToExcel();
        ASSERT_EQ(prompts.asked.size(), 1U);
        EXPECT_EQ(prompts.asked[0].message.text, c.text);
        EXPECT_EQ(prompts.asked[0].message.title, c.title);
        EXPECT_EQ(prompts.asked[0].message.icon, Prompts::Icon::Critical);
        EXPECT_TRUE(documents().empty());
        EXPECT_TRUE(window.panel.isEmpty());
    }
    // The grid method keeps its own guard for callers that skip the command's.
    settings.set("lblEXCELSTATUS", "RADI");
    prompts.reset();
    makeTable(65501);
    EXPECT_FALSE(grid->exporttoexcel(65501, 3));
    EXPECT_TRUE(documents().empty());
    ASSERT_NE(prompts.lastMessage(), nullptr);
    EXPECT_EQ(prompts.lastMessage()->text, "QeL Desktop Database is larger then Microsoft Excel ");
    EXPECT_EQ(prompts.lastMessage()->title, kExcelError);

    // Above the file limit the command says that first, whatever the probe found.
    settings.set("lblEXCELSTATUS", "NERADI");
    prompts.reset();
    makeTable(500001);
    commands.exportToExcel();
    ASSERT_EQ(prompts.asked.size(), 1U);
    EXPECT_EQ(prompts.asked[0].message.text, "Database limit is 500 000 per file!");
    EXPECT_EQ(prompts.asked[0].message.title, "QeL Desktop");
    EXPECT_EQ(prompts.asked[0].message.icon, Prompts::Icon::Critical);
    EXPECT_TRUE(documents().empty());
    EXPECT_TRUE(window.panel.isEmpty());
}

TEST_F(ExcelCommandsTest, ExportShowsItsProgressAndLeavesTheTableAndItsFlagAlone)
{
    makeTable(3);
    window.host.lblChangeStatus = "1";
    commands.exportToExcel();
    EXPECT_EQ(prompts.asked.size(), 0U);
    EXPECT_EQ(documents(), (std::vector<fs::path>{"Database.xlsx"}));
    // A bar of one step more than the records, at 1 from the start, a step per record written.
    EXPECT_EQ(window.panel, (QStringList{"caption " + kRestingCaption, "maximum 4", "value 1", "show", "value 1",
                                         "value 2", "value 3", "hide", "caption " + kRestingCaption}));
    EXPECT_FALSE(window.panelShown);
    EXPECT_EQ(window.host.lblChangeStatus, "1");
    EXPECT_EQ(window.saves, 0);
    EXPECT_EQ(window.historyClears, 0);
    EXPECT_EQ(grid->GetItem(1, 1), "first");
}

TEST_F(ExcelCommandsWindowTest, ExportWritesANewWorkbookAndOpensItWithoutTouchingTheTable)
{
    makeTable(65000);
    window->lblChangeStatus = "1";
    window->action("exporttoexcel")->trigger();
    EXPECT_EQ(prompts.asked.size(), 0U);
    ASSERT_EQ(desktop.opened.size(), 1U);
    EXPECT_EQ(desktop.opened[0], desktop.documents / "Database.xlsx");
    EXPECT_TRUE(window->PleaseWait->isHidden());
    EXPECT_EQ(window->lblChangeStatus, "1");
    EXPECT_EQ(window->ProgressBar1->maximum(), 65001);

    CellStore back;
    ASSERT_TRUE(excel::readNewTable(back, desktop.opened[0]).ok);
    EXPECT_EQ(back.listCount(), 65000);
    EXPECT_EQ(back.cell(1, 1).Text, "first");
    EXPECT_EQ(back.cell(1, 2), (Cell{"bold", 0, true, false, false}));
    EXPECT_EQ(back.cell(65000, 3).Text, "last");

    // A second export never replaces the first; with no program to open it, the user is told where it is.
    desktop.canOpen = false;
    window->action("exporttoexcel")->trigger();
    EXPECT_EQ(documents(), (std::vector<fs::path>{"Database (2).xlsx", "Database.xlsx"}));
    ASSERT_EQ(prompts.asked.size(), 1U);
    EXPECT_EQ(prompts.asked[0].message.text,
              "No spreadsheet program could open the workbook. It was written to " +
                  QString::fromStdString((desktop.documents / "Database (2).xlsx").string()) + ".");
    EXPECT_EQ(prompts.asked[0].message.icon, Prompts::Icon::Information);

    // A table with a file is exported under the file's name.
    ASSERT_TRUE(grid->SaveFileAs(dir.filePath("Stock 2024.QEL")));
    desktop.canOpen = true;
    window->action("exporttoexcel")->trigger();
    EXPECT_EQ(desktop.opened.back(), desktop.documents / "Stock 2024.xlsx");

    // A documents folder that cannot be written: the reason is shown and nothing is opened.
    prompts.reset();
    desktop.opened.clear();
    desktop.documents = dir.filePath("missing/folder").toStdString();
    window->action("exporttoexcel")->trigger();
    EXPECT_TRUE(desktop.opened.empty());
    ASSERT_EQ(prompts.asked.size(), 1U);
    EXPECT_EQ(prompts.asked[0].message.text, "The workbook " + dir.filePath("missing/folder/Stock 2024.xlsx") +
                                                 " could not be written: No such file or directory.");
    EXPECT_EQ(prompts.asked[0].message.title, kExcelError);
    EXPECT_TRUE(window->PleaseWait->isHidden());
}

// A new table has no file yet: its workbook gets the neutral name, not that of the file open before.
TEST_F(ExcelCommandsWindowTest, ANewTableIsExportedUnderANeutralName)
{
    const QString small = dir.filePath("small.QEL");
    ASSERT_TRUE(writeOneCellDatabase(small.toStdString(), "opened"));
    prompts.files.push_back(Prompts::FileResult{{small}, false, 0});
    window->cmdOpen->click();
    ASSERT_EQ(grid->GetItem(1, 1), "opened");
    window->action("exporttoexcel")->trigger();
    EXPECT_EQ(desktop.opened.back(), desktop.documents / "small.xlsx");

    window->action("new")->trigger();
    grid->ChangeItem(1, 1, "typed");
    window->action("exporttoexcel")->trigger();
    window->action("exporttoexcel")->trigger();
    EXPECT_EQ(documents(), (std::vector<fs::path>{"Database (2).xlsx", "Database.xlsx", "small.xlsx"}));
    CellStore back;
    ASSERT_TRUE(excel::readNewTable(back, desktop.documents / "Database.xlsx").ok);
    EXPECT_EQ(back.cell(1, 1).Text, "typed");
    EXPECT_EQ(prompts.unanswered, 0);
}

// What the export had to write otherwise than it was is shown once the workbook is written.
TEST_F(ExcelCommandsWindowTest, AnExportThatCutATextSaysSoAndStillOpensTheWorkbook)
{
    makeTable(3);
    grid->ChangeItem(2, 3, QString(40000, QLatin1Char('x')));
    window->action("exporttoexcel")->trigger();
    ASSERT_EQ(desktop.opened.size(), 1U);
    ASSERT_EQ(prompts.asked.size(), 1U);
    EXPECT_EQ(prompts.asked[0].message.text,
              "Not everything could be exported as it was: 1 text was longer than a spreadsheet cell holds "
              "(32,767 characters) and cut, the first in record 2, column 3.");
    EXPECT_EQ(prompts.asked[0].message.title, kExcelError);
    EXPECT_EQ(prompts.asked[0].message.icon, Prompts::Icon::Exclamation);
    CellStore back;
    ASSERT_TRUE(excel::readNewTable(back, desktop.opened[0]).ok);
    EXPECT_EQ(back.cell(2, 3).Text, std::string(32767, 'x'));
}

TEST_F(ExcelCommandsTest, ImportAsksToSaveFirst)
{
    makeTable(30);
    const QString book = makeWorkbook(3);
    // Cancel stops; Yes saves (as the Save button does) and stops too.
    for (const Answer answer : {Answer::Cancel, Answer::Yes}) {
        SCOPED_TRACE(answer == Answer::Yes ? "Yes" : "Cancel");
        prompts.reset();
        window.saves = 0;
        window.host.lblChangeStatus = "1";
        prompts.answers.push_back(answer);
        commands.importFromExcel();
        ASSERT_EQ(prompts.asked.size(), 1U);
        EXPECT_EQ(prompts.asked[0].message.text, "Save Changes?");
        EXPECT_EQ(prompts.asked[0].message.title, window.windowTitle);
        EXPECT_EQ(prompts.asked[0].message.buttons, Prompts::Buttons::YesNoCancel);
        EXPECT_EQ(prompts.asked[0].message.defaultButton, 3);
        EXPECT_EQ(window.saves, answer == Answer::Yes ? 1 : 0);
        EXPECT_EQ(window.host.lblChangeStatus, "1");
        EXPECT_EQ(grid->GetItem(2, 1), "");
    }

    // No: on to the open dialog in the documents folder, then the row-number box.
    prompts.reset();
    window.saves = 0;
    window.host.lblChangeStatus = "1";
    prompts.answers.push_back(Answer::No);
    import(book, "2");
    ASSERT_EQ(prompts.asked.size(), 3U);
    EXPECT_EQ(prompts.asked[1].kind, Kind::OpenFile);
    EXPECT_EQ(prompts.asked[1].file.title, "Select Data Source:");
    EXPECT_EQ(prompts.asked[1].file.folder, QString::fromStdString(desktop.documents.string()));
    EXPECT_EQ(prompts.asked[1].file.filter,
              "All data, excel,text files(*.xl;*.xls;*.xlt;*.xla;*.xls;*.xlsx;*.xlsm;*.prn;*.txt;) (*)");
    // A workbook is only read from: "Open as read-only" would mean nothing here.
    EXPECT_FALSE(prompts.asked[1].file.showReadOnlyBox);
    EXPECT_EQ(prompts.asked[2].kind, Kind::Input);
    EXPECT_EQ(prompts.asked[2].message.text, "Enter the record (row) number to import:");
    EXPECT_EQ(prompts.asked[2].message.title, "QeL Desktop");
    EXPECT_EQ(grid->GetItem(2, 3), "r2 c3");
    EXPECT_EQ(grid->GetItem(3, 1), "");
    EXPECT_EQ(window.host.lblChangeStatus, "1");
    EXPECT_EQ(window.saves, 0);
}

TEST_F(ExcelCommandsWindowTest, ImportAnsweredYesSavesThroughTheSaveButtonAndStops)
{
    makeTable(30);
    window->lblChangeStatus = "1";
    prompts.answers = {Answer::Yes, Answer::Ok};
    prompts.files.push_back(std::nullopt); // the Save As dialog of the unsaved table, cancelled
    window->action("importfromexcel")->trigger();
    ASSERT_EQ(prompts.asked.size(), 3U);
    EXPECT_EQ(prompts.asked[0].message.text, "Save Changes?");
    EXPECT_EQ(prompts.asked[0].message.title, window->windowTitle());
    EXPECT_EQ(prompts.asked[0].message.buttons, Prompts::Buttons::YesNoCancel);
    EXPECT_EQ(prompts.asked[0].message.defaultButton, 3);
    EXPECT_EQ(prompts.asked[1].kind, Kind::SaveFile);
    EXPECT_EQ(prompts.asked[2].message.text, "Database was not saved!");
    EXPECT_EQ(prompts.unanswered, 0);
    EXPECT_EQ(grid->GetItem(2, 1), "");
    EXPECT_EQ(window->lblChangeStatus, "1");
}

TEST_F(ExcelCommandsWindowTest, ImportFillsTheTableKeepsItsShapeAndIsOneStepOfTheHistory)
{
    makeTable(30);
    prompts.inputs.push_back("Renamed"); // a column name, something to undo
    window->action("columnname")->trigger();
    ASSERT_TRUE(window->cmdUndo->isEnabled());
    prompts.reset();
    grid->SetItallic(1, 1, true);
    window->lblChangeStatus = "0"; // as just saved
    const QString book = makeWorkbook(40);
    import(book, "5");
    EXPECT_EQ(prompts.unanswered, 0);
    EXPECT_EQ(grid->ListCount(), 30);
    EXPECT_EQ(grid->ColumnCount(), 3);
    EXPECT_EQ(grid->GetItem(1, 1), "r1 c1");
    EXPECT_TRUE(grid->GetBold(1, 1));
    EXPECT_TRUE(grid->GetItallic(1, 1)); // flags are only ever set
    EXPECT_EQ(grid->GetColor(1, 1), 0x000000FFU);
    EXPECT_EQ(grid->GetItem(5, 3), "r5 c3");
    EXPECT_EQ(grid->GetItem(6, 1), "");
    EXPECT_EQ(grid->GetItem(30, 3), "last");
    EXPECT_EQ(window->lblChangeStatus, "1");
    // The import is the newest step; the rename before it is still there.
    const undo::History& history = window->undoCommands().history();
    EXPECT_EQ(undo::kindText(history.slot(history.pointer()).kind), "replacecells");
    EXPECT_EQ(undo::kindText(history.slot(history.pointer() - 1).kind), "columnname");
    EXPECT_TRUE(window->cmdUndo->isEnabled());
    EXPECT_EQ(grid->iSelected, 1);
    EXPECT_TRUE(grid->isVisible() || !window->isVisible());
    EXPECT_TRUE(window->PleaseWait->isHidden());
    EXPECT_EQ(window->PleaseWaitCaption->text(), "Exporting data into Microsoft Excel:");

    // More rows than the table holds: told, then only the table's rows.
    prompts.reset();
    window->lblChangeStatus = "0";
    import(book, "35");
    ASSERT_GE(prompts.asked.size(), 3U);
    EXPECT_EQ(prompts.asked[2].message.text, "Your request to import 35 into database with only 30 rows available.\r\n"
                                             "Rather then to enlarge database, QeL Desktop will import only 30 rows.");
    EXPECT_EQ(grid->ListCount(), 30);
    EXPECT_EQ(grid->GetItem(30, 4 - 1), "r30 c3");
}

TEST_F(ExcelCommandsTest, ImportEndsQuietlyOnNoRowsAndKeepsUnsavedEditsMarked)
{
    makeTable(30);
    const QString book = makeWorkbook(3);
    const struct {
        QString changed;
        std::optional<QString> answer;
    } cases[] = {{"0", "0"}, {"0", "-4"}, {"0", "abc"}, {"0", std::nullopt}, {"1", "0"}, {"1", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.value_or("(cancel)").toStdString() + " changed " + c.changed.toStdString());
        prompts.reset();
        window.host.lblChangeStatus = c.changed;
        if (c.changed == "1")
            prompts.answers.push_back(Answer::No);
        prompts.files.push_back(Prompts::FileResult{{book}, false, 0});
        prompts.inputs.push_back(c.answer);
        commands.importFromExcel();
        EXPECT_EQ(grid->GetItem(1, 1), "first");
        EXPECT_EQ(prompts.unanswered, 0);
        // A table with unsaved edits stays marked, so closing still asks to save them.
        EXPECT_EQ(window.host.lblChangeStatus, c.changed);
        EXPECT_EQ(window.historyClears, 0);
        EXPECT_TRUE(window.cellsSteps.isEmpty());
        EXPECT_TRUE(window.panel.isEmpty());
    }
    // No file chosen, or one that does not exist; the unsaved edits stay marked.
    prompts.reset();
    window.host.lblChangeStatus = "1";
    prompts.answers = {Answer::No, Answer::No};
    prompts.files.push_back(std::nullopt);
    commands.importFromExcel();
    EXPECT_EQ(window.host.lblChangeStatus, "1");
    prompts.files.push_back(Prompts::FileResult{{dir.filePath("gone.xlsx")}, false, 0});
    commands.importFromExcel();
    EXPECT_EQ(window.host.lblChangeStatus, "1");
    EXPECT_EQ(prompts.unanswered, 0);
    for (const auto& a : prompts.asked)
        EXPECT_NE(a.kind, Kind::Input);
    EXPECT_TRUE(window.panel.isEmpty());
}

TEST_F(ExcelCommandsTest, ImportShowsItsProgressMarksTheTableAndIsOneStepOfTheHistory)
{
    // Enough rows for the reader to report progress more than once.
    makeTable(2100);
    const QString book = makeWorkbook(2100);
    import(book, "2100");
    EXPECT_EQ(prompts.asked.size(), 2U);
    EXPECT_EQ(prompts.unanswered, 0);
    EXPECT_EQ(grid->GetItem(2100, 3), "r2100 c3");
    // The bar first counts the records, then a quarter of the cells asked for; the caption
    // changes once, when the first cell arrives.
    EXPECT_EQ(window.panel, (QStringList{"caption Importing data from Microsoft Excel:", "maximum 2101", "value 1",
                                         "show", "maximum 1575", "caption Importing selected data...", "hide",
                                         "caption " + kRestingCaption}));
    EXPECT_FALSE(window.panelShown);
    EXPECT_EQ(window.host.lblChangeStatus, "1");
    EXPECT_EQ(window.historyClears, 0);
    EXPECT_EQ(window.cellsSteps, (QStringList{"begin", "end"}));
    EXPECT_EQ(window.saves, 0);
    EXPECT_EQ(grid->iSelected, 1);
    EXPECT_TRUE(grid->isVisibleTo(&window.frame));
}

TEST_F(ExcelCommandsTest, ALargeImportWarnsOfItsDurationFromTheClock)
{
    makeTable(5000);
    const QString book = makeWorkbook(2);
    const struct {
        int mhz;
        QString rows;
        QString question; // empty: no question
        QString title;
    } cases[] = {
        {100, "1000",
         "Importing 1000  records with current system processor speed at 100 MHz, depending on the continence of "
         "importing records could take approximately up to 125 seconds  ( 2  minutes and 5 sec.) during which you "
         "will not be able to stop the importing process.\r\n"
         "                                             Start importing data now?",
         "Import Processing Time Warning ( 2 minutes) "},
        {100, "720",
         "Importing 720  records with current system processor speed at 100 MHz, depending on the continence of "
         "importing records could take approximately up to 90 seconds  ( 1  minutes and 30 sec.) during which you "
         "will not be able to stop the importing process.\r\n"
         "                                             Start importing data now?",
         "Import Processing Time Warning ( 1 minutes) "},
        {2000, "4800", {}, {}},
        {100, "498", {}, {}}, // below 499 rows there is no estimate
        {0, "1000", {}, {}},  // an unknown clock gives no estimate and does not stop the import
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows.toStdString() + " at " + std::to_string(c.mhz));
        prompts.reset();
        grid->ChangeItem(1, 1, "first");
        window.host.lblChangeStatus = "0";
        desktop.mhz = c.mhz;
        prompts.answers.push_back(Answer::No);
        import(book, c.rows);
        if (c.question.isEmpty()) {
            EXPECT_EQ(prompts.asked.size(), 2U);
            EXPECT_EQ(grid->GetItem(1, 1), "r1 c1");
            prompts.answers.clear();
            continue;
        }
        ASSERT_EQ(prompts.asked.size(), 3U);
        const Prompts::Message& m = prompts.asked[2].message;
        EXPECT_EQ(m.text, c.question);
        EXPECT_EQ(m.title, c.title);
        EXPECT_EQ(m.buttons, Prompts::Buttons::YesNo);
        EXPECT_EQ(m.icon, Prompts::Icon::Question);
        EXPECT_EQ(m.defaultButton, 2);
        EXPECT_EQ(grid->GetItem(1, 1), "first"); // No: nothing imported
    }
}

TEST_F(ExcelCommandsTest, ADamagedOrForeignFileIsReportedAndTheTableLeftAsItWas)
{
    makeTable(30);
    std::string bytes;
    {
        const QString book = makeWorkbook(3);
        QFile f(book);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll().toStdString();
    }
    const QString cut = dir.filePath("cut.xlsx");
    {
        QFile f(cut);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size() / 2));
    }
    import(cut, "3");
    ASSERT_EQ(prompts.asked.size(), 3U);
    EXPECT_EQ(prompts.asked[2].message.text,
              "The file " + cut +
                  " could not be imported. It is not a workbook, or it is damaged: the file is not a complete zip "
                  "archive.");
    EXPECT_EQ(prompts.asked[2].message.title, kExcelError);
    EXPECT_EQ(prompts.asked[2].message.icon, Prompts::Icon::Critical);
    EXPECT_EQ(grid->GetItem(1, 1), "first");
    EXPECT_EQ(window.host.lblChangeStatus, "0");
    EXPECT_EQ(window.historyClears, 0);
    EXPECT_EQ(window.cellsSteps, (QStringList{"begin", "end"})); // a step of no cells: none
    EXPECT_FALSE(window.panelShown);
    EXPECT_EQ(window.caption, kRestingCaption);
    EXPECT_TRUE(grid->isVisibleTo(&window.frame));

    // With the probe failed, the command says so and asks nothing else.
    prompts.reset();
    settings.set("lblEXCELSTATUS", "NERADI");
    commands.importFromExcel();
    ASSERT_EQ(prompts.asked.size(), 1U);
    EXPECT_EQ(prompts.asked[0].message.text, "QEL failed to initialize Microsoft Excel when started ");
    EXPECT_EQ(prompts.asked[0].message.title, kExcelError);
}

TEST_F(ExcelCommandsTest, TheStartUpProbeSetsTheStatus)
{
    SettingsStore fresh;
    EXPECT_EQ(fresh.get("lblEXCELSTATUS"), "NERADI");
    fs::create_directories(tempFolder());
    prompts.reset();
    probeExcel(fresh, prompts);
    EXPECT_EQ(fresh.get("lblEXCELSTATUS"), "RADI");
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_TRUE(fs::is_empty(tempFolder()));

    // A temporary folder that cannot be written: the probe fails with its message.
    const QByteArray home = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.filePath("nowhere/at/all").toLocal8Bit());
    probeExcel(fresh, prompts);
    qputenv("XDG_DATA_HOME", home);
    EXPECT_EQ(fresh.get("lblEXCELSTATUS"), "NERADI");
    ASSERT_EQ(prompts.asked.size(), 1U);
    EXPECT_EQ(prompts.asked[0].message.text, "QeL failed to initialize Microsoft Excel. You can still continue to use "
                                             "Orvik but your export to excel buttons will not be available");
    EXPECT_EQ(prompts.asked[0].message.title, kExcelError);
    EXPECT_EQ(prompts.asked[0].message.icon, Prompts::Icon::Critical);
}

TEST_F(ExcelCommandsTest, AnImportThatCutATextSaysSoAfterFillingTheTable)
{
    makeTable(30);
    const QString file = dir.filePath("long.csv");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(140000, 'x') + ",next\r\nsecond\r\n");
    }
    import(file, "2");
    ASSERT_FALSE(prompts.asked.empty());
    const auto& said = prompts.asked.back().message;
    EXPECT_EQ(said.text, "Not everything could be imported as it was: 1 text was longer than a cell holds (128 KB) "
                         "and cut.");
    EXPECT_EQ(said.title, kExcelError);
    EXPECT_EQ(said.icon, Prompts::Icon::Exclamation);
    EXPECT_EQ(grid->GetItem(1, 1).size(), static_cast<qsizetype>(textrules::MaxCellTextBytes));
    EXPECT_EQ(grid->GetItem(1, 2), "next");
    EXPECT_EQ(grid->GetItem(2, 1), "second");
}

// A wrong import can be taken back: Undo puts back every cell it replaced, formatting
// included, Redo puts the imported cells in again, and the history before it stays.
TEST_F(ExcelCommandsWindowTest, UndoTakesAnImportBackAndRedoDoesItAgain)
{
    makeTable(30);
    grid->SetItallic(1, 1, true);
    grid->SetColor(2, 2, 0x00808080);
    grid->SetUnderlined(3, 3, true);
    grid->ChangeItem(3, 3, "kept format");
    grid->SetBold(4, 1, true);           // a formatted cell without text
    window->action("AddRow")->trigger(); // an earlier step
    window->lblChangeStatus = "0";       // as just saved: the import asks nothing
    const CellStore before = grid->store();
    import(makeWorkbook(4), "4");
    ASSERT_EQ(prompts.unanswered, 0);
    const CellStore after = grid->store();
    ASSERT_EQ(grid->GetItem(3, 3), "r3 c3");
    ASSERT_TRUE(grid->GetBold(1, 1));

    window->lblChangeStatus = "0";
    window->cmdUndo->click();
    EXPECT_EQ(tableDifference(before, grid->store()), "");
    EXPECT_EQ(window->lblChangeStatus, "1");
    window->cmdRedo->click();
    EXPECT_EQ(tableDifference(after, grid->store()), "");
    window->cmdUndo->click();
    window->cmdUndo->click();
    EXPECT_EQ(grid->ListCount(), 30);
    EXPECT_EQ(grid->GetItem(1, 1), "first");
}

// Of a workbook with several sheets the person chooses the one to import, as File > Open asks;
// a cancelled choice imports nothing.
TEST_F(ExcelCommandsTest, AWorkbookOfSeveralSheetsAsksWhichOneToImport)
{
    makeTable(3);
    const QString book = dir.filePath("two.xlsx");
    runPython("wb = openpyxl.Workbook()\nwb.active.title = 'First'\nwb.active['A1'] = 'one'\n"
              "ws = wb.create_sheet('Second')\nws['A1'] = 'two'\nwb.save('" +
                  book.toStdString() + "')\n",
              dir.path().toStdString());
    for (const std::optional<QString>& chosen : {std::optional<QString>("Second"), std::optional<QString>()}) {
        SCOPED_TRACE(chosen.value_or("(cancel)").toStdString());
        prompts.reset();
        grid->ChangeItem(1, 1, "kept");
        window.host.lblChangeStatus = "0";
        prompts.files.push_back(Prompts::FileResult{{book}, false, 0});
        prompts.inputs.push_back("2");
        prompts.inputs.push_back(chosen);
        commands.importFromExcel();
        const auto choice = std::find_if(prompts.asked.begin(), prompts.asked.end(),
                                         [](const auto& a) { return a.kind == ScriptedPrompts::Asked::Kind::Choice; });
        ASSERT_NE(choice, prompts.asked.end());
        EXPECT_EQ(choice->message.text, "The workbook holds several sheets. Choose the one to import:");
        EXPECT_EQ(choice->items, (QStringList{"First", "Second"}));
        EXPECT_EQ(grid->GetItem(1, 1), chosen ? "two" : "kept");
    }
}
