#include "dialogs/twips.h"
#include "grid/list.h"
#include "mainwindow/frmitems.h"
#include "platform/clipboard.h"
#include "platform/scriptedprompts.h"
#include "settings/settingsstore.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QShowEvent>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using Answer = Prompts::Answer;

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        window = std::make_unique<frmItems>(prompts, settings);
        window->activate();
    }

    int twipsY(double t) const { return twips::toPixelsY(window.get(), t); }

    // Sends a close request as the window manager would; true when the window agreed.
    bool requestClose()
    {
        QCloseEvent e;
        QCoreApplication::sendEvent(window.get(), &e);
        return e.isAccepted();
    }

    ScriptedPrompts prompts;
    SettingsStore settings;
    std::unique_ptr<frmItems> window;
};

QStringList entriesOf(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        out << (a->isSeparator() ? QString("-") : a->objectName() + "=" + a->text());
    return out;
}

} // namespace

TEST_F(MainWindowTest, StartsWithTheDefaultTable)
{
    EXPECT_EQ(window->windowTitle(), "Database [ Unsaved ]");
    const List& grid = *window->List1;
    EXPECT_EQ(grid.ColumnCount(), 1);
    EXPECT_EQ(grid.ListCount(), 30);
    EXPECT_EQ(grid.GetColumnHeader(1), "A");
    EXPECT_EQ(grid.GetWidthColumn(1), 220);
    EXPECT_EQ(window->lblChangeStatus, "0");
    EXPECT_EQ(window->activeColumn(), "1");
    EXPECT_FALSE(window->cmdUndo->isEnabled());
    EXPECT_FALSE(window->cmdRedo->isEnabled());
    EXPECT_TRUE(window->Find->isHidden());
    EXPECT_TRUE(window->PleaseWait->isHidden());
    EXPECT_EQ(window->TextText->maxLength(), 80);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(window->cmdCustomButton[i]->isHidden());
    EXPECT_EQ(prompts.asked.size(), 0U);
}

TEST(MainWindowStart, FirstShowMakesTheDefaultTableEvenWithoutActivation)
{
    ScriptedPrompts prompts;
    SettingsStore settings;
    frmItems window(prompts, settings);
    ASSERT_EQ(window.List1->ListCount(), 1);
    QShowEvent show;
    QCoreApplication::sendEvent(&window, &show);
    EXPECT_EQ(window.List1->ListCount(), 30);
    EXPECT_EQ(window.List1->GetColumnHeader(1), "A");
}

TEST_F(MainWindowTest, ActivationPutsTheWindowAtTheStoredPlacement)
{
    EXPECT_EQ(window->width(), twips::toPixelsX(window.get(), 3645));
    EXPECT_EQ(window->height(), twipsY(6930));
    settings.set("frmItemsWidth", "9000");
    settings.set("frmItemsHeight", "7500");
    window->resize(300, 300);
    window->activate();
    EXPECT_EQ(window->width(), twips::toPixelsX(window.get(), 9000));
    EXPECT_EQ(window->height(), twipsY(7500));
}

TEST_F(MainWindowTest, ToolBarButtonsCarryTheirToolTips)
{
    const QStringList expected = {"cmdNew=New",
                                  "cmdOpen=Open",
                                  "cmdSave=Save",
                                  "cmdList=List",
                                  "cmdFindFiles=Search Computer",
                                  "cmdFind=Find",
                                  "cmdUndo=Undo",
                                  "cmdRedo=Redo",
                                  "cmdBold=Bold",
                                  "cmdItalic=Italic",
                                  "cmdUnderlined=Underline",
                                  "cmdFontColor=Font Color"};
    for (const QString& pair : expected) {
        const QString name = pair.section('=', 0, 0);
        const auto* b = window->mainbar->findChild<QToolButton*>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        EXPECT_EQ(b->toolTip(), pair.section('=', 1)) << name.toStdString();
    }
    EXPECT_EQ(window->cmdBold->text(), "B");
    EXPECT_EQ(window->cmdItalic->text(), "I");
    EXPECT_EQ(window->cmdUnderlined->text(), "U");
    EXPECT_EQ(window->cmdFontColor->text(), "A C");
    EXPECT_EQ(window->TextText->toolTip(), "Edit");
}

// The captions of the formatting buttons fit inside the buttons' frames with a little air on
// each side (a caption touching both edges reads as clipped), whatever state B, I and U show.
TEST_F(MainWindowTest, FormattingCaptionsAreNotClipped)
{
    window->show();
    for (const bool set : {false, true}) {
        Cell shown;
        shown.Bold = shown.Itallic = shown.Underlined = set;
        window->showCurrentCell(shown);
        for (const QToolButton* b : {window->cmdBold, window->cmdItalic, window->cmdUnderlined, window->cmdFontColor}) {
            SCOPED_TRACE(b->objectName().toStdString());
            const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
            const int air = 2;
            EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(b->text()), b->width() - 2 * (frame + air));
            EXPECT_EQ(b->width(), twips::toPixelsX(window.get(), 280)); // the buttons keep their width
        }
    }
}

TEST_F(MainWindowTest, MenuTreeHasEveryEntryWithItsCaptionAndShortcut)
{
    QStringList top;
    for (const QAction* a : window->menuBar()->actions())
        top << a->objectName() + "=" + a->text();
    EXPECT_EQ(top, (QStringList{"file=  File", "edit=Edit", "add=Add", "deletemenu=Delete", "Insert=Insert",
                                "view=View", "data=Data", "security=Security", "help=Help"}));

    const auto menu = [&](const char* name) { return window->action(name)->menu(); };
    QStringList file = entriesOf(menu("file"));
    EXPECT_EQ(file.mid(0, 9), (QStringList{"new=New", "open=Open", "opentable=Open CSV, Excel or SQLite", "close=Close",
                                           "-", "save=Save", "saveas=Save As", "-", "clearhistory=Clear History"}));
    EXPECT_EQ(file.size(), 19);
    EXPECT_EQ(entriesOf(menu("edit")),
              (QStringList{"columnname=Column Name", "-", "undo=Undo", "redo=Redo", "Copy=Copy Formated Text",
                           "paste=Paste Formated Text", "-", "sortatoz=Sort A to Z", "sortztoa=Sort Z to A",
                           "editcustombuttons=Custom Buttons"}));
    EXPECT_EQ(entriesOf(menu("editcustombuttons")).last(), "editbutton5=Edit Button 5");
    EXPECT_EQ(entriesOf(menu("add")),
              (QStringList{"AddRow=Add Record", "AddColumn=Add Column", "addcustombuttons=Custom Buttons"}));
    EXPECT_EQ(entriesOf(menu("addcustombuttons")).first(), "button1=Add Button 1");
    EXPECT_EQ(entriesOf(menu("deletemenu")),
              (QStringList{"deleterow=Record", "deletecolumn=Column", "deleteselection=Selection",
                           "deletecustombuttons=Custom Buttons"}));
    EXPECT_EQ(entriesOf(menu("deletecustombuttons")).at(2), "DeleteButton3=Delete Button 3");
    EXPECT_EQ(entriesOf(menu("Insert")), (QStringList{"InserRow=Record", "insertcolumn=Column"}));
    EXPECT_EQ(entriesOf(menu("view")), (QStringList{"toolbar=Tool Bar", "textbar=Text Bar"}));
    EXPECT_EQ(entriesOf(menu("data")), (QStringList{"import=Import External Data", "export=Export Data"}));
    EXPECT_EQ(entriesOf(menu("import")), (QStringList{"importfromexcel=From Excel Spreadsheet"}));
    EXPECT_EQ(entriesOf(menu("export")), (QStringList{"exporttoexcel=To Excel Spreadsheet", "exporttocsv=To CSV File",
                                                      "exporttosqlite=To SQLite Database"}));
    EXPECT_EQ(entriesOf(menu("security")),
              (QStringList{"password=Database Password is Enabled", "generalpassword=Edit General Password",
                           "LockCustomButtons=Lock Customizations"}));
    EXPECT_EQ(entriesOf(menu("help")),
              (QStringList{"about=About", "forum=Forum", "awards=Awards", "download=Download",
                           "supportcenter=Support Center", "customize=Customize", "otherproducts=Other Products",
                           "aboutkavrin=About Kavrin", "news=News", "kavrinhome=Kavrin Home"}));

    const std::vector<std::pair<const char*, const char*>> shortcuts = {
        {"columnname", "Ctrl+N"},    {"undo", "Ctrl+Z"},         {"redo", "Ctrl+Y"},      {"Copy", "Ctrl+C"},
        {"paste", "Ctrl+V"},         {"AddRow", "Ctrl+A"},       {"deleterow", "Ctrl+D"}, {"save", "Ctrl+S"},
        {"sortatoz", "Alt+Shift+A"}, {"sortztoa", "Alt+Shift+Z"}};
    for (const auto& [name, keys] : shortcuts)
        EXPECT_EQ(window->action(name)->shortcut(), QKeySequence(keys)) << name;
    EXPECT_TRUE(window->action("toolbar")->isChecked());
    EXPECT_TRUE(window->action("textbar")->isChecked());
    EXPECT_TRUE(window->action("password")->isChecked());
}

TEST_F(MainWindowTest, RecentFileEntriesShowOnlyWhenTheyHaveAPath)
{
    settings.setRecentFile(1, {"/home/u/a.QEL", "a.QEL"});
    settings.setRecentFile(3, {"/home/u/c.QEL", "c.QEL"});
    window->activate();
    EXPECT_TRUE(window->action("file1")->isVisible());
    EXPECT_EQ(window->action("file1")->text(), "/home/u/a.QEL");
    EXPECT_FALSE(window->action("file2")->isVisible());
    EXPECT_TRUE(window->action("file3")->isVisible());
    EXPECT_FALSE(window->action("file10")->isVisible());
}

TEST_F(MainWindowTest, RepositionPlacesTheGridBelowTheBarsAndTheFindBar)
{
    window->show();
    struct Case {
        bool toolbar, textbar, find;
        int gridTop;
    };
    for (const Case c : {Case{true, true, false, 360}, Case{false, false, false, 0}, Case{true, false, false, 360},
                         Case{true, true, true, 960}, Case{false, false, true, 600}}) {
        SCOPED_TRACE(::testing::Message() << c.toolbar << c.textbar << c.find);
        if (window->action("toolbar")->isChecked() != c.toolbar)
            window->action("toolbar")->trigger();
        if (window->action("textbar")->isChecked() != c.textbar)
            window->action("textbar")->trigger();
        window->Find->setVisible(c.find);
        window->Reposition();
        EXPECT_EQ(window->List1->y(), twipsY(c.gridTop));
        EXPECT_EQ(window->mainbar->isVisible(), c.toolbar);
        EXPECT_EQ(window->TextText->isVisible(), c.textbar);
        // The grid reaches the window's bottom edge.
        const int client = window->centralWidget()->height();
        EXPECT_EQ(window->List1->geometry().bottom() + 1, client);
    }
}

TEST_F(MainWindowTest, TextBarTakesTheGridsPlaceWhenTheToolBarIsHidden)
{
    window->show();
    window->action("toolbar")->trigger();
    window->Reposition();
    EXPECT_EQ(window->TextText->x(), window->List1->x());
    EXPECT_NEAR(window->TextText->width(), window->List1->width(), 1);
    window->action("toolbar")->trigger();
    window->Reposition();
    EXPECT_EQ(window->TextText->x(), twips::toPixelsX(window.get(), 4680));
}

TEST_F(MainWindowTest, NewOnACleanTableMakesTheDefaultTableWithoutAsking)
{
    window->List1->AddColumn(0, 100, "B");
    window->List1->ChangeItem(1, 1, "x");
    window->lblChangeStatus = "0"; // as just saved
    window->action("new")->trigger();
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(window->List1->ColumnCount(), 1);
    EXPECT_EQ(window->List1->ListCount(), 30);
    EXPECT_EQ(window->List1->GetItem(1, 1), "");
    EXPECT_EQ(window->List1->GetColumnHeader(1), "A");
}

TEST_F(MainWindowTest, NewOnADirtyTableAsksSaveChanges)
{
    struct Case {
        Answer answer;
        bool cleared;
        QString statusAfter;
    };
    for (const Case& c :
         {Case{Answer::Cancel, false, "1"}, Case{Answer::No, true, "0"}, Case{Answer::Yes, false, "1"}}) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        window->NEWLIST();
        window->List1->ChangeItem(1, 1, "kept?");
        window->lblChangeStatus = "1";
        window->setWindowTitle("Database [ t.QEL ]");
        prompts.reset();
        prompts.answers = {c.answer};
        window->cmdNew->click();
        // Yes runs Save: on a table without a file that is Save As, cancelled here.
        ASSERT_EQ(prompts.asked.size(), c.answer == Answer::Yes ? 3U : 1U);
        const auto& m = prompts.asked[0].message;
        EXPECT_EQ(m.text, "Save Changes?");
        EXPECT_EQ(m.title, "Database [ t.QEL ]");
        EXPECT_EQ(m.buttons, Prompts::Buttons::YesNoCancel);
        EXPECT_EQ(m.defaultButton, 3);
        EXPECT_EQ(window->List1->GetItem(1, 1), c.cleared ? "" : "kept?");
        EXPECT_EQ(window->windowTitle(), c.cleared ? "Database [ Unsaved ]" : "Database [ t.QEL ]");
        EXPECT_EQ(window->lblChangeStatus, c.statusAfter);
    }
}

TEST_F(MainWindowTest, CloseAsksOnlyWhenDirtyAndCancelOrYesKeepsTheWindow)
{
    EXPECT_TRUE(requestClose());
    EXPECT_TRUE(prompts.asked.empty());

    struct Case {
        Answer answer;
        bool closes;
    };
    for (const Case c : {Case{Answer::Cancel, false}, Case{Answer::Yes, false}, Case{Answer::No, true}}) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        prompts.reset();
        window->lblChangeStatus = "1";
        prompts.answers = {c.answer};
        EXPECT_EQ(requestClose(), c.closes);
        ASSERT_EQ(prompts.asked.size(), c.answer == Answer::Yes ? 3U : 1U);
        EXPECT_EQ(prompts.asked[0].message.text, "Save Changes?");
        EXPECT_EQ(prompts.asked[0].message.title, "Database [ Unsaved ]");
    }
}

TEST_F(MainWindowTest, CloseStoresThePlacementAndTheBars)
{
    window->action("textbar")->trigger();
    window->resize(twips::toPixelsX(window.get(), 6000), twipsY(5000));
    ASSERT_TRUE(requestClose());
    EXPECT_EQ(settings.get("frmItemstextbarchecked"), "False");
    EXPECT_EQ(settings.get("frmItemstoolbarchecked"), "True");
    EXPECT_EQ(settings.get("frmItemsWindowState"), "0");
    EXPECT_NEAR(std::stod(settings.get("frmItemsWidth")), 6000, 15);
    EXPECT_NEAR(std::stod(settings.get("frmItemsHeight")), 5000, 15);
}

TEST_F(MainWindowTest, OnlyTheValueOneCountsAsDirty)
{
    for (const auto& [status, dirty] : std::vector<std::pair<QString, bool>>{
             {"1", true}, {"1.0", true}, {"0", false}, {"2", false}, {"", false}, {"x", false}}) {
        window->lblChangeStatus = status;
        EXPECT_EQ(window->isDirty(), dirty) << status.toStdString();
    }
}

TEST_F(MainWindowTest, ActiveColumnAcceptsOnlyNumbersFromOne)
{
    struct Case {
        QString set, result;
        bool message;
    };
    for (const Case& c : {Case{"3", "3", false}, Case{"0", "1", false}, Case{"-4", "1", false}, Case{"x", "1", true}}) {
        SCOPED_TRACE(c.set.toStdString());
        window->setActiveColumn("2");
        prompts.reset();
        window->setActiveColumn(c.set);
        EXPECT_EQ(window->activeColumn(), c.result);
        ASSERT_EQ(prompts.asked.size(), c.message ? 1U : 0U);
        if (c.message) {
            EXPECT_EQ(prompts.asked[0].message.text, "YOU CAN ENTER ONLY NUMBERS!");
            EXPECT_EQ(prompts.asked[0].message.buttons, Prompts::Buttons::Ok);
        }
    }
}

TEST_F(MainWindowTest, KeyDownFromTheGridMarksTheTableDirty)
{
    emit window->List1->KeyDown(65, 0, 1, 1);
    EXPECT_EQ(window->lblChangeStatus, "1");
}

// Closed maximised, the window starts maximised again; restored, it takes the size and
// place it had before it was maximised, which the settings kept.
TEST(MainWindowPlacement, AWindowClosedMaximisedIsRestoredToItsPlaceBefore)
{
    ScriptedPrompts prompts;
    SettingsStore settings;
    const QRect normal(50, 30, 640, 420); // the frame's corner and the window's size
    {
        frmItems first(prompts, settings);
        first.start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
        first.resize(normal.size());
        first.move(normal.topLeft());
        QCoreApplication::processEvents();
        first.showMaximized();
        QCoreApplication::processEvents();
        ASSERT_TRUE(first.close());
    }
    ASSERT_EQ(settings.get("frmItemsWindowState"), "2");

    frmItems next(prompts, settings);
    next.start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&next));
    next.activate();
    ASSERT_TRUE(next.isMaximized());
    const auto placement = [&] {
        const QPoint at = next.frameGeometry().topLeft();
        return QString("%1x%2 at %3,%4").arg(next.width()).arg(next.height()).arg(at.x()).arg(at.y()).toStdString();
    };
    next.showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(placement(), "640x420 at 50,30");
    next.activate(); // the next activation keeps it there
    EXPECT_EQ(placement(), "640x420 at 50,30");
}
