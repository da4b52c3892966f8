/*
 * Tests the table exchange commands (opening CSV, tab-separated, workbook and SQLite files as a
 * new table, and exporting to CSV and SQLite) by driving a real main window through its menu
 * actions. ScriptedPrompts records every file dialog, message and choice in `asked` and answers
 * them from the `files`, `answers` and `inputs` queues the test fills before triggering an action.
 * A test then checks what was asked, the grid's store, the window title, the change status, the
 * settings and the files written. The fixture gives each test a fresh window whose Documents
 * folder lives in the temporary directory. Its first cell reads "before", so a refused or
 * cancelled open shows up as an unchanged cell.
 */
#include "dbfile/tabledocument.h"
#include "dialogs/cfiledialog.h"
#include "excel/openpyxl.h"
#include "excel/workbookwriter.h"
#include "exchange/csv.h"
#include "exchange/sqlitetable.h"
#include "grid/list.h"
#include "mainwindow/exchangecommands.h"
#include "mainwindow/filecommands.h"
#include "mainwindow/frmitems.h"
#include "settings/settingsstore.h"
#include "support/fakedesktop.h"
#include "support/itemswindowtest.h"
#include "support/sametable.h"
#include "table/cellstore.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "platform/scriptedprompts.h"
#pragma GCC diagnostic pop

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace fs = std::filesystem;
using Answer = Prompts::Answer;
using Kind = ScriptedPrompts::Asked::Kind;

namespace {

// The title expected once a table came from a file that is not a QEL database, so the window has
// no file of its own.
const QString kUnsaved = QStringLiteral("Database [ Unsaved ]");

// Exercises CSV quoting (a comma and double quotes in one cell), a non-ASCII UTF-8 cell and an
// empty row. The exported CSV below shows three data rows, so the store ends with row 2 left blank
// between the two filled ones.
CellStore sampleTable()
{
    CellStore s;
    s.setHeader(1, "Name");
    s.appendColumn(100, "Price");
    s.addRows(2);
    s.setCell(1, 1, Cell{"Tea, \"green\""});
    s.setCell(1, 2, Cell{"2.5"});
    s.setCell(3, 1, Cell{"\xC5\xBDiva"});
    return s;
}

// Reads the raw bytes in binary mode, so CRLF line ends survive for exact comparison.
std::string contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// sqlite3_exec runs every semicolon-separated statement in turn. The ASSERT inside this void
// helper only returns from the helper, not from the calling test.
void runSql(const fs::path& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// The commands through the real main window and its menus.
class ExchangeCommandsTest : public ItemsWindowTest {
  protected:
    // Change status "0" comes after ChangeItem, so the window counts the "before" cell as saved
    // and opens go straight to the file dialog. The test for unsaved changes sets it to "1"
    // itself. A zero panel delay lets the progress and cancel tests see the work panel during
    // their work.
    void SetUp() override
    {
        window = std::make_unique<frmItems>(prompts, settings);
        window->activate();
        window->workPanelDelayMs = 0;
        grid = window->List1;
        desktop.documents = folder / "Documents";
        fs::create_directories(desktop.documents);
        window->setDesktop(desktop);
        grid->ChangeItem(1, 1, "before");
        window->lblChangeStatus = "0";
    }

    // Queues the dialog's result before triggering, so the file dialog is always the first entry
    // in prompts.asked.
    void open(const fs::path& file)
    {
        prompts.files.push_back(Prompts::FileResult{{QString::fromStdString(file.string())}, false, 0});
        window->action("opentable")->trigger();
    }

    // Same as open, but for the named export action, whose save dialog takes the queued path.
    void exportTo(const char* action, const fs::path& file)
    {
        prompts.files.push_back(Prompts::FileResult{{QString::fromStdString(file.string())}, false, 0});
        window->action(action)->trigger();
    }

    // The temporary directory from the base fixture, so each test writes into its own folder.
    fs::path folder = dir.path().toStdString();
    FakeDesktop desktop;
    // Owned by the window; set in SetUp.
    List* grid = nullptr;
};

} // namespace

// One table written four ways. All must open to the same store with only the file dialog asked, an
// unsaved title, no pending change and no file name.
TEST_F(ExchangeCommandsTest, OpensCsvWorkbooksAndSqliteTablesAsANewTable)
{
    const CellStore table = sampleTable();
    // The writers report success as an empty error string.
    ASSERT_EQ(csv::writeTable(folder / "t.csv", table), "");
    ASSERT_EQ(sqlitetable::writeTable(folder / "t.sqlite", table), "");
    // A database is known by its first bytes, whatever its name.
    fs::copy_file(folder / "t.sqlite", folder / "t.data");
    // Rows and columns are taken from the table so the whole store goes into the workbook.
    excel::WriteOptions o;
    o.rows = table.listCount();
    o.columns = table.columnCount();
    ASSERT_TRUE(excel::writeWorkbook(table, folder / "t.xlsx", o).ok);
    // A workbook read back gets its headers as column letters, so the expected store swaps them
    // in.
    CellStore fromWorkbook = table;
    fromWorkbook.setHeader(1, "A");
    fromWorkbook.setHeader(2, "B");
    for (const auto& [name, expected] : std::vector<std::pair<std::string, CellStore>>{
             {"t.csv", table}, {"t.sqlite", table}, {"t.data", table}, {"t.xlsx", fromWorkbook}}) {
        SCOPED_TRACE(name);
        prompts.reset();
        // A saved-looking title before each open proves the open replaced it.
        window->setWindowTitle("Database [ old.QEL ]");
        open(folder / name);
        ASSERT_EQ(prompts.asked.size(), 1U) << prompts.messageTexts().join("|").toStdString();
        EXPECT_EQ(prompts.asked[0].kind, Kind::OpenFile);
        EXPECT_EQ(prompts.asked[0].file.title, "Open CSV, Excel or SQLite");
        EXPECT_EQ(tableDifference(expected, grid->store()), "");
        EXPECT_EQ(window->windowTitle(), kUnsaved);
        EXPECT_EQ(window->lblChangeStatus, "0");
        EXPECT_TRUE(grid->fileName().isEmpty());
    }
}

TEST_F(ExchangeCommandsTest, UnsavedChangesAreAskedAboutFirst)
{
    ASSERT_EQ(csv::writeTable(folder / "t.csv", sampleTable()), "");
    // Marks the table as changed, so the command asks to save before showing any file dialog.
    window->lblChangeStatus = "1";
    prompts.answers.push_back(Answer::Cancel);
    window->action("opentable")->trigger();
    // A Cancel to Save Changes? stops the command: no file dialog is asked and the grid keeps
    // "before".
    ASSERT_EQ(prompts.asked.size(), 1U);
    EXPECT_EQ(prompts.asked[0].message.text, "Save Changes?");
    EXPECT_EQ(grid->store().cell(1, 1).Text, "before");

    prompts.reset();
    // No discards the changes and the open continues with the queued file; unanswered 0 shows
    // every queued answer was used.
    prompts.answers.push_back(Answer::No);
    open(folder / "t.csv");
    EXPECT_EQ(prompts.messageTexts(), QStringList{"Save Changes?"});
    EXPECT_EQ(grid->store().cell(1, 1).Text, "Tea, \"green\"");
    EXPECT_EQ(prompts.unanswered, 0);
}

TEST_F(ExchangeCommandsTest, AmongSeveralTablesTheUserChoosesFromAList)
{
    // Two tables make the command ask which one to open instead of picking one itself.
    runSql(folder / "shop.db", "CREATE TABLE items (name); INSERT INTO items VALUES ('tea');"
                               "CREATE TABLE people (who); INSERT INTO people VALUES ('Ana');");
    open(folder / "shop.db");
    ASSERT_EQ(prompts.asked.size(), 2U);
    EXPECT_EQ(prompts.asked[1].kind, Kind::Choice);
    EXPECT_EQ(prompts.asked[1].message.text, "The database holds several tables. Choose the one to open:");
    EXPECT_EQ(prompts.asked[1].message.title, "Open CSV, Excel or SQLite");
    EXPECT_EQ(prompts.asked[1].items, (QStringList{"items", "people"}));
    // With no queued input the choice is cancelled, and the open then changes nothing.
    EXPECT_EQ(grid->store().cell(1, 1).Text, "before"); // cancelled

    prompts.reset();
    // A queued input answers the choice by the table's name.
    prompts.inputs.push_back(QStringLiteral("people"));
    open(folder / "shop.db");
    EXPECT_EQ(prompts.unanswered, 0);
    EXPECT_EQ(grid->store().header(1), "who");
    EXPECT_EQ(grid->store().cell(1, 1).Text, "Ana");
}

// A workbook of several sheets asks which one, with the same list the databases use.
TEST_F(ExchangeCommandsTest, AmongSeveralSheetsTheUserChoosesFromAList)
{
    // Writes a two-sheet workbook through openpyxl, so the sheet choice is tested on a file the
    // project's own writer did not make.
    runPython("wb = openpyxl.Workbook()\nwb.active.title = 'First'\nwb.active['A1'] = 'one'\n"
              "ws = wb.create_sheet('Second')\nws['A1'] = 'two'\nwb.save('" +
                  (folder / "two.xlsx").string() + "')\n",
              folder);
    open(folder / "two.xlsx");
    ASSERT_EQ(prompts.asked.size(), 2U);
    EXPECT_EQ(prompts.asked[1].kind, Kind::Choice);
    EXPECT_EQ(prompts.asked[1].message.text, "The workbook holds several sheets. Choose the one to open:");
    EXPECT_EQ(prompts.asked[1].message.title, "Open CSV, Excel or SQLite");
    EXPECT_EQ(prompts.asked[1].items, (QStringList{"First", "Second"}));
    EXPECT_EQ(grid->store().cell(1, 1).Text, "before"); // cancelled

    prompts.reset();
    prompts.inputs.push_back(QStringLiteral("Second"));
    open(folder / "two.xlsx");
    EXPECT_EQ(prompts.unanswered, 0);
    EXPECT_EQ(grid->store().cell(1, 1).Text, "two");
}

TEST_F(ExchangeCommandsTest, FilesBeyondTheLimitsOrNotTablesAreRefusedAndNothingChanges)
{
    // Builds a 33-name header "c1,c2,...,c33": the first pass adds "c1", each later pass ",c" plus
    // its number, one column past the 32 allowed.
    std::string wide;
    for (int c = 1; c <= 33; ++c)
        wide += (c > 1 ? ",c" : "c") + std::to_string(c);
    std::ofstream(folder / "wide.csv") << wide << "\r\n";
    // A single BLOB value, which a table cell cannot hold.
    runSql(folder / "pics.sqlite", "CREATE TABLE pics (data); INSERT INTO pics VALUES (x'00');");
    std::ofstream(folder / "notes.db") << "plain text";
    const struct {
        std::string file;
        QString text;
    } cases[] = {
        {"wide.csv", "Could not open wide.csv.\r\n\r\nThe header row has more than 32 columns."},
        {"pics.sqlite", "Could not open pics.sqlite.\r\n\r\nRecord 1 holds binary data (a BLOB) in column data, "
                        "which a table cannot hold."},
        {"notes.db", "Could not open notes.db.\r\n\r\nIt is not an SQLite database."},
    };
    // Each refusal must show exactly its critical message and leave the cell and the titled window
    // as they were.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        prompts.reset();
        window->setWindowTitle("Database [ old.QEL ]");
        open(folder / c.file);
        ASSERT_NE(prompts.lastMessage(), nullptr);
        EXPECT_EQ(prompts.lastMessage()->text, c.text);
        EXPECT_EQ(prompts.lastMessage()->icon, Prompts::Icon::Critical);
        EXPECT_EQ(grid->store().cell(1, 1).Text, "before");
        EXPECT_EQ(window->windowTitle(), "Database [ old.QEL ]");
    }
}

TEST_F(ExchangeCommandsTest, ExportsWriteCsvAndSqliteAndAskBeforeReplacingAFile)
{
    grid->store() = sampleTable();
    // The extra Cell values must not reach the CSV, which holds text only.
    grid->store().setCell(1, 1, Cell{"Tea, \"green\"", 0x0000FF, true});
    exportTo("exporttocsv", folder / "out.csv");
    // Fields with a comma or quote are quoted and inner quotes doubled; lines end in CRLF, and the
    // empty row becomes a lone comma.
    EXPECT_EQ(contents(folder / "out.csv"), "Name,Price\r\n"
                                            "\"Tea, \"\"green\"\"\",2.5\r\n"
                                            ",\r\n"
                                            "\xC5\xBDiva,\r\n");
    ASSERT_EQ(prompts.asked.size(), 1U);
    EXPECT_EQ(prompts.asked[0].file.title, "Export to CSV File");

    // Given a path without an extension, the SQLite export writes to out.sqlite.
    exportTo("exporttosqlite", folder / "out");
    CellStore back;
    ASSERT_TRUE(sqlitetable::readTable(folder / "out.sqlite", back).ok());
    EXPECT_EQ(tableDifference(grid->store(), back), "");

    // An existing file is replaced only when the user says so.
    for (const Answer answer : {Answer::No, Answer::Yes}) {
        prompts.reset();
        std::ofstream(folder / "old.csv") << "keep";
        prompts.answers.push_back(answer);
        exportTo("exporttocsv", folder / "old.csv");
        ASSERT_EQ(prompts.messageTexts(),
                  QStringList{QString::fromStdString((folder / "old.csv").string()) + " already exists. Replace it?"});
        EXPECT_EQ(contents(folder / "old.csv") == "keep", answer == Answer::No);
    }

    prompts.reset();
    const fs::path missing = folder / "no" / "such.sqlite";
    // A missing folder gives a single error message and is not created.
    exportTo("exporttosqlite", missing);
    EXPECT_EQ(prompts.messageTexts(), QStringList{"Could not export to " + QString::fromStdString(missing.string()) +
                                                  ": No such file or directory. No file was changed."});
    EXPECT_FALSE(fs::exists(folder / "no"));

    // A cancelled dialog writes nothing.
    prompts.reset();
    // Nothing queued for the dialog, so it is cancelled and no message follows.
    window->action("exporttosqlite")->trigger();
    EXPECT_EQ(prompts.asked.size(), 1U);
}

// An export onto a database adds its table; one of the same name is replaced only after a Yes
// (No by default), and the database's other tables stay.
TEST_F(ExchangeCommandsTest, AnExportOntoADatabaseAsksBeforeReplacingItsTable)
{
    // The target database already holds another table, which must survive every export below.
    runSql(folder / "shop.sqlite", "CREATE TABLE items (name); INSERT INTO items VALUES ('tea');");
    grid->store() = sampleTable();
    // The first export adds a table named after the file, with no question.
    exportTo("exporttosqlite", folder / "shop.sqlite");
    EXPECT_EQ(prompts.messageTexts(), QStringList{});
    // A changed cell tells a replaced table from a kept one when read back.
    grid->store().setCell(2, 1, Cell{"new"});
    for (const Answer answer : {Answer::No, Answer::Yes}) {
        prompts.reset();
        prompts.answers.push_back(answer);
        exportTo("exporttosqlite", folder / "shop.sqlite");
        ASSERT_EQ(prompts.messageTexts(), QStringList{"shop.sqlite already holds a table named shop. Replace it?"});
        EXPECT_EQ(prompts.asked.back().message.buttons, Prompts::Buttons::YesNo);
        // Checks the default button the replace question is asked with.
        EXPECT_EQ(prompts.asked.back().message.defaultButton, 2);
        CellStore back;
        ASSERT_TRUE(sqlitetable::readTable(folder / "shop.sqlite", back, "shop").ok());
        // Row 2 is blank in the old export, so it reads "" when No kept it and "new" when Yes
        // replaced it.
        EXPECT_EQ(back.cell(2, 1).Text, answer == Answer::Yes ? "new" : "");
    }
    CellStore items;
    ASSERT_TRUE(sqlitetable::readTable(folder / "shop.sqlite", items, "items").ok());
    EXPECT_EQ(items.cell(1, 1).Text, "tea");
}

// Long opens and exports put the progress panel up with their caption, move the bar, and
// take the panel down again with the caption it had.
TEST_F(ExchangeCommandsTest, LongWorkShowsItsProgressAndPutsThePanelAway)
{
    CellStore big;
    // A fresh store already has one row, so adding 11999 gives 12000, as the ListCount check after
    // opening confirms. That many rows is enough for the commands to show progress.
    big.addRows(12000 - 1);
    for (int r = 1; r <= big.listCount(); ++r)
        big.setCell(r, 1, Cell{"r" + std::to_string(r)});
    ASSERT_EQ(csv::writeTable(folder / "big.csv", big), "");
    const QString resting = window->PleaseWaitCaption->text();
    struct Seen {
        QString caption;
        int value;
    };
    std::vector<Seen> seen;
    // Records the caption and value only while the panel is showing, so updates outside long work
    // are not counted.
    QObject::connect(window->ProgressBar1, &QProgressBar::valueChanged, [&](int value) {
        if (!window->PleaseWait->isHidden())
            seen.push_back({window->PleaseWaitCaption->text(), value});
    });
    open(folder / "big.csv");
    ASSERT_EQ(grid->ListCount(), 12000);
    exportTo("exporttosqlite", folder / "big.sqlite");
    ASSERT_FALSE(seen.empty());
    // The first update belongs to the open and the last to the export; the last value must have
    // moved past zero.
    EXPECT_EQ(seen.front().caption, "Open Table...");
    EXPECT_EQ(seen.back().caption, "Exporting Table...");
    EXPECT_GT(seen.back().value, 0);
    EXPECT_TRUE(window->PleaseWait->isHidden());
    EXPECT_EQ(window->PleaseWaitCaption->text(), resting);
}

// A database that works on without a row (a view that never ends) can be stopped: the panel
// offers Cancel, the window keeps answering, and the table stays as it was without a message.
TEST_F(ExchangeCommandsTest, AnEndlessDatabaseReadIsCancelledFromThePanel)
{
    // The recursive view keeps producing 1 and never a row with x=2, so reading it never ends on
    // its own.
    runSql(folder / "loop.db", "CREATE VIEW v AS WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x FROM r) "
                               "SELECT x FROM r WHERE x=2;");
    window->setWindowTitle("Database [ old.QEL ]");
    bool offered = false;
    QTimer clicker;
    // Polls every 100 ms and clicks Cancel once the panel shows it. The click can only land if the
    // window keeps handling events during the read.
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (window->cmdCancelWork->isHidden())
            return;
        offered = window->PleaseWaitCaption->text() == "Open Table...";
        QTest::mouseClick(window->cmdCancelWork, Qt::LeftButton);
    });
    clicker.start(100);
    open(folder / "loop.db");
    clicker.stop();
    EXPECT_TRUE(offered);
    // A cancelled read gives no error message, only the file dialog.
    EXPECT_EQ(prompts.asked.size(), 1U); // the file dialog, no message
    EXPECT_EQ(grid->store().cell(1, 1).Text, "before");
    EXPECT_EQ(window->windowTitle(), "Database [ old.QEL ]");
    EXPECT_TRUE(window->PleaseWait->isHidden());
    EXPECT_TRUE(window->cmdCancelWork->isHidden());
}

// The dialogs' texts come from the format registry and read as they always have; a format the
// registry knows by its extension alone (tab-separated text) opens through the same command.
TEST_F(ExchangeCommandsTest, DialogsShowTheirFormatsAndATabSeparatedFileOpens)
{
    // Commas inside tab-separated values must stay in their cells, which shows the file was split
    // on tabs.
    std::ofstream(folder / "t.tsv", std::ios::binary) << "Name\tNote\r\nTea, green\t2,5\r\n";
    open(folder / "t.tsv");
    ASSERT_EQ(prompts.asked.size(), 1U) << prompts.messageTexts().join("|").toStdString();
    // The filters as the dialog's texts have always been written.
    const auto asShown = [this](const QString& filter) {
        cFileDialog dialog(prompts);
        dialog.Filter = filter;
        return dialog.qtFilter();
    };
    EXPECT_EQ(prompts.asked[0].file.filter,
              asShown("CSV, Excel or SQLite (*.csv;*.txt;*.xlsx;*.xlsm;*.sqlite;*.sqlite3;*.db)|"
                      "*.csv;*.txt;*.xlsx;*.xlsm;*.sqlite;*.sqlite3;*.db|All Files|*|"));
    EXPECT_EQ(grid->store().header(2), "Note");
    EXPECT_EQ(grid->store().cell(1, 1).Text, "Tea, green");
    EXPECT_EQ(grid->store().cell(1, 2).Text, "2,5");

    const struct {
        const char* action;
        QString title;
        QString filter;
    } exports[] = {{"exporttocsv", "Export to CSV File", "CSV File|*.csv|"},
                   {"exporttosqlite", "Export to SQLite Database", "SQLite Database|*.sqlite;*.db|"}};
    // Both export dialogs are cancelled; only their titles and filters are checked.
    for (const auto& e : exports) {
        prompts.reset();
        window->action(e.action)->trigger(); // cancelled
        ASSERT_EQ(prompts.asked.size(), 1U);
        EXPECT_EQ(prompts.asked[0].file.title, e.title);
        EXPECT_EQ(prompts.asked[0].file.filter, asShown(e.filter));
    }
}

// The open and export dialogs start where the person last used them (each export format on
// its own), else in the table's folder, else in Documents; the settings file keeps them.
TEST_F(ExchangeCommandsTest, DialogsStartInTheFolderLastUsedForTheirKindOfFile)
{
    const fs::path tables = folder / "tables";
    const fs::path sent = folder / "sent";
    fs::create_directories(tables);
    fs::create_directories(sent);
    ASSERT_EQ(csv::writeTable(tables / "t.csv", sampleTable()), "");
    // Returns the start folder of the first open or save dialog asked, or "no dialog" if none
    // came.
    const auto startsIn = [this](const std::function<void()>& act) {
        prompts.reset();
        act();
        for (const auto& asked : prompts.asked) {
            if (asked.kind == ScriptedPrompts::Asked::Kind::OpenFile ||
                asked.kind == ScriptedPrompts::Asked::Kind::SaveFile)
                return fs::path(asked.file.folder.toStdString());
        }
        return fs::path("no dialog");
    };
    const auto cancelled = [this](const char* action) { return [this, action] { window->action(action)->trigger(); }; };
    // With no folder remembered, a dialog starts in Documents. A completed open still started
    // there, but the next open starts where that file was.
    EXPECT_EQ(startsIn(cancelled("opentable")), desktop.documents);
    EXPECT_EQ(startsIn([&] { open(tables / "t.csv"); }), desktop.documents);
    EXPECT_EQ(startsIn(cancelled("opentable")), tables);
    // CSV export remembers its own folder; a later SQLite export still starts in Documents.
    EXPECT_EQ(startsIn(cancelled("exporttocsv")), desktop.documents);
    EXPECT_EQ(startsIn([&] { exportTo("exporttocsv", sent / "out.csv"); }), desktop.documents);
    EXPECT_EQ(startsIn(cancelled("exporttocsv")), sent);
    EXPECT_EQ(startsIn(cancelled("exporttosqlite")), desktop.documents); // its own kind of file
    // The remembered folders are kept in settings under separate keys.
    EXPECT_EQ(settings.get("TableOpenFolder"), tables.string());
    EXPECT_EQ(settings.get("TableExportFolderCSV"), sent.string());

    // A table with a file: its folder comes before Documents; a folder gone since is passed over.
    window->document().takeFile((tables / "t.QEL").string(), false, {}, nullptr);
    EXPECT_EQ(startsIn(cancelled("exporttosqlite")), tables);
    // Once the remembered CSV folder is gone, the CSV export falls back to the table's folder.
    fs::remove_all(sent);
    EXPECT_EQ(startsIn(cancelled("exporttocsv")), tables);
}

// A table taken from another kind of file keeps its source: Save As proposes the source's name
// with .QEL beside it, and the source is a recent file that takes the table in again.
TEST_F(ExchangeCommandsTest, ATableFromAnotherFileIsProposedBesideItAndComesBackFromTheRecentFiles)
{
    const fs::path shop = folder / "shop";
    fs::create_directories(shop);
    ASSERT_EQ(csv::writeTable(shop / "prices.csv", sampleTable()), "");
    // Opening a non-QEL file keeps the window unsaved but adds the source to the recent files,
    // titled by its file name.
    open(shop / "prices.csv");
    ASSERT_EQ(grid->store().cell(1, 1).Text, sampleTable().cell(1, 1).Text);
    EXPECT_EQ(window->windowTitle(), "Database [ Unsaved ]");
    EXPECT_EQ(settings.recentFile(1).path, (shop / "prices.csv").string());
    EXPECT_EQ(settings.recentFile(1).title, "prices.csv");

    prompts.reset();
    // Save As proposes the source's folder and its name with a .QEL extension.
    window->fileCommands()->SaveAs(); // cancelled
    ASSERT_FALSE(prompts.asked.empty());
    EXPECT_EQ(prompts.asked[0].kind, ScriptedPrompts::Asked::Kind::SaveFile);
    EXPECT_EQ(fs::path(prompts.asked[0].file.folder.toStdString()), shop);
    EXPECT_EQ(prompts.asked[0].file.fileName, "prices.QEL");

    // A pending change makes reopening from the recent list ask Save Changes? first.
    grid->ChangeItem(1, 1, "changed");
    prompts.reset();
    prompts.answers.push_back(Prompts::Answer::No); // Save Changes? No
    // Reopening reloads the source, proposes the .QEL beside it again, and leaves the document
    // unchanged.
    window->fileCommands()->openRecent(1);
    EXPECT_EQ(prompts.messageTexts().size(), 1);
    EXPECT_EQ(grid->store().cell(1, 1).Text, sampleTable().cell(1, 1).Text);
    EXPECT_EQ(window->document().proposedFile(), (shop / "prices.QEL").string());
    EXPECT_FALSE(window->document().isChanged());
}
