// What a user does to a table and what the window makes of it: every change is asked
// about at close, a small table of the user's stays as it is, a read-only table is never
// written, and the grid shows each cell under its own header after a width change.
#include "custombuttons/buttonexample.h"
#include "custombuttons/buttonfile.h"
#include "dbfile/dbreader.h"
#include "dbfile/dbwriter.h"
#include "dialogs/frmselectcolor.h"
#include "dialogs/twips.h"
#include "grid/lbltxt.h"
#include "mainwindow/custombuttoncommands.h"
#include "mainwindow/findbar.h"
#include "mainwindow/formatcommands.h"
#include "mainwindow/frmbalance.h"
#include "mainwindow/frmfilesearch.h"
#include "platform/clipboard.h"
#include "platform/programfolder.h"
#include "platform/qtprompts.h"
#include "qtconvert/qtcolour.h"
#include "support/modaldialogs.h"
#include "support/sametable.h"
#include "support/shownwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

using Answer = Prompts::Answer;
namespace fs = std::filesystem;

namespace {

// Extends the shown-window fixture with helpers to build a saved-looking table, to close the
// window while watching for the save question, to drag a column border, and to write, read and
// open files held in the fixture's temporary folder.
class TableChangesTest : public ShownWindowTest {
  protected:
    // Names and cities in two columns; the table then counts as just saved.
    void cleanTable()
    {
        grid->SetColumnHeader(1, "Name");
        grid->AddColumn(0, 90, "City");
        for (int r = 1; r <= 6; ++r) {
            grid->ChangeItem(r, 1, QString("n%1").arg(r));
            grid->ChangeItem(r, 2, QString("c%1").arg(r));
        }
        // Set after the fills, so the fills themselves count as saved.
        window->lblChangeStatus = "0";
    }

    // Closes the window as its frame button does, cancelling any question; true when
    // "Save Changes?" was asked. A window that closed without asking is shown again.
    bool closeAsksToSave()
    {
        prompts.reset();
        // Cancel answers the first question, so a close that asks is refused and the window stays
        // up for the next step.
        prompts.answers = {Answer::Cancel};
        window->close();
        // Counts as asked only when exactly this one message was shown; no message, or any other,
        // counts as not asked.
        const bool asked = prompts.messageTexts() == QStringList{"Save Changes?"};
        if (asked) {
            EXPECT_TRUE(window->isVisible()) << "Cancel keeps the window open";
        } else {
            window->show();
            // Reactivating and waiting puts keyboard focus back in the window for whatever the
            // test clicks or types next.
            QApplication::setActiveWindow(window.get());
            EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        }
        prompts.reset();
        return asked;
    }

    void dragBorder(int column, int dx)
    {
        // The right border of the column in grid coordinates: the data area's left edge, plus the
        // column's offset, plus its width.
        const int edge = grid->dataLeft() + grid->columnLeft(column) + grid->GetWidthColumn(column);
        QTest::mousePress(grid, Qt::LeftButton, Qt::NoModifier, QPoint(edge, 10));
        // The move is built by hand so it carries the held left button, and it is sent straight to
        // the grid between the press and the release.
        QMouseEvent move(QEvent::MouseMove, QPointF(edge + dx, 10), grid->mapToGlobal(QPointF(edge + dx, 10)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid, &move);
        QTest::mouseRelease(grid, Qt::LeftButton, Qt::NoModifier, QPoint(edge + dx, 10));
    }

    QString writeFile(const QString& name, const CellStore& table) const
    {
        const QString file = dir.filePath(name);
        dbfile::WriteOptions o;
        o.password = "!Kop#5&R";
        // The check sits inside the helper, so a failed write marks the calling test and the path
        // is still returned.
        EXPECT_TRUE(dbfile::writeDatabase(file.toStdString(), table, o).ok);
        return file;
    }

    static std::string bytesOf(const QString& file)
    {
        std::ifstream in(file.toStdString(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    void open(const QString& file, bool readOnly)
    {
        prompts.reset();
        // Queues one file result carrying the read-only flag for the Open prompt. The resets on
        // both sides keep answers left from earlier steps from reaching this one, or the next.
        prompts.files = {Prompts::FileResult{{file}, readOnly, 0}};
        window->cmdOpen->click();
        prompts.reset();
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(TableChangesTest, EveryKindOfEditMakesClosingAskToSave)
{
    // Each case names an edit for SCOPED_TRACE and holds a callable that performs it on a clean
    // table.
    struct Case {
        const char* edit;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"Replace All in the find bar",
         [&] {
             // Replace All swaps every "n" in the list for "name ", which changes the names in
             // column 1.
             window->cmdFind->click();
             window->Find->txttoFind->setText("n");
             window->Find->txttoReplace->setText("name ");
             window->Find->ReplaceAll->setChecked(true);
             QTest::mouseClick(window->Find->ReplaceInList, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
         }},
        {"typing in the text bar",
         [&] {
             clickCell(2, 1);
             QTest::mouseClick(window->TextText, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
             QTest::keyClicks(window->TextText, "bar");
         }},
        {"Bold", [&] { clickCell(2, 1), window->cmdBold->click(); }},
        {"Italic", [&] { clickCell(2, 1), window->cmdItalic->click(); }},
        {"Underline", [&] { clickCell(2, 1), window->cmdUnderlined->click(); }},
        {"a colour chosen in Select Color",
         [&] {
             clickCell(2, 1);
             window->cmdFontColor->click();
             frmSelectColor* dialog = window->formatCommands().colourDialog();
             QTest::mouseClick(dialog->selected, Qt::LeftButton);
             dialog->Command3->click();
         }},
        {"Paste Formated Text",
         [&] {
             // Copies cell (3,2) and pastes it with its format over cell (2,1), which changes the
             // cell's text.
             clickCell(3, 2);
             window->action("Copy")->trigger();
             clickCell(2, 1);
             window->action("paste")->trigger();
         }},
        {"Column Name",
         [&] {
             clickCell(2, 2);
             // The queued input answers the name prompt that Column Name shows.
             prompts.inputs = {QString("Town")};
             window->action("columnname")->trigger();
         }},
        {"dragging a column border", [&] { dragBorder(1, 40); }},
        {"typing in a cell", [&] { clickCell(4, 2), QTest::keyClicks(focusedBox(), "x"); }},
        // As a custom button run or an import writes: past the grid, into its store.
        {"a cell written straight into the store", [&] { grid->store().setCell(2, 1, Cell{"direct"}); }},
        {"a record inserted straight into the store", [&] { grid->store().addRow("first", 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        // Each case starts from a new list and a clean table, so no earlier case's change can
        // trigger the question.
        window->NEWLIST();
        cleanTable();
        EXPECT_FALSE(closeAsksToSave()) << "nothing changed yet";
        const CellStore before = grid->store();
        c.run();
        // Fails when every probe still matches (record count, cell (2,1), the second header, the
        // first width and two grid texts), so each case must change at least one of them before
        // the close check means anything.
        ASSERT_FALSE(before.listCount() == grid->store().listCount() && before.cell(2, 1) == grid->store().cell(2, 1) &&
                     before.header(2) == grid->store().header(2) && before.width(1) == grid->store().width(1) &&
                     grid->GetItem(1, 1) == "n1" && grid->GetItem(4, 2) == "c4")
            << "the edit changed nothing";
        EXPECT_TRUE(closeAsksToSave());
        // Marks the table as saved again before the next case's NEWLIST.
        window->lblChangeStatus = "0";
    }
}

TEST_F(TableChangesTest, AOneRecordOneColumnFileKeepsItsTableAtTheNextActivation)
{
    // A single header, a single record and a single column: the smallest table a file can hold.
    CellStore only;
    only.setHeader(1, "Name");
    only.setCell(1, 1, Cell{"only row"});
    const QString file = writeFile("only.QEL", only);
    window->action("password")->setChecked(false);
    open(file, false);
    ASSERT_EQ(window->windowTitle(), "Database [ only.QEL ]");
    window->activate(); // as when a dialog closes
    EXPECT_EQ(grid->ColumnCount(), 1);
    EXPECT_EQ(grid->ListCount(), 1);
    EXPECT_EQ(grid->GetColumnHeader(1), "Name");
    EXPECT_EQ(grid->GetItem(1, 1), "only row");
    // The reactivation must neither replace the table nor mark it as changed.
    EXPECT_EQ(window->lblChangeStatus, "0");
    window->Save();
    CellStore read;
    // Reading it back with default options shows that the save wrote the same header and cell
    // text.
    ASSERT_TRUE(dbfile::readDatabase(file.toStdString(), read, {}).opened());
    EXPECT_EQ(read.header(1), "Name");
    EXPECT_EQ(read.cell(1, 1).Text, "only row");
}

TEST_F(TableChangesTest, ATableShrunkToOneRecordByTheUserIsNotReplaced)
{
    clickCell(1, 1);
    QTest::keyClicks(focusedBox(), "last");
    // Deletes record 2 twenty-nine times with Ctrl+Delete, so the count falls from 29 to 1 and
    // only record 1, holding "last", remains.
    for (int i = 1; i < 30; ++i) {
        // Two clicks on one spot would make a double click.
        QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, cellPoint(2, 1) + QPoint(i % 2 == 0 ? 30 : -30, 0));
        ASSERT_NE(focusedBox(), nullptr) << i;
        QTest::keyClick(focusedBox(), Qt::Key_Delete, Qt::ControlModifier);
        ASSERT_EQ(grid->ListCount(), 30 - i);
    }
    ASSERT_EQ(grid->ListCount(), 1);
    ASSERT_EQ(grid->ColumnCount(), 1);
    window->activate();
    EXPECT_EQ(grid->ListCount(), 1);
    EXPECT_EQ(grid->GetItem(1, 1), "last");
    // The lone column also keeps its width through the reactivation.
    EXPECT_EQ(grid->GetWidthColumn(1), 220);
    EXPECT_TRUE(closeAsksToSave());
    // New is the bare grid again, which becomes the default table.
    prompts.answers = {Answer::No};
    // Answering No discards the one-record table. New then builds the 30-record default and counts
    // it as unchanged.
    window->NEWLIST();
    EXPECT_EQ(grid->ListCount(), 30);
    EXPECT_EQ(window->lblChangeStatus, "0");
}

TEST_F(TableChangesTest, AReadOnlyTableIsNeverMarkedNorWritten)
{
    CellStore table;
    table.setHeader(1, "A");
    table.addRows(2);
    table.setCell(1, 1, Cell{"stored"});
    const QString file = writeFile("ro.QEL", table);
    // The file's bytes are taken before the open, to prove afterwards that nothing wrote to it.
    const std::string bytes = bytesOf(file);
    open(file, true);
    ASSERT_EQ(window->windowTitle(), "Qel READ-ONLY [ro.QEL ]");

    clickCell(1, 1);
    // A Return, Bold, a rename with its answer queued, an undo and a border drag each try to
    // change the table; none of them may set the change status.
    QTest::keyClick(grid, Qt::Key_Return); // the grid reports the key to the window
    window->cmdBold->click();
    prompts.inputs = {QString("Renamed")};
    window->action("columnname")->trigger();
    window->cmdUndo->click();
    dragBorder(1, 30);
    EXPECT_EQ(window->lblChangeStatus, "0");
    EXPECT_FALSE(closeAsksToSave());

    // Even a save asked for directly leaves the file alone.
    window->lblChangeStatus = "1";
    EXPECT_FALSE(closeAsksToSave());
    window->Save();
    window->NEWLIST();
    // Neither the save nor New showed any message.
    EXPECT_EQ(prompts.messageTexts(), QStringList{});
    EXPECT_EQ(bytesOf(file), bytes);
    EXPECT_EQ(grid->ListCount(), 30) << "New clears the read-only table without asking";
    window->lblChangeStatus = "0";
}

// Whatever would change a read-only table is off or refused, so New has nothing to drop.
TEST_F(TableChangesTest, NothingChangesAReadOnlyTableInMemory)
{
    // Writes the example custom button into the program folder and runs it once. Together with the
    // find bar and the colour picker, this leaves these tools open before the read-only file is
    // loaded.
    const fs::path button = custombuttons::buttonFilePath(programFolder(), custombuttons::buttonName(1));
    fs::create_directories(button.parent_path());
    std::ofstream(button, std::ios::binary) << exampleButtonFile(); // sums records 1-5 of column 2 into 6
    window->action("button1")->trigger();
    window->cmdFind->click();
    window->cmdFontColor->click(); // the picker stays open from before the read-only open
    CellStore table;
    table.setHeader(1, "A");
    table.appendColumn(100, "B");
    table.addRows(5);
    for (int r = 1; r <= 5; ++r)
        table.setCell(r, 2, Cell{std::to_string(r)});
    open(writeFile("ro.QEL", table), true);
    ASSERT_EQ(window->windowTitle(), "Qel READ-ONLY [ro.QEL ]");
    const CellStore before = grid->store();

    clickCell(1, 2);
    // Each attempt gets the input it would need to succeed, so a refusal shows in the table and
    // not as a missing input: clipboard text, a column name, a search and replacement with Replace
    // All, and the already-open picker.
    clipboard::setText("pasted");
    prompts.inputs = {QString("Renamed")};
    window->Find->txttoFind->setText("5");
    window->Find->txttoReplace->setText("x");
    window->Find->ReplaceAll->setChecked(true);
    frmSelectColor* picker = window->formatCommands().colourDialog();
    const std::pair<const char*, std::function<void()>> attempts[] = {
        {"Column Name", [&] { window->action("columnname")->trigger(); }},
        {"Paste Formated Text", [&] { window->action("paste")->trigger(); }},
        {"Bold", [&] { QTest::mouseClick(window->cmdBold, Qt::LeftButton); }},
        {"Italic", [&] { QTest::mouseClick(window->cmdItalic, Qt::LeftButton); }},
        {"Underline", [&] { QTest::mouseClick(window->cmdUnderlined, Qt::LeftButton); }},
        {"a colour chosen",
         [&] {
             QTest::mouseClick(picker->selected, Qt::LeftButton);
             picker->Command3->click();
         }},
        {"custom button", [&] { QTest::mouseClick(window->cmdCustomButton[0], Qt::LeftButton); }},
        {"Replace", [&] { QTest::mouseClick(window->Find->ReplaceInList, Qt::LeftButton); }},
        {"Sort A to Z", [&] { window->action("sortatoz")->trigger(); }},
        {"Sort Z to A", [&] { window->action("sortztoa")->trigger(); }},
    };
    // Both sort actions are switched off for the read-only table, and they are still triggered
    // below to prove the trigger does nothing.
    EXPECT_FALSE(window->action("sortatoz")->isEnabled());
    EXPECT_FALSE(window->action("sortztoa")->isEnabled());
    for (const auto& [name, attempt] : attempts) {
        SCOPED_TRACE(name);
        const CellStore was = grid->store();
        // Only this attempt's prompts are counted, and a refused edit must not show any message.
        prompts.asked.clear();
        attempt();
        // An empty difference means the attempt left the store exactly as it was.
        EXPECT_EQ(tableDifference(was, grid->store()), "");
        EXPECT_TRUE(prompts.asked.empty()) << prompts.messageTexts().join(" | ").toStdString();
    }
    // The table is still the one loaded from the file, so New has nothing to ask about.
    EXPECT_EQ(tableDifference(before, grid->store()), "");
    prompts.reset();
    window->cmdNew->click();
    EXPECT_TRUE(prompts.asked.empty());
    // Removes the button file so later tests do not find it in the program folder.
    fs::remove(button);
}

TEST_F(TableChangesTest, AfterAWidthChangeEachCellIsDrawnUnderItsOwnHeader)
{
    grid->SetColumnHeader(1, "A");
    grid->AddColumn(0, 100, "B");
    grid->AddColumn(0, 100, "C");
    // Writes "a1", "b1" and "c1" under the headers A, B and C, so a cell drawn under the wrong
    // header would show up in the comparison.
    for (int c = 1; c <= 3; ++c)
        grid->ChangeItem(1, c, QString("%1%2").arg(QChar('a' + c - 1)).arg(1));
    window->resize(700, 400);
    QApplication::processEvents();
    // What the screen shows (the window's backing store) against a fresh drawing of the grid.
    const auto shownMatchesDrawn = [&] {
        QApplication::processEvents();
        const QImage drawn = grid->grab().toImage();
        const QPoint at = grid->mapTo(window.get(), QPoint(0, 0));
        // Grabs the grid's rectangle from the window as the screen shows it and converts it to the
        // fresh drawing's pixel format, so the two images can be compared with ==.
        const QImage shown = window->screen()
                                 ->grabWindow(window->winId(), at.x(), at.y(), grid->width(), grid->height())
                                 .toImage()
                                 .convertToFormat(drawn.format());
        return shown.size() == drawn.size() && shown == drawn;
    };
    // Checks that the two images match before any change, so a later mismatch points at the width
    // change and not at the method.
    ASSERT_TRUE(shownMatchesDrawn()) << "the comparison itself holds before any change";
    const int width = grid->GetWidthColumn(1);
    dragBorder(1, 50);
    EXPECT_EQ(grid->GetWidthColumn(1), width + 50);
    EXPECT_TRUE(shownMatchesDrawn()) << "widening";
    dragBorder(1, -80);
    EXPECT_TRUE(shownMatchesDrawn()) << "narrowing";
    // Undo takes back only the narrowing, so the width returns to its widened value.
    window->cmdUndo->click();
    EXPECT_EQ(grid->GetWidthColumn(1), width + 50);
    EXPECT_TRUE(shownMatchesDrawn()) << "undoing a width";
    window->lblChangeStatus = "0";
}

TEST_F(TableChangesTest, TheColourIndicatorShowsTheCurrentCellsColour)
{
    // The colour the indicator box shows on screen, in the middle of the box.
    const auto shown = [&] {
        const QImage box = window->Picture1->grab().toImage();
        // Reads the middle pixel of the indicator box and converts it to the program's colour
        // number.
        return fromQColor(box.pixelColor(box.width() / 2, box.height() / 2));
    };
    grid->ChangeItem(2, 1, "red");
    grid->SetColor(2, 1, 0x000000FF);
    grid->ChangeItem(3, 1, "plain");
    clickCell(2, 1);
    EXPECT_EQ(shown(), 0x000000FFU) << "clicking a coloured cell";
    clickCell(3, 1);
    // A cell with no colour of its own shows 0 in the indicator.
    EXPECT_EQ(shown(), 0x00000000U);

    window->cmdFontColor->click();
    frmSelectColor* dialog = window->formatCommands().colourDialog();
    QTest::mouseClick(dialog->selected, Qt::LeftButton);
    dialog->Command3->click();
    // The indicator updates as soon as Select Color confirms the colour, without another click on
    // the cell.
    EXPECT_EQ(shown(), 0x00131313U) << "a colour chosen in Select Color";

    clickCell(2, 1);
    window->action("Copy")->trigger();
    clickCell(4, 1);
    // Pasting the coloured cell's format into record 4 must also show that colour, since record 4
    // becomes the current cell.
    window->action("paste")->trigger();
    EXPECT_EQ(shown(), 0x000000FFU) << "a pasted colour";
    window->lblChangeStatus = "0";
}

TEST_F(TableChangesTest, EditingKeysInTheTextBarAndTheFindBoxesEditThoseBoxes)
{
    window->cmdFind->click();
    // Runs the same key checks in the text bar and in both find boxes, each time after a cell is
    // made current.
    for (QLineEdit* box : {window->TextText, window->Find->txttoFind, window->Find->txttoReplace}) {
        SCOPED_TRACE(box->objectName().toStdString());
        grid->ChangeItem(2, 1, "cell text");
        clickCell(2, 1);
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        ASSERT_TRUE(box->hasFocus());
        const int records = grid->ListCount();
        // In these boxes Ctrl+A selects the box's text; the count check shows the window did not
        // add a record.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(grid->ListCount(), records) << "Ctrl+A added a record";
        EXPECT_EQ(box->selectedText(), box->text());
        // Ctrl+V replaces the selected text with the clipboard, Ctrl+C after selectAll copies the
        // same text back, and Ctrl+X leaves the box empty.
        clipboard::setText("clip");
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->text(), "clip");
        box->selectAll();
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(clipboard::text(), "clip");
        QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
        EXPECT_EQ(box->text(), "");
        // The text bar edits the current cell, as in the typing case above, so only the find boxes
        // must leave the cell as it was.
        if (box != window->TextText) {
            EXPECT_EQ(grid->GetItem(2, 1), "cell text") << "Ctrl+V pasted into the cell";
        }
    }
    // In a cell editor the keys stay the menu's: Ctrl+A adds a record.
    clickCell(3, 1);
    const int records = grid->ListCount();
    QTest::keyClick(focusedBox(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid->ListCount(), records + 1);
    window->lblChangeStatus = "0";
}

TEST_F(TableChangesTest, TheWindowStaysWhereTheUserPutItWhenActivatedAgain)
{
    window->resize(700, 500);
    window->move(40, 50);
    QApplication::processEvents();
    const QRect placed = window->frameGeometry();
    const QSize size = window->size();
    // Activating again must keep the frame where it was put and keep the window's size.
    window->activate(); // as when a dialog or a menu hands the activation back
    EXPECT_EQ(window->frameGeometry().topLeft(), placed.topLeft());
    EXPECT_EQ(window->size(), size);

    window->showMaximized();
    QApplication::processEvents();
    window->activate();
    EXPECT_TRUE(window->isMaximized());
    // The stored window state reads "2" while maximized and "0" after a normal close.
    EXPECT_EQ(settings.get("frmItemsWindowState"), "2");

    // Restored, it comes back to the size it had; closing still stores the placement.
    window->showNormal();
    QApplication::processEvents();
    window->activate();
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(window->size(), size);
    window->resize(640, 480);
    QApplication::processEvents();
    window->lblChangeStatus = "0";
    window->close();
    EXPECT_EQ(settings.get("frmItemsWindowState"), "0");
    // The stored size is in twips; 15 twips of tolerance allow for rounding when converting from
    // pixels.
    EXPECT_NEAR(std::stod(settings.get("frmItemsWidth")), twips::fromPixelsX(window.get(), 640), 15);
    EXPECT_NEAR(std::stod(settings.get("frmItemsHeight")), twips::fromPixelsY(window.get(), 480), 15);
}

TEST_F(TableChangesTest, ModelessWindowsStayAboveTheMainWindowAndSelectColorHasNoMinimiseOrMaximise)
{
    // Opens Delete Selection and Select Color together, so both modeless windows are checked while
    // open.
    window->action("deleteselection")->trigger();
    window->cmdFontColor->click();
    QWidget* deleteSelection = window->findChild<QWidget*>("frmDeleteSelection");
    QWidget* selectColor = window->formatCommands().colourDialog();
    for (QWidget* w : {deleteSelection, selectColor}) {
        ASSERT_NE(w, nullptr);
        SCOPED_TRACE(w->objectName().toStdString());
        ASSERT_TRUE(w->isVisible());
        // A dialog of the main window: the window manager keeps it above its main window.
        EXPECT_EQ(w->windowType(), Qt::Dialog);
        ASSERT_NE(w->windowHandle(), nullptr);
        EXPECT_EQ(w->windowHandle()->transientParent(), window->windowHandle());
    }
    // The designer, the search window and the general password window stay above it too, and
    // the first two keep the buttons of a sizeable window.
    window->customButtons().editButton(1);
    window->cmdFindFiles->click();
    window->action("generalpassword")->trigger();
    QWidget* designer = window->customButtons().designWindow();
    // The casts give the initializer list one element type.
    for (QWidget* w : {designer, static_cast<QWidget*>(&window->fileSearch()),
                       static_cast<QWidget*>(&window->generalPasswordDialog())}) {
        ASSERT_NE(w, nullptr);
        SCOPED_TRACE(w->objectName().toStdString());
        ASSERT_TRUE(w->isVisible());
        EXPECT_TRUE(w->windowType() == Qt::Dialog || w->windowType() == Qt::Tool);
        ASSERT_NE(w->windowHandle(), nullptr);
        EXPECT_EQ(w->windowHandle()->transientParent(), window->windowHandle());
    }
    // The designer and the search window keep the minimise, maximise and close buttons.
    for (QWidget* w : {designer, static_cast<QWidget*>(&window->fileSearch())})
        EXPECT_TRUE(w->windowFlags().testFlags(Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint));
    const Qt::WindowFlags flags = selectColor->windowHandle()->flags();
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // The X11 window type of a tool palette, which window managers give no such buttons.
    EXPECT_EQ(selectColor->windowHandle()->property(frmSelectColor::kX11WindowType).toInt(), 0x08);
}

// The place written at the close is where the next start puts the frame, run after run.
TEST_F(TableChangesTest, ARestartOpensTheWindowWhereItWasClosed)
{
    // Closes the fixture's window first and then stores a normal state and a position in twips for
    // each new window to read at start.
    window->close();
    settings.set("frmItemsWindowState", "0");
    settings.set("frmItemsLeft", "1500");
    settings.set("frmItemsTop", "1800");
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        // Each run builds a fresh window on the same settings, so every run reads the position
        // that the previous close wrote.
        frmItems again(prompts, settings);
        again.start();
        QApplication::processEvents();
        again.activate();
        EXPECT_NEAR(twips::fromPixelsX(&again, again.frameGeometry().x()), 1500, 15);
        EXPECT_NEAR(twips::fromPixelsY(&again, again.frameGeometry().y()), 1800, 15);
        again.close();
        EXPECT_FALSE(again.isVisible());
        // The close writes back the same place, within 15 twips, so the position does not drift
        // from run to run.
        EXPECT_NEAR(std::stod(settings.get("frmItemsLeft")), 1500, 15);
        EXPECT_NEAR(std::stod(settings.get("frmItemsTop")), 1800, 15);
    }
}

TEST(MessageBoxTitles, AMessageBoxIsWideEnoughForItsTitle)
{
    QtPrompts prompts;
    for (const QString& title : {QStringLiteral("QeL Desktop Save canceled by user"),
                                 QStringLiteral("qel-desktop Can't delete last column!"), QString()}) {
        SCOPED_TRACE(title.toStdString());
        int width = 0;
        int titleWidth = 0;
        // Runs when the modal box appears: it measures the title in a bold version of the box's
        // font, records the box's width and then clicks Ok so that message returns.
        whenModalShown<QMessageBox>([&](QMessageBox& box) {
            QFont bold = box.font();
            bold.setBold(true);
            titleWidth = QFontMetrics(bold).horizontalAdvance(box.windowTitle());
            width = box.width();
            box.button(QMessageBox::Ok)->click();
        });
        // The title comes from the loop, including an empty one; Not Found! is the message text.
        prompts.message({"Not Found!", title, Prompts::Buttons::Ok, Prompts::Icon::None, 1});
        // A zero title width would mean the callback never ran or the title was lost, so the width
        // check would prove nothing.
        ASSERT_GT(titleWidth, 0);
        // Room for the title and the title bar's icon and buttons.
        EXPECT_GE(width, titleWidth + 100);
    }
}
