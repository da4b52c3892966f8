/*
 * Exercises the custom buttons of the main window through its real widgets. It covers the design
 * window (frmCustomize), where functions are put together, checked, saved to a button file and
 * loaded back, and the main window (frmItems), which shows, runs, hides and locks the buttons.
 * Tests drive the widgets with clicks, typed text and action triggers. ScriptedPrompts supplies
 * the answers to input boxes and records every box asked, so messages are checked through
 * prompts.asked. CustomButtonsTest builds a fresh frmItems over an empty button folder for each
 * test; CustomButtonsShownTest uses ShownWindowTest for mouse and key input on grid cells. The
 * checks reach into the undo history, byte-exact button files and an external tool that must
 * produce the same table as a pressed button.
 */
#include "custombuttons/buttonexample.h"
#include "custombuttons/buttonfile.h"
#include "dbfile/dbwriter.h"
#include "dialogs/frmselectcolor.h"
#include "dialogs/twips.h"
#include "grid/lbltxt.h"
#include "grid/list.h"
#include "mainwindow/buttonlook.h"
#include "mainwindow/custombuttoncommands.h"
#include "mainwindow/frmcustomize.h"
#include "mainwindow/frmitems.h"
#include "mainwindow/undocommands.h"
#include "platform/programfolder.h"
#include "platform/scriptedprompts.h"
#include "qtconvert/qttext.h"
#include "settings/settingsfile.h"
#include "settings/settingsstore.h"
#include "support/fakehost.h"
#include "support/sametable.h"
#include "support/shownwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace custombuttons;
namespace fs = std::filesystem;

namespace {

using Kind = ScriptedPrompts::Asked::Kind;

// Reads the file as raw bytes, so byte-for-byte comparisons keep CR LF pairs unchanged. A missing
// or unreadable file gives an empty string, because the stream range is then empty.
std::string contents(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets a new main window whose dialog boxes are answered by `prompts` and whose settings
// live in `settings`. `design` is fetched once, and every later edit(n) reuses it, so the same
// design window is reloaded for whichever button is edited.
class CustomButtonsTest : public ::testing::Test {
  protected:
    // Files are cleared before the window is built, so it never starts with button files or a
    // settings file left by an earlier test.
    void SetUp() override
    {
        clearFiles();
        window = std::make_unique<frmItems>(prompts, settings);
        window->activate();
        // Taken once here and never refetched in this fixture's tests, which rely on the design
        // window staying the same object across edits of different buttons.
        design = window->customButtons().designWindow();
    }
    void TearDown() override
    {
        // The window is destroyed before the files are removed, leaving the next test the same
        // empty start that SetUp makes.
        window.reset();
        clearFiles();
    }

    static void clearFiles()
    {
        // The error_code overloads keep a missing folder or file from throwing. Errors are
        // ignored, and create_directories leaves an empty button folder ready for the test.
        std::error_code ec;
        fs::remove_all(customButtonFolder(), ec);
        fs::remove(settingsFilePath(), ec);
        fs::create_directories(customButtonFolder(), ec);
    }

    // Path of button n's file: buttonName(n) placed under the program folder by buttonFilePath.
    static fs::path fileOf(int n) { return buttonFilePath(programFolder(), buttonName(n)); }

    // Fires the main window action with this name, as a menu click would.
    void trigger(const QString& name) { window->action(name)->trigger(); }

    // Edit Button n with the answers given to the edit-password box.
    void edit(int n) { trigger(QString("editbutton%1").arg(n)); }

    // Texts of every input box asked since the last prompts.reset(), masked or not, in the order
    // asked. Comparing it with passwordPrompts() shows that each input was masked.
    QStringList inputPrompts() const
    {
        QStringList out;
        for (const auto& a : prompts.asked) {
            if (a.kind == Kind::Input)
                out << a.message.text;
        }
        return out;
    }

    // The input boxes that masked what was typed.
    QStringList passwordPrompts() const
    {
        QStringList out;
        for (const auto& a : prompts.asked) {
            if (a.kind == Kind::Input && a.masked)
                out << a.message.text;
        }
        return out;
    }

    // The Plus and Message of the example button, typed into the design window.
    void designExample()
    {
        // The two characters "S+" fill TextTitle's limit of 2.
        design->TextTitle->setText("S+");
        design->CheckBold->setChecked(true);
        design->TextMouseOver->setText("Sum of first two");
        design->ComboTextSize->setCurrentText("10");
        design->setPreviewColour(255);
        // Plus over records 1 to 5 of column 2, with its result in record 6 of column 2. With
        // fillMainTable's values this gives 1 + 2 + 4 + 5.5 = 12.5; the text "x" in record 3 adds
        // nothing.
        design->cmbFunction->setCurrentText("Plus");
        design->TextFromRow->setText("1");
        design->ComboFromColumn->setCurrentText("2");
        design->TextToRow->setText("5");
        design->ComboToColumn->setCurrentText("2");
        design->TextResultRow->setText("6");
        design->ComboResultColumn->setCurrentText("2");
        // Each click adds one function, so the example ends with two records: Plus, then Message.
        design->cmdAddFunction->click();
        design->cmbFunction->setCurrentText("Message");
        design->TextMessage->setText("Totals updated");
        design->TextAuthor->setText("Accounts");
        design->cmdAddFunction->click();
    }

    // The main table: column 2 "B" with five values in records 1 to 5.
    void fillMainTable()
    {
        // Column 2 "B" is created before any cell is written so ChangeItem has a column to fill.
        // Record 6 is left empty to receive the Plus result.
        List* grid = window->List1;
        grid->AddColumn(0, 100, "B");
        const char* values[] = {"1", "2", "x", "4", "5.5"};
        for (int r = 1; r <= 5; ++r)
            grid->ChangeItem(r, 2, values[r - 1]);
    }

    // Tests put answers in `inputs` before an action and read `asked` after it; a nullopt answer
    // stands for a cancelled box.
    ScriptedPrompts prompts;
    SettingsStore settings;
    std::unique_ptr<frmItems> window;
    frmCustomize* design = nullptr;
};

} // namespace

// Button Two has no file in a fresh folder, so the window opens on its defaults without asking for
// a password, as the empty prompts.asked at the end confirms.
TEST_F(CustomButtonsTest, DesignWindowOpensWithItsStartingValues)
{
    edit(2);
    ASSERT_TRUE(design->isVisible());
    EXPECT_EQ(design->windowTitle(), "Button Two");
    EXPECT_TRUE(window->isCustomizeVisible());
    EXPECT_EQ(design->TextTitle->text(), "");
    // Length limits on the inputs: 2 characters for the title, 25 for the tooltip text, 20 for the
    // run password.
    EXPECT_EQ(design->TextTitle->maxLength(), 2);
    EXPECT_EQ(design->TextMouseOver->maxLength(), 25);
    EXPECT_EQ(design->TextRunPassword->maxLength(), 20);
    for (const QLineEdit* password : {design->TextRunPassword, design->TextVerifyRunPassword, design->TextEditPassword,
                                      design->TextVerifyEditPassword})
        EXPECT_EQ(password->echoMode(), QLineEdit::Password) << password->objectName().toStdString();
    EXPECT_EQ(design->ComboTextSize->currentText(), "8");
    EXPECT_FALSE(design->CheckBold->isChecked());
    EXPECT_EQ(design->previewColour(), 0x0078A7D1U);
    EXPECT_EQ(design->cmbFunction->currentText(), "Plus");
    EXPECT_EQ(design->TextToRow->text(), "2");
    EXPECT_EQ(design->TextResultRow->text(), "3");
    EXPECT_EQ(design->TextMessage->text(), "Enter Message Here");
    EXPECT_EQ(design->TextAuthor->text(), "Enter Author  Name Here");
    EXPECT_EQ(design->cmdSaveFuncion->text(), "Save ");
    EXPECT_EQ(design->cmdButtonColor->text(), "Select");
    const List* list = design->List1;
    ASSERT_EQ(list->ColumnCount(), 9);
    // The list starts with one empty record. The first added function fills this record rather
    // than adding a second one, as the counts in later tests show.
    EXPECT_EQ(list->ListCount(), 1);
    const char* headers[] = {"Function",   "From Row",      "From Column",    "To Row",     "To Column",
                             "Result Row", "Result Column", "Subject Column", "Subject Row"};
    const int widths[] = {100, 75, 85, 70, 70, 75, 95, 105, 95};
    // Columns are numbered from 1 to 9; every one has its header and width, and every one reports
    // itself as disabled.
    for (int c = 1; c <= 9; ++c) {
        EXPECT_EQ(list->GetColumnHeader(c), headers[c - 1]);
        EXPECT_EQ(list->GetWidthColumn(c), widths[c - 1]);
        EXPECT_FALSE(list->isColumnEnabled(c)) << c;
    }
    EXPECT_TRUE(prompts.asked.empty());

    // On a resize the list keeps 100 twips of the width and 500 twips above the bottom.
    for (const QSize size : {QSize(800, 600), QSize(640, 700)}) {
        // Worked case: at 800 by 600, the list is 800 pixels less 100 twips wide, and its bottom
        // edge sits 500 twips above 600. The 1-pixel tolerance covers rounding from twips to
        // pixels, and lblSaving covers exactly the same rectangle.
        design->resize(size);
        const QRect g = design->List1->geometry();
        EXPECT_NEAR(g.width(), size.width() - twips::toPixelsX(design, 100), 1);
        EXPECT_NEAR(g.bottom() + 1, size.height() - twips::toPixelsY(design, 500), 1);
        EXPECT_EQ(design->lblSaving->geometry(), g);
    }
}

// Each function shows only the input groups it reads. For example, Divide hides To, Multiply hides
// From, and Message shows only the message group.
TEST_F(CustomButtonsTest, TheFunctionChooserShowsTheGroupsItUses)
{
    edit(1);
    // From, To, Result, Subject, Message
    const struct {
        const char* function;
        bool groups[5];
    } cases[] = {
        {"Plus", {true, true, true, false, false}},    {"Minus", {true, true, true, true, false}},
        {"Divide", {true, false, true, true, false}},  {"Multiply", {false, true, true, true, false}},
        {"Delete", {true, true, false, false, false}}, {"Message", {false, false, false, false, true}},
    };
    // Groups are checked after each change, so a group shown for one function must hide again when
    // the next function does not use it.
    for (const auto& c : cases) {
        design->cmbFunction->setCurrentText(c.function);
        const QGroupBox* groups[] = {design->grpFrom, design->grpTo, design->grpResult, design->grpSubject,
                                     design->grpMessage};
        for (int g = 0; g < 5; ++g)
            EXPECT_EQ(groups[g]->isVisible(), c.groups[g]) << c.function << " group " << g;
    }
}

TEST_F(CustomButtonsTest, ChoosersRefuseTyping)
{
    edit(1);
    const struct {
        QComboBox* box;
        const char* typed;
        const char* after;
    } cases[] = {
        {design->cmbFunction, "Minu", "Plus"},  {design->ComboFromColumn, "7", "1"},
        {design->ComboToColumn, "x", "1"},      {design->ComboResultColumn, "12", "1"},
        {design->ComboSubjectColumn, "3", "1"}, {design->ComboTextSize, "1", "8"},
    };
    // Each box is first moved off its starting entry and then typed over. It must end on its
    // starting entry (Plus, 1 or 8), not on the entry chosen before typing and not on the typed
    // text.
    for (const auto& c : cases) {
        // cmbFunction lists function names, so it is moved to Divide; the other boxes are moved to
        // "10".
        c.box->setCurrentText(c.box == design->cmbFunction ? "Divide" : "10");
        c.box->lineEdit()->selectAll();
        QTest::keyClicks(c.box->lineEdit(), c.typed);
        EXPECT_EQ(c.box->currentText(), c.after) << c.box->objectName().toStdString();
    }
}

// The cases follow the order in which the checks are made. A case that also breaks a later rule
// shows which check wins: the "edit passwords" case puts "abc" in From Row yet gets the password
// message.
TEST_F(CustomButtonsTest, AddFunctionChecksInOrderWithTheirMessages)
{
    edit(1);
    using Icon = Prompts::Icon;
    const struct {
        const char* what;
        std::function<void()> set;
        const char* message; // empty: added
        Icon icon;
        QWidget* wrongField = nullptr; // takes the focus after the message
    } cases[] = {
        {"limit",
         [&] {
             // 999 more records plus the starting one make 1000. The limit message therefore comes
             // before the mismatched run password set beside it.
             design->List1->AddMoreThanOneRow(999);
             design->TextRunPassword->setText("a");
         },
         "Limit 1000 functions per button", Icon::Information},
        {"run passwords", [&] { design->TextRunPassword->setText("a"); }, "Your Run Passwords are not the same",
         Icon::None, design->TextVerifyRunPassword},
        {"edit passwords",
         [&] {
             design->TextEditPassword->setText("e");
             design->TextVerifyEditPassword->setText("E");
             design->TextFromRow->setText("abc");
         },
         "Your Edit Passwords are not the same", Icon::None, design->TextVerifyEditPassword},
        {"columns",
         [&] {
             // From column 3 with To column 2 breaks the column rule. The "abc" in From Row shows
             // that columns are checked before rows are read as numbers.
             design->ComboFromColumn->setCurrentText("3");
             design->ComboToColumn->setCurrentText("2");
             design->TextFromRow->setText("abc");
         },
         "Your ending (To) column number must be equal or greater then starting (From) column number!", Icon::None,
         design->ComboToColumn},
        {"rows", [&] { design->TextFromRow->setText("5"); },
         "Your ending (To) row number must be equal or greater then starting (From) row number!", Icon::None,
         design->TextToRow},
        {"from row", [&] { design->TextFromRow->setText("abc"); }, "From Row should be number only!", Icon::None,
         design->TextFromRow},
        {"from row limit",
         [&] {
             // 500001 is one over the half-million maximum. To Row 600000 keeps the row-order rule
             // satisfied, so the From Row limit is what fails.
             design->TextFromRow->setText("500001");
             design->TextToRow->setText("600000");
         },
         "Half milion rows is maximum. Adjust From Row value!", Icon::None, design->TextFromRow},
        {"to row", [&] { design->TextToRow->setText(""); }, "To Row should be number only!", Icon::None,
         design->TextToRow},
        {"to row limit", [&] { design->TextToRow->setText("1e6"); },
         "Half milion rows is maximum. Adjust To Row value!", Icon::None, design->TextToRow},
        {"result row", [&] { design->TextResultRow->setText("r"); }, "Result Row should be number only!", Icon::None,
         design->TextResultRow},
        {"result row limit", [&] { design->TextResultRow->setText("500001"); }, "Half milion rows is maximum!",
         Icon::None, design->TextResultRow},
        {"subject row", [&] { design->TextSubjectRow->setText("-"); }, "Subject Row sould be number only!", Icon::None,
         design->TextSubjectRow},
        {"subject row limit", [&] { design->TextSubjectRow->setText("500000.5"); }, "Half milion rows is maximum!",
         Icon::None, design->TextSubjectRow},
        {"Minus is checked as well",
         [&] {
             // Minus goes through the same row checks as Plus.
             design->cmbFunction->setCurrentText("Minus");
             design->TextFromRow->setText("x");
         },
         "From Row should be number only!", Icon::None, design->TextFromRow},
        {"rows of 0 and fractions pass", [&] { design->TextFromRow->setText("-2.5"); }, "", Icon::None},
        {"Divide is not checked", [&] { design->cmbFunction->setCurrentText("Divide"); }, "", Icon::None},
        {"Multiply is not checked", [&] { design->cmbFunction->setCurrentText("Multiply"); }, "", Icon::None},
        {"Delete is not checked", [&] { design->cmbFunction->setCurrentText("Delete"); }, "", Icon::None},
    };
    for (const auto& c : cases) {
        // Both calls run before each case, so every case starts from the same inputs and list, and
        // nothing added by an earlier case carries over.
        design->resetValues();
        design->napravikolone();
        // Clears the boxes asked by earlier cases, so messageTexts() holds only this case's
        // message.
        prompts.reset();
        // Each case changes only what it names. "1e6" passes the To Row number check but fails its
        // limit, so exponent notation is read as a number; "-2.5" in From Row, with the default To
        // Row, is added.
        c.set();
        const int before = design->List1->ListCount();
        // Focus sits on the button as after a real click. The focus check below then sees the move
        // to the wrong field made by the refusal.
        design->cmdAddFunction->setFocus(); // as a click leaves it
        design->cmdAddFunction->click();
        // An empty message marks a case that must be added: nothing is asked and record `before`
        // is filled, which for the starting list is the empty record 1.
        if (*c.message == '\0') {
            EXPECT_TRUE(prompts.asked.empty()) << c.what;
            EXPECT_FALSE(design->List1->GetItem(before, 1).isEmpty()) << c.what;
            continue;
        }
        ASSERT_EQ(prompts.messageTexts(), QStringList{c.message}) << c.what;
        EXPECT_EQ(prompts.lastMessage()->icon, c.icon) << c.what;
        EXPECT_EQ(prompts.lastMessage()->buttons, Prompts::Buttons::Ok) << c.what;
        if (c.wrongField != nullptr) {
            EXPECT_EQ(design->focusWidget(), c.wrongField) << c.what;
        }
        // A refused function leaves the count unchanged and the last record still empty.
        EXPECT_EQ(design->List1->ListCount(), before) << c.what;
        EXPECT_TRUE(design->List1->GetItem(design->List1->ListCount(), 1).isEmpty()) << c.what;
    }
}

// Each function writes all nine fields of its record, but only from the inputs it uses. Divide
// leaves To Row and To Column blank, Multiply leaves From blank, and Message puts its text and
// author into fields 2 and 3.
TEST_F(CustomButtonsTest, AddFunctionWritesTheFieldsOfItsFunction)
{
    edit(1);
    design->TextFromRow->setText("11");
    design->ComboFromColumn->setCurrentText("2");
    design->TextToRow->setText("12");
    design->ComboToColumn->setCurrentText("3");
    design->TextResultRow->setText("13");
    design->ComboResultColumn->setCurrentText("4");
    design->ComboSubjectColumn->setCurrentText("5");
    design->TextSubjectRow->setText("14");
    design->TextMessage->setText("Hi");
    design->TextAuthor->setText("Me");
    const struct {
        const char* function;
        const char* fields[9];
    } cases[] = {
        {"Plus", {"Plus", "11", "2", "12", "3", "13", "4", "5", "14"}},
        {"Minus", {"Minus", "11", "2", "12", "3", "13", "4", "5", "14"}},
        {"Delete", {"Delete", "11", "2", "12", "3", "13", "4", "5", "14"}},
        {"Divide", {"Divide", "11", "2", "", "", "13", "4", "5", "14"}},
        {"Multiply", {"Multiply", "", "", "12", "3", "13", "4", "5", "14"}},
        {"Message", {"Message", "Hi", "Me", "", "", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        design->cmbFunction->setCurrentText(c.function);
        design->cmdAddFunction->click();
    }
    const List* list = design->List1;
    ASSERT_EQ(list->ListCount(), 6);
    // Record k holds the k-th function clicked, compared field by field.
    for (int k = 1; k <= 6; ++k) {
        for (int f = 1; f <= 9; ++f)
            EXPECT_EQ(list->GetItem(k, f), cases[k - 1].fields[f - 1]) << k << "," << f;
    }
    // The inputs keep their values.
    EXPECT_EQ(design->TextFromRow->text(), "11");
    EXPECT_TRUE(prompts.asked.empty());

    // Delete Function removes the selected record.
    design->List1->SelectItem(2, 1);
    // Record 2 (Minus) is deleted, so the records after it move up: Delete becomes record 2 of
    // five, and column 1 keeps its width of 100.
    design->cmdDeleteFuncion->click();
    ASSERT_EQ(list->ListCount(), 5);
    EXPECT_EQ(list->GetItem(2, 1), "Delete");
    EXPECT_EQ(list->GetWidthColumn(1), 100);
}

namespace {

// The parts of a widget painted since the last reset.
class PaintSpy : public QObject {
  public:
    // Filtering starts when the spy is built, so only paints that arrive later are recorded.
    explicit PaintSpy(QWidget* w) { w->installEventFilter(this); }
    QRegion painted;

  protected:
    bool eventFilter(QObject* /*watched*/, QEvent* e) override
    {
        // Each paint's region is added to `painted`. Returning false lets the widget still paint
        // as usual.
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

} // namespace

// Deleting the last function repaints its record number away.
TEST_F(CustomButtonsTest, DeleteFunctionOnTheLastRecordLeavesNoNumberBehind)
{
    edit(1);
    for (int i = 0; i < 3; ++i)
        design->cmdAddFunction->click();
    List* list = design->List1;
    ASSERT_EQ(list->ListCount(), 3);
    // The design window is made active first, so the mouse click and the focus change below behave
    // as they do for a person.
    QApplication::setActiveWindow(design);
    ASSERT_TRUE(QTest::qWaitForWindowActive(design));
    // A click on the third function, then on the button, as a person does it.
    QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, QPoint(list->gutterWidth() + 50, 20 + 2 * 16 + 8));
    // iSelected counts from 1, so the click at 20 + 2 * 16 + 8 pixels landed in the third record.
    ASSERT_EQ(list->iSelected, 3);
    // The press takes the focus from the list, which puts its selection marks away and is painted.
    QTest::mousePress(design->cmdDeleteFuncion, Qt::LeftButton);
    // Paints caused by the press are handled before the spy exists, so `painted` holds only what
    // the release and the deletion repaint.
    QApplication::processEvents();
    PaintSpy spy(list);
    QTest::mouseRelease(design->cmdDeleteFuncion, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(list->ListCount(), 2);
    // The gutter area of the third record: 20 + 2 * 16 = 52 pixels down plus topOffset, 16 pixels
    // high. It must have been repainted so its number is cleared now that only two records remain.
    const QRect thirdNumber(0, 20 + 2 * 16 + list->topOffset(), list->gutterWidth(), 16);
    EXPECT_TRUE(spy.painted.contains(thirdNumber));
}

TEST_F(CustomButtonsTest, SaveWritesTheButtonFileAndLoadBringsEverythingBack)
{
    edit(1);
    designExample();
    // The save must ask nothing; any message shown is joined into the failure output.
    design->cmdSaveFuncion->click();
    EXPECT_TRUE(prompts.asked.empty()) << prompts.messageTexts().join("|").toStdString();
    // Byte for byte what another installation writes for the same button.
    EXPECT_EQ(contents(fileOf(1)), exampleButtonFile());
    // After saving, the list keeps its nine columns and the design window stays open.
    EXPECT_EQ(design->List1->ColumnCount(), 9);
    EXPECT_TRUE(design->List1->isVisible());
    EXPECT_TRUE(design->isVisible());

    // Passwords and the rest round trip; the verify fields come back empty.
    design->TextRunPassword->setText("run it");
    design->TextEditPassword->setText("edit it");
    design->CheckItalic->setChecked(true);
    design->ComboTextSize->setCurrentText("12");
    // Saved again over the same file with passwords, italic and size 12. Reopening then needs the
    // edit password.
    design->cmdSaveFuncion->click();
    design->close();
    // The single answer goes to the edit-password box that edit(1) asks.
    prompts.inputs = {QString("edit it")};
    edit(1);
    ASSERT_TRUE(design->isVisible());
    EXPECT_EQ(inputPrompts(), QStringList{"Please enter edit password:"});
    EXPECT_EQ(design->TextTitle->text(), "S+");
    EXPECT_TRUE(design->CheckBold->isChecked());
    EXPECT_TRUE(design->CheckItalic->isChecked());
    EXPECT_EQ(design->TextMouseOver->text(), "Sum of first two");
    EXPECT_EQ(design->ComboTextSize->currentText(), "12");
    // The preview button takes the loaded size, title and tooltip.
    EXPECT_EQ(design->cmdCustomButton1->font().pointSizeF(), 12.0);
    EXPECT_EQ(design->cmdCustomButton1->text(), "S+");
    EXPECT_EQ(design->cmdCustomButton1->toolTip(), "Sum of first two");
    EXPECT_EQ(design->previewColour(), 255U);
    EXPECT_EQ(design->TextRunPassword->text(), "run it");
    EXPECT_EQ(design->TextEditPassword->text(), "edit it");
    EXPECT_EQ(design->TextVerifyRunPassword->text(), "");
    EXPECT_EQ(design->TextVerifyEditPassword->text(), "");
    const List* list = design->List1;
    ASSERT_EQ(list->ListCount(), 2);
    ASSERT_EQ(list->ColumnCount(), 9);
    EXPECT_EQ(list->GetItem(1, 1), "Plus");
    EXPECT_EQ(list->GetItem(1, 6), "6");
    EXPECT_EQ(list->GetItem(2, 2), "Totals updated");
    // Loaded records keep column 9 disabled, like the starting list.
    EXPECT_FALSE(list->isColumnEnabled(9));

    // Another button starts from the defaults again.
    design->close();
    // Button Two has no file, so the design window reloads the defaults instead of keeping Button
    // One's values.
    edit(2);
    EXPECT_EQ(design->TextTitle->text(), "");
    EXPECT_EQ(design->TextRunPassword->text(), "");
    EXPECT_EQ(design->List1->ListCount(), 1);
    EXPECT_EQ(design->previewColour(), DefaultColour);
}

TEST_F(CustomButtonsTest, SaveRefusesAnEmptyListButNotUnverifiedPasswords)
{
    edit(3);
    design->cmdSaveFuncion->click();
    // An empty function list stops the save with a message, and no file is written.
    EXPECT_EQ(prompts.messageTexts(), QStringList{"You don't have any functions in your function list"});
    EXPECT_FALSE(fs::exists(fileOf(3)));

    prompts.reset();
    design->cmbFunction->setCurrentText("Delete");
    design->cmdAddFunction->click();
    design->TextRunPassword->setText("secret");
    // This second add is refused because the run password has no matching verify, but the Delete
    // added first stays.
    design->cmdAddFunction->click();
    EXPECT_EQ(prompts.messageTexts(), QStringList{"Your Run Passwords are not the same"});
    prompts.reset();
    // Save does not compare the verify field, so the run password is written as typed.
    design->cmdSaveFuncion->click();
    EXPECT_TRUE(prompts.asked.empty());
    CellStore saved;
    ASSERT_TRUE(readButtonFile(fileOf(3), saved));
    // Record 1's RunPasswordField in the file holds the run password.
    EXPECT_EQ(saved.cell(1, RunPasswordField).Text, "secret");
    EXPECT_EQ(saved.listCount(), 1);

    // A file where the folder of the button files belongs: the folder cannot be made.
    const fs::path asFile = systemFolder() / "Custom";
    fs::remove_all(asFile);
    // A plain file stands where the folder for button files would be made. The save then shows a
    // critical message, and the design window stays usable with its list visible.
    std::ofstream(asFile) << "x";
    prompts.reset();
    design->cmdSaveFuncion->click();
    EXPECT_EQ(prompts.messageTexts(), QStringList{"Directory missing (45578BB) "});
    EXPECT_EQ(prompts.lastMessage()->icon, Prompts::Icon::Critical);
    EXPECT_TRUE(design->List1->isVisible());
    fs::remove(asFile);
}

TEST_F(CustomButtonsTest, AFailedSaveSaysSoAndKeepsTheWindow)
{
    edit(1);
    designExample();
    // A folder where the file should be: the write cannot replace it.
    fs::create_directories(fileOf(1));
    // The save fails because a directory occupies the file's path.
    design->cmdSaveFuncion->click();
    ASSERT_EQ(prompts.messageTexts().size(), 1);
    EXPECT_TRUE(prompts.messageTexts()[0].startsWith("Could not save")) << prompts.messageTexts()[0].toStdString();
    EXPECT_EQ(prompts.lastMessage()->icon, Prompts::Icon::Critical);
    // The failed save keeps all unsaved work: both functions, the nine columns and the title.
    EXPECT_EQ(design->List1->ListCount(), 2);
    EXPECT_EQ(design->List1->ColumnCount(), 9);
    EXPECT_TRUE(design->List1->isVisible());
    EXPECT_EQ(design->TextTitle->text(), "S+");
}

TEST_F(CustomButtonsTest, SelectOpensTheColourDialogForTheDesignWindow)
{
    edit(1);
    // Both the Select button and the preview button open the same colour dialog, tagged with the
    // form "Customize".
    for (QWidget* opener :
         {static_cast<QWidget*>(design->cmdButtonColor), static_cast<QWidget*>(design->cmdCustomButton1)}) {
        QTest::mouseClick(opener, Qt::LeftButton);
        frmSelectColor* dialog = design->colourDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->WhatFormIsActive, "Customize");
        dialog->hide();
    }
    frmSelectColor* dialog = design->colourDialog();
    // A colour chosen for another form ("Items") is ignored. Only a colour tagged "Customize"
    // changes the preview and the preview button's back colour.
    emit dialog->colourChosen(0x00123456, "Items");
    EXPECT_EQ(design->previewColour(), DefaultColour);
    emit dialog->colourChosen(0x00123456, "Customize");
    EXPECT_EQ(design->previewColour(), 0x00123456U);
    EXPECT_EQ(backColour(design->cmdCustomButton1), 0x00123456U);
}

TEST_F(CustomButtonsTest, PressingAButtonRunsItsFunctionsOnTheOpenTable)
{
    // The example file is written before activate(), which reads it into button 1.
    std::ofstream(fileOf(1), std::ios::binary) << exampleButtonFile();
    window->activate();
    // Showing button 1 is recorded in the settings.
    trigger("button1");
    ASSERT_FALSE(window->cmdCustomButton[0]->isHidden());
    EXPECT_TRUE(settings.customButtonShown(1));
    fillMainTable();
    window->List1->SelectItem(6, 1);
    // lblChangeStatus is a text flag: "0" means unchanged and "1" means changed.
    window->lblChangeStatus = "0";
    ASSERT_FALSE(window->cmdUndo->isEnabled());
    // Record 6 of column 2 gets 1 + 2 + 4 + 5.5 = 12.5, with "x" not counted. The Message function
    // then shows its text, with the author as the box title.
    window->cmdCustomButton[0]->click();
    EXPECT_EQ(window->List1->GetItem(6, 2), "12.5");
    ASSERT_EQ(prompts.messageTexts(), QStringList{"Totals updated"});
    EXPECT_EQ(prompts.lastMessage()->title, "Accounts");
    EXPECT_EQ(window->lblChangeStatus, "1");
    EXPECT_TRUE(window->cmdUndo->isEnabled()); // the run is a step of the history
    // The selected record's editor shows the new text.
    EXPECT_EQ(window->List1->editor(2)->Text(), "12.5");

    // A run that changes nothing leaves the table clean and records nothing.
    window->lblChangeStatus = "0";
    // The second run sums records 1 to 5 again to 12.5, the text already in record 6, so no cell
    // changes. The flag stays "0" and the history pointer does not move.
    const int newest = window->undoCommands().history().pointer();
    window->cmdCustomButton[0]->click();
    EXPECT_EQ(window->lblChangeStatus, "0");
    EXPECT_EQ(window->undoCommands().history().pointer(), newest);

    // Delete hides the button and keeps its file; Add shows it again, still working.
    trigger("DeleteButton1");
    EXPECT_TRUE(window->cmdCustomButton[0]->isHidden());
    EXPECT_FALSE(settings.customButtonShown(1));
    // Deleting only hides the button. Its file stays, so adding it again shows the saved look.
    EXPECT_TRUE(fs::exists(fileOf(1)));
    trigger("button1");
    EXPECT_FALSE(window->cmdCustomButton[0]->isHidden());
    EXPECT_EQ(window->cmdCustomButton[0]->text(), "S+");

    // A shown button without a file does nothing.
    trigger("button4");
    // Button 4 has no file in this test, so clicking it asks nothing and shows nothing.
    prompts.reset();
    window->cmdCustomButton[3]->click();
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(CustomButtonsTest, RunPasswordAndOpenDesignWindowStopARun)
{
    edit(3);
    design->cmbFunction->setCurrentText("Delete");
    design->ComboToColumn->setCurrentText("1");
    design->TextToRow->setText("1");
    // A Delete function whose range covers record 1 of column 1, so a run that goes ahead empties
    // the "keep" cell.
    design->cmdAddFunction->click();
    design->TextRunPassword->setText("Go On");
    design->cmdSaveFuncion->click();
    trigger("button3");
    window->List1->ChangeItem(1, 1, "keep");

    prompts.reset();
    // While the design window is open, a run is refused before any password is asked.
    window->cmdCustomButton[2]->click();
    EXPECT_EQ(prompts.messageTexts(), QStringList{"Please close button design window"});
    EXPECT_TRUE(inputPrompts().isEmpty());
    design->close();

    // The run password is compared exactly: other case, a trailing space, an empty answer and a
    // cancelled box (nullopt) all leave the cell alone. Only the exact text runs the Delete, and
    // every input box is masked.
    const struct {
        std::optional<QString> answer;
        QStringList messages;
        const char* cell;
    } cases[] = {
        {QString("go on"), {"Invalid Password"}, "keep"},
        {QString("Go On "), {"Invalid Password"}, "keep"},
        {QString(""), {}, "keep"},
        {std::nullopt, {}, "keep"},
        {QString("Go On"), {}, ""},
    };
    for (const auto& c : cases) {
        prompts.reset();
        prompts.inputs = {c.answer};
        window->cmdCustomButton[2]->click();
        EXPECT_EQ(inputPrompts(), QStringList{"Please enter Button Three password:"});
        EXPECT_EQ(passwordPrompts(), inputPrompts());
        EXPECT_EQ(prompts.messageTexts(), c.messages);
        EXPECT_EQ(window->List1->GetItem(1, 1), c.cell);
    }
}

TEST_F(CustomButtonsTest, EditButtonAsksForTheEditPasswordAndRefusesASecondWindow)
{
    edit(1);
    designExample();
    design->TextEditPassword->setText("Pw");
    design->cmdSaveFuncion->click();
    prompts.reset();
    // With the design window already open on Button One, editing another button is refused, and
    // the window keeps Button One's title and functions.
    edit(2);
    EXPECT_EQ(prompts.messageTexts(), QStringList{"Design window is already open"});
    EXPECT_EQ(design->windowTitle(), "Button One");
    EXPECT_EQ(design->List1->ListCount(), 2);
    design->close();

    // The edit password follows the same rules. A wrong answer shows "Invalid Password", an empty
    // or cancelled answer closes silently, and only "Pw" shows the window.
    const struct {
        std::optional<QString> answer;
        QStringList messages;
        bool shown;
    } cases[] = {
        {QString("pw"), {"Invalid Password"}, false},
        {QString(""), {}, false},
        {std::nullopt, {}, false},
        {QString("Pw"), {}, true},
    };
    for (const auto& c : cases) {
        prompts.reset();
        prompts.inputs = {c.answer};
        edit(1);
        EXPECT_EQ(inputPrompts(), QStringList{"Please enter edit password:"});
        EXPECT_EQ(passwordPrompts(), inputPrompts());
        EXPECT_EQ(prompts.messageTexts(), c.messages);
        EXPECT_EQ(design->isVisible(), c.shown);
    }
}

TEST_F(CustomButtonsTest, LockCustomizationsHidesTheMenusBehindAPassword)
{
    // Counts the visible customization submenus out of three: 3 when unlocked, 0 when locked.
    const auto submenusShown = [this] {
        int shown = 0;
        for (const char* m : {"editcustombuttons", "addcustombuttons", "deletecustombuttons"})
            shown += window->action(m)->isVisible() ? 1 : 0;
        return shown;
    };
    QAction* lock = window->action("LockCustomButtons");
    // An empty new password leaves the customizations unlocked.
    prompts.inputs = {QString("")};
    lock->trigger();
    EXPECT_EQ(inputPrompts(), QStringList{"Enter your new customization password:"});
    EXPECT_FALSE(lock->isChecked());
    EXPECT_EQ(submenusShown(), 3);

    prompts.reset();
    prompts.inputs = {QString("k3y")};
    lock->trigger();
    EXPECT_TRUE(lock->isChecked());
    EXPECT_EQ(submenusShown(), 0);
    // The password and the locked state are both held in the settings.
    EXPECT_EQ(settings.get("CURRENTBUTTONPASSWORD"), "k3y");
    EXPECT_TRUE(settings.customizationsLocked());

    // Restarted from the settings file: still locked, and the same password unlocks.
    trigger("button2");
    // The settings file is written, so a new window over a fresh SettingsStore reads back the
    // lock, the password and which buttons are shown.
    ASSERT_TRUE(General::WriteSettingsFile(settings));
    window.reset();
    // The new window gets its own prompts, so its record of boxes asked starts empty.
    ScriptedPrompts again;
    SettingsStore restored;
    window = std::make_unique<frmItems>(again, restored);
    window->activate();
    lock = window->action("LockCustomButtons");
    EXPECT_TRUE(lock->isChecked());
    EXPECT_EQ(submenusShown(), 0);
    EXPECT_TRUE(window->cmdCustomButton[1]->isVisibleTo(window.get()));
    EXPECT_FALSE(window->cmdCustomButton[0]->isVisibleTo(window.get()));

    // The existing password is compared exactly. "K3Y" is refused with a critical icon, and an
    // empty or cancelled answer keeps the lock without a message.
    const struct {
        std::optional<QString> answer;
        QStringList messages;
        bool locked;
    } cases[] = {
        {QString(""), {}, true},
        {std::nullopt, {}, true},
        {QString("K3Y"), {"Incorect Password!"}, true},
        {QString("k3y"), {}, false},
    };
    for (const auto& c : cases) {
        again.reset();
        again.inputs = {c.answer};
        lock->trigger();
        // While locked, each trigger first asks for the existing password.
        EXPECT_EQ(again.asked.front().message.text, "Enter your existing customization password:");
        EXPECT_EQ(again.messageTexts(), c.messages);
        if (!c.messages.isEmpty()) {
            EXPECT_EQ(again.lastMessage()->icon, Prompts::Icon::Critical);
        }
        EXPECT_EQ(lock->isChecked(), c.locked);
        EXPECT_EQ(submenusShown(), c.locked ? 0 : 3);
    }
    window.reset(); // before `again` goes
}

TEST_F(CustomButtonsTest, ActivationAppliesTheButtonFilesAndLeavesTheDesignWindowAlone)
{
    // Button 5's look before any file: empty text, Arial at 6 points.
    QToolButton* b = window->cmdCustomButton[4];
    EXPECT_EQ(b->text(), "");
    EXPECT_EQ(b->font().family(), "Arial");
    EXPECT_EQ(b->font().pointSizeF(), 6.0);
    edit(5);
    designExample();
    design->CheckItalic->setChecked(true);
    design->cmdSaveFuncion->click();
    // Unsaved functions in the open design window survive an activation.
    design->cmbFunction->setCurrentText("Delete");
    design->cmdAddFunction->click();
    // activate() re-reads the button files into the buttons but does not reload the open design
    // window, which keeps its third, unsaved function.
    window->activate();
    EXPECT_EQ(design->List1->ListCount(), 3);
    EXPECT_EQ(b->text(), "S+");
    EXPECT_EQ(b->toolTip(), "Sum of first two");
    EXPECT_EQ(b->font().pointSizeF(), 10.0);
    EXPECT_TRUE(b->font().bold());
    EXPECT_TRUE(b->font().italic());
    EXPECT_EQ(backColour(b), 255U);

    // A file with values that cannot be read changes only what can be read.
    std::string plain =
        "#@#\r\n\r\n\\\\15|#||a|1||b|1||c|1||d|1||e|1||f|1||g|1||h|1||i|1||j|1||k|1||l|1||m|1||n|1||o|1"
        "\r\n\\\\1\r\nAB#0#000#10#1\r\nyes#0#000#11#1\r\n0#0#000#12#1\r\nbig#0#000#14#1\r\n-5#0#000#15#1\r\n";
    // The text is scrambled with the button key before being written over button 5's file, since
    // readers of button files unscramble with that key.
    dbfile::scrambleAll(plain, dbfile::Key::Button);
    std::ofstream(fileOf(5), std::ios::binary | std::ios::trunc) << plain;
    window->activate();
    // Values that cannot be read keep the earlier look: bold and the size of 10 stay. Text,
    // italic, tooltip and colour change.
    EXPECT_EQ(b->text(), "AB");
    EXPECT_TRUE(b->font().bold());
    EXPECT_FALSE(b->font().italic());
    EXPECT_EQ(b->font().pointSizeF(), 10.0);
    EXPECT_EQ(b->toolTip(), "");
    // The colour field "-5" is kept as the unsigned Colour that -5 converts to.
    EXPECT_EQ(backColour(b), static_cast<Colour>(-5));

    // A missing file keeps the look.
    fs::remove(fileOf(5));
    window->activate();
    EXPECT_EQ(b->text(), "AB");
}

namespace {

// ShownWindowTest provides the window, grid, clickCell and focusedBox used below for real mouse
// and key input on the main table.
class CustomButtonsShownTest : public ShownWindowTest {};

} // namespace

TEST_F(CustomButtonsShownTest, EditsOfTheMainTableRecordNothingWhileTheDesignWindowIsOpen)
{
    std::error_code ec;
    // With no Button One file, the edit opens the design window without reading a saved button.
    fs::remove(buttonFilePath(programFolder(), "Button One"), ec);
    window->action("editbutton1")->trigger();
    ASSERT_TRUE(window->isCustomizeVisible());
    QApplication::setActiveWindow(window.get());
    clickCell(1, 1);
    ASSERT_NE(focusedBox(), nullptr);
    QTest::keyClicks(focusedBox(), "x");
    // Clicking another cell ends the edit of cell 1,1. While the design window is open, the new
    // text is kept, but no undo step is recorded, so Undo stays disabled.
    clickCell(2, 1);
    EXPECT_EQ(grid->GetItem(1, 1), "x");
    EXPECT_FALSE(window->cmdUndo->isEnabled());

    window->customButtons().designWindow()->close();
    QApplication::setActiveWindow(window.get());
    clickCell(1, 1);
    ASSERT_NE(focusedBox(), nullptr);
    QTest::keyClicks(focusedBox(), "y");
    // Once the design window is closed, the same edit is recorded and Undo becomes enabled.
    clickCell(2, 1);
    EXPECT_EQ(grid->GetItem(1, 1), "y"); // the click selected the old text
    EXPECT_TRUE(window->cmdUndo->isEnabled());
}

TEST_F(CustomButtonsTest, TheToolGivesTheSameTableAsThePressedButton)
{
    edit(4);
    const struct {
        const char* function;
        const char *fromRow, *fromColumn, *toRow, *toColumn, *resultRow, *resultColumn, *subjectColumn, *subjectRow;
    } functions[] = {
        {"Plus", "1", "1", "4", "3", "5", "1", "1", "1"}, {"Minus", "1", "2", "4", "2", "5", "2", "1", "5"},
        {"Divide", "5", "1", "", "", "5", "3", "2", "5"}, {"Multiply", "", "", "1", "3", "6", "1", "3", "5"},
        {"Delete", "2", "2", "3", "3", "", "", "1", "1"}, {"Plus", "1", "1", "6", "3", "6", "2", "1", "1"},
    };
    // All six functions must be added without any message before the button is saved.
    for (const auto& f : functions) {
        design->cmbFunction->setCurrentText(f.function);
        design->TextFromRow->setText(f.fromRow);
        design->ComboFromColumn->setCurrentText(f.fromColumn);
        design->TextToRow->setText(f.toRow);
        design->ComboToColumn->setCurrentText(f.toColumn);
        design->TextResultRow->setText(f.resultRow);
        design->ComboResultColumn->setCurrentText(f.resultColumn);
        design->ComboSubjectColumn->setCurrentText(f.subjectColumn);
        design->TextSubjectRow->setText(f.subjectRow);
        design->cmdAddFunction->click();
    }
    ASSERT_TRUE(prompts.asked.empty()) << prompts.messageTexts().join("|").toStdString();
    design->cmdSaveFuncion->click();
    design->close();

    List* grid = window->List1;
    grid->AddColumn(0, 80, "B");
    grid->AddColumn(0, 80, "C");
    // The cells mix forms such as " 3 ", "1e2", "1,000", an empty cell and "abc", so the button
    // and the tool must read each one the same way.
    const char* cells[4][3] = {{"1.5", "7", "x"}, {"2", "", "1,000"}, {" 3 ", "1e2", "-0.25"}, {"abc", "4", "9"}};
    for (int r = 1; r <= 4; ++r) {
        for (int c = 1; c <= 3; ++c)
            grid->ChangeItem(r, c, cells[r - 1][c - 1]);
    }
    // A bold cell makes formatting part of the compared table.
    grid->SetBold(2, 2, true);
    const fs::path folder = customButtonFolder();
    dbfile::WriteOptions plain;
    plain.scrambled = false;
    plain.passwordFormat = false;
    // in.QEL holds the table before the press, written unscrambled and without the password
    // format.
    ASSERT_TRUE(dbfile::writeDatabase(folder / "in.QEL", grid->store(), plain).ok);

    trigger("button4");
    window->cmdCustomButton[3]->click();
    std::string pressed;
    ASSERT_TRUE(dbfile::encodeDatabase(grid->store(), plain, pressed).ok);
    // The pressed table must differ from the input, so the equality check below cannot pass on an
    // unchanged table.
    EXPECT_NE(pressed, contents(folder / "in.QEL"));

    // The tool built at QEL_TOOL runs button 4's file over in.QEL and writes out.QEL. It must exit
    // with 0, and its output must equal the grid's encoding after the press, byte for byte.
    const std::string command = std::string(QEL_TOOL) + " run-button \"" + fileOf(4).string() + "\" \"" +
                                (folder / "in.QEL").string() + "\" \"" + (folder / "out.QEL").string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(contents(folder / "out.QEL"), pressed);
}

// A run reports after each function to the window holding the table, which shows a panel
// while the run lasts and puts its caption back at the end.
TEST_F(CustomButtonsTest, ARunShowsItsProgressAndTheWindowPutsThePanelAway)
{
    std::ofstream(fileOf(1), std::ios::binary) << exampleButtonFile();
    // FakeHost records each call made to it in `calls`. The list and the designer below report to
    // it as their host.
    FakeHost host;
    List grid(&host);
    host.watch(&grid);
    grid.AddColumn(0, 100, "B");
    grid.ChangeItem(1, 2, "1");
    frmCustomize designer(host);
    // Running the two-function example reports once per function with the caption and a count:
    // 1/2, then 2/2.
    designer.RunFunctions(toQt(buttonName(1)));
    const QString caption = "Running " + toQt(buttonName(1)) + "...";
    EXPECT_EQ(host.calls.filter("showWorkProgress"),
              (QStringList{"showWorkProgress " + caption + " 1/2", "showWorkProgress " + caption + " 2/2"}));

    window->activate();
    // The caption at rest, which must come back after a run.
    const QString resting = window->PleaseWaitCaption->text();
    // Work over within a moment shows no panel at all.
    window->showWorkProgress(caption, 1, 2);
    EXPECT_TRUE(window->PleaseWait->isHidden());
    window->showWorkProgress(caption, 2, 2);
    EXPECT_TRUE(window->PleaseWait->isHidden());
    // With no delay, the first report shows the panel; 1 of 2 puts the bar at 50.
    window->workPanelDelayMs = 0;
    window->showWorkProgress(caption, 1, 2);
    EXPECT_FALSE(window->PleaseWait->isHidden());
    EXPECT_EQ(window->PleaseWaitCaption->text(), caption);
    EXPECT_EQ(window->ProgressBar1->value(), 50);
    // The final step hides the panel and restores the resting caption.
    window->showWorkProgress(caption, 2, 2);
    EXPECT_TRUE(window->PleaseWait->isHidden());
    EXPECT_EQ(window->PleaseWaitCaption->text(), resting);
}

// The run is one step of the history: Undo puts back every cell it changed (the selected
// record's through its editors as well), Redo does the run's work again, and the history
// before the run stays.
TEST_F(CustomButtonsTest, ARunIsOneStepThatUndoTakesBackAndRedoDoesAgain)
{
    edit(1);
    designExample(); // the sum of records 1 to 5 of column 2 into record 6, and a message
    design->cmbFunction->setCurrentText("Delete");
    design->TextFromRow->setText("1");
    design->ComboFromColumn->setCurrentText("2");
    design->TextToRow->setText("2");
    design->ComboToColumn->setCurrentText("2");
    // A Delete of records 1 to 2 of column 2 is the third function, so after the run record 2 of
    // column 2 is empty.
    design->cmdAddFunction->click();
    design->cmdSaveFuncion->click();
    design->close();
    trigger("button1");
    fillMainTable();
    List* grid = window->List1;
    // The underlined "old sum" and the colour in record 1 let Undo be checked on formatting as
    // well as text.
    grid->ChangeItem(6, 2, "old sum");
    grid->SetUnderlined(6, 2, true);
    grid->SetColor(1, 2, 0x00FF0000);
    // AddRow is the step before the run; the last Undo checks that it is still in the history.
    trigger("AddRow"); // an earlier step
    grid->SelectItem(2, 1, 2);
    const CellStore before = grid->store();
    prompts.reset();

    window->cmdCustomButton[0]->click();
    ASSERT_EQ(prompts.messageTexts(), QStringList{"Totals updated"});
    ASSERT_EQ(grid->GetItem(6, 2), "12.5");
    ASSERT_EQ(grid->GetItem(2, 2), "");
    const CellStore after = grid->store();
    const undo::History& history = window->undoCommands().history();
    // The run is one replacecells step holding three cells: records 1 and 2 of column 2 cleared by
    // Delete, and record 6 set by Plus.
    EXPECT_EQ(undo::kindText(history.slot(history.pointer()).kind), "replacecells");
    EXPECT_EQ(history.slot(history.pointer()).cells.cellCount(), 3U);

    // Undo restores the whole table, including the editor that shows the selected record's column
    // 2.
    window->cmdUndo->click();
    EXPECT_EQ(tableDifference(before, grid->store()), "");
    EXPECT_EQ(grid->editor(2)->Text(), "2");
    window->cmdRedo->click();
    EXPECT_EQ(tableDifference(after, grid->store()), "");
    EXPECT_EQ(grid->editor(2)->Text(), "");
    // The first click takes back the run and the second takes back AddRow, leaving 30 records,
    // while record 6 keeps its underlined "old sum".
    window->cmdUndo->click();
    window->cmdUndo->click();
    EXPECT_EQ(grid->ListCount(), 30);
    EXPECT_EQ(grid->GetItem(6, 2), "old sum");
    EXPECT_TRUE(grid->GetUnderlined(6, 2));
}
