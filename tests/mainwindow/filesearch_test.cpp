/*
 * Checks the file search window that the main items window opens in two modes: Search, which walks
 * a chosen drive for files matching a pattern and counts every directory entry it meets, and List,
 * which lists the database folder with its subfolders. Each case drives a fresh fixture window
 * through buttons, clicks, keys and queued timers, then checks labels, counts, the placement
 * beside the main window and the settings written on close. Results are checked right after Find's
 * click, so a walk ends within that click. Stop, close and drive changes are queued as zero-delay
 * timers, which can only fire while the walk processes events. Opening a listed file passes
 * through a save-changes question answered by the scripted prompts.
 */
#include "dbfile/dbwriter.h"
#include "dialogs/twips.h"
#include "grid/list.h"
#include "mainwindow/elidedlabel.h"
#include "mainwindow/filecommands.h"
#include "mainwindow/frmfilesearch.h"
#include "mainwindow/frmitems.h"
#include "platform/programfolder.h"
#include "settings/settingsstore.h"
#include "support/fakedesktop.h"
#include "support/itemswindowtest.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;
using Answer = Prompts::Answer;

namespace {

// Every case gets a new frmItems, activated and shown, with root pointing at the base's temporary
// directory; the database folder is emptied afterwards, so no case sees another's files.
class FileSearchTest : public ItemsWindowTest {
  protected:
    void SetUp() override
    {
        // Set before frmItems is built, so the window finds it from its first read of the
        // settings.
        settings.set("DatabasePassword", "Disabled");
        window = std::make_unique<frmItems>(prompts, settings);
        window->activate();
        window->show();
        root = fs::path(dir.path().toStdString());
    }
    void TearDown() override
    {
        // The window goes first, so its search window and any walk are gone before files are
        // removed. The error_code overloads do not throw, so a missing database folder just leaves
        // the loop empty.
        window.reset();
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(databaseFolder(), ec))
            fs::remove_all(entry.path(), ec);
    }

    // The same form object serves every opening, so a reference taken once stays usable across
    // closes and reopenings.
    frmFileSearch& search() { return window->fileSearch(); }

    // A database with one column "A" whose first cell holds `text`.
    static void makeDatabase(const fs::path& path, const std::string& text)
    {
        fs::create_directories(path.parent_path());
        // ASSERT_TRUE in a void helper returns from the helper only; the calling case goes on
        // after the failure is recorded.
        ASSERT_TRUE(writeOneCellDatabase(path, text));
    }
    static void makeFile(const fs::path& path)
    {
        fs::create_directories(path.parent_path());
        // The contents are not a database: Search and List still show the file by its name, but
        // opening it fails.
        std::ofstream(path) << "not a database";
    }

    // Search mode with the temporary tree as the chosen drive.
    void openSearchOn(const fs::path& drive)
    {
        // The tree is appended as one more drive entry, with its path as the item data, as the
        // window's own entries hold theirs (the first entry's data is "/").
        window->cmdFindFiles->click();
        search().Drives->addItem("test drive", QString::fromStdString(drive.string()));
        search().Drives->setCurrentIndex(search().Drives->count() - 1);
    }

    QStringList listed() { return itemsOf(search().FileList); }
    // A set is compared where the order of the file system walk is not fixed.
    QSet<QString> listedSet()
    {
        const QStringList items = listed();
        return {items.begin(), items.end()};
    }
    static QStringList itemsOf(const QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    // Gives root joined with a relative path, in the string form the list shows; at("work/b.qel")
    // is root followed by "/work/b.qel".
    QString at(const std::string& relative) const { return QString::fromStdString((root / relative).string()); }

    void doubleClick(int row)
    {
        QListWidget* list = search().FileList;
        // The item's rectangle is in viewport coordinates, which is where the mouse events are
        // sent.
        const QRect r = list->visualItemRect(list->item(row));
        // The press of a double-click's first click comes before it, as with a real mouse.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }

    // Pixels to twips along x for the window's screen; at 96 dots per inch one pixel is 1440 / 96
    // = 15 twips, which is why the checks allow 15 twips either way.
    double twipsX(int px) { return twips::fromPixelsX(window.get(), px); }

    // Set in SetUp from the temporary directory; every path made by the cases lies below it.
    fs::path root;
};

} // namespace

TEST_F(FileSearchTest, SearchModeShowsItsControlsAndStandsBesideTheMainWindow)
{
    settings.set("frmFileSearchWidth", "3000"); // narrower than Search mode allows
    // The saved 3000 twips is read at opening and widened, as the width check below shows.
    window->cmdFindFiles->click();
    frmFileSearch& s = search();
    ASSERT_TRUE(s.isVisible());
    EXPECT_EQ(s.windowTitle(), "Search");
    // The caption's runs of spaces leave room for the pattern field and the drive list that sit
    // over it.
    EXPECT_EQ(s.Label1->text(), "Search for                 files  in                        Drive   ");
    EXPECT_EQ(s.Label2->text(), "Check File  Matching File ");
    EXPECT_EQ(s.Files->text(), "*.QEL");
    EXPECT_EQ(s.FileNumber->text(), "0");
    EXPECT_EQ(s.FundFileNumber->text(), "0");
    EXPECT_EQ(s.Find->text(), "Find ");
    EXPECT_EQ(s.StopSearch->text(), "Stop");
    EXPECT_TRUE(s.LastFoundFile->text().isEmpty());
    for (QWidget* w :
         std::initializer_list<QWidget*>{s.Label1, s.Drives, s.Status, s.Find, s.StopSearch, s.Files, s.FileNumber})
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    ASSERT_GE(s.Drives->count(), 1);
    EXPECT_EQ(s.Drives->itemData(0).toString(), "/");

    // At least 4800 wide, wider where the longest drive needs it.
    EXPECT_GE(twipsX(s.width()), 4800 - 15);
    const int opened = s.width();
    // Without a saved left, the window's left edge lands near 1275 twips.
    EXPECT_NEAR(twipsX(s.geometry().x()), 1275, 15);
    // The main window's frame begins exactly at the right edge of the search window's frame, so
    // the two stand side by side with no gap or overlap.
    EXPECT_EQ(window->frameGeometry().x(), s.frameGeometry().x() + s.frameGeometry().width());
    EXPECT_EQ(window->frameGeometry().y(), s.frameGeometry().y());
    // The list follows the window's size.
    EXPECT_NEAR(twipsX(s.FileList->width()), twipsX(s.frameGeometry().width()) - 300, 15);

    // Closing keeps the placement for the next time.
    s.move(s.x() + 30, s.y() + 20);
    s.close();
    // Moved 30 pixels right, so the saved left is 1275 plus 30 pixels in twips, 1725 at 15 twips
    // per pixel.
    EXPECT_NEAR(std::stod(settings.get("frmFileSearchLeft")), 1275 + twipsX(30), 15);
    EXPECT_NEAR(std::stod(settings.get("frmFileSearchWidth")), twipsX(opened), 15);
    EXPECT_EQ(settings.get("frmFileSearchWindowState"), "0");

    // Opened again, it comes back exactly where it was closed: no creeping by a frame.
    const QRect closedAt = s.geometry();
    // Three rounds, because an offset of one frame would grow with each reopening and show up as a
    // changed geometry.
    for (int i = 0; i < 3; ++i) {
        window->cmdFindFiles->click();
        EXPECT_EQ(s.geometry(), closedAt);
        s.close();
    }
}

TEST_F(FileSearchTest, FindListsEveryDatabaseOfTheDriveAndCountsEveryEntry)
{
    makeFile(root / "a.QEL");
    makeFile(root / "notes.txt");
    makeFile(root / "work" / "b.qel");
    makeFile(root / "work" / "deep" / "c.QEL");
    // "old.QELITTH" is not matched, while "b.qel" is: the pattern takes the whole extension, in
    // any case.
    makeFile(root / "work" / "old.QELITTH");
    openSearchOn(root);
    search().Find->click();
    EXPECT_EQ(listedSet(), (QSet<QString>{at("a.QEL"), at("work/b.qel"), at("work/deep/c.QEL")}));
    // root: . .. a.QEL notes.txt work; work: . .. b.qel deep old.QELITTH; deep: . .. c.QEL
    EXPECT_EQ(search().FileNumber->text(), "13");
    // Only the three matches are counted here, while the thirteen above are the 5 + 5 + 3 entries
    // of the three folders.
    EXPECT_EQ(search().FundFileNumber->text(), "3");
    EXPECT_EQ(search().Status->text(), "Done");
    const QString last = listed().last();
    // The label names the folder of the last listed file; left(lastIndexOf('/') + 1) keeps the
    // trailing slash the window adds.
    EXPECT_EQ(search().LastFoundFile->text(), "Last Matching File Found in :  " + last.left(last.lastIndexOf('/') + 1));
    EXPECT_FALSE(search().walking());
}

// A folder too long for the window is shown elided in the middle: its end stays in sight,
// nothing runs past the window's edge, and the tool tip gives the whole line.
TEST_F(FileSearchTest, TheLastFolderFoundShowsItsEndInsideTheWindow)
{
    // Three levels of long names, so the label's full text is wider than the window.
    const std::string deep = "a folder with a rather long name/and another one below it/found here";
    makeFile(root / deep / "c.QEL");
    openSearchOn(root);
    search().Find->click();
    const auto* label = qobject_cast<const ElidedLabel*>(search().LastFoundFile);
    ASSERT_NE(label, nullptr);
    ASSERT_EQ(label->text(), "Last Matching File Found in :  " + at(deep) + "/");
    const QString shown = label->shownText();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
    EXPECT_LE(label->geometry().right(), search().width());
    EXPECT_TRUE(shown.endsWith("/found here/")) << shown.toStdString();
    // U+2026 is the horizontal ellipsis put where the middle of the text was dropped.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    // The tool tip event is sent straight to the label, so no hover delay has to pass; the point
    // lies inside the label.
    QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), search().LastFoundFile->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(search().LastFoundFile, &hover);
    EXPECT_EQ(QToolTip::text(), label->text());
}

// The drive list is as wide as a home folder's path and the caption's last word follows it.
TEST_F(FileSearchTest, TheDriveListShowsAHomeFolderWhole)
{
    // The real HOME is kept, and put back right after the window builds its drive list, so later
    // cases see the real home again.
    const QByteArray home = qgetenv("HOME");
    const QString shortHome = "/home/ann.berg";
    qputenv("HOME", shortHome.toLocal8Bit());
    window->cmdFindFiles->click();
    qputenv("HOME", home);
    frmFileSearch& s = search();
    const int index = s.Drives->findData(shortHome);
    // The home folder comes right after the root entry "/" at index 0.
    ASSERT_EQ(index, 1);
    s.Drives->setCurrentIndex(index);
    // A widget's resize is told by an event, and a shown window's own new size comes back from
    // the platform later still; both are handled before the window paints.
    const auto wordFits = [&s] {
        return s.lblDrive->geometry().left() + s.lblDrive->fontMetrics().horizontalAdvance("Drive") <= s.width();
    };
    // Events are processed in 20 ms slices for at most 2000 ms, stopping as soon as the word fits.
    QDeadlineTimer settled(2000);
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    while (!wordFits() && !settled.hasExpired());
    QStyleOptionComboBox box;
    box.initFrom(s.Drives);
    // The edit field excludes the combo box's frame and arrow, so it is the room the path really
    // gets.
    const QRect field =
        s.Drives->style()->subControlRect(QStyle::CC_ComboBox, &box, QStyle::SC_ComboBoxEditField, s.Drives);
    EXPECT_GE(field.width(), s.Drives->fontMetrics().horizontalAdvance(shortHome));
    EXPECT_EQ(s.Drives->toolTip(), shortHome);
    // The caption reads on around the list: "Search for *.QEL files in [list] Drive".
    EXPECT_EQ(s.Label1->text(), "Search for                 files  in                        Drive   ");
    EXPECT_LE(s.Label1->geometry().right(), s.Drives->geometry().left());
    ASSERT_TRUE(s.lblDrive->isVisible());
    EXPECT_EQ(s.lblDrive->text(), "Drive");
    EXPECT_GT(s.lblDrive->geometry().left(), s.Drives->geometry().right());
    EXPECT_LE(s.lblDrive->geometry().left() + s.lblDrive->fontMetrics().horizontalAdvance("Drive"), s.width());
}

TEST_F(FileSearchTest, StopAndADriveChangeSetTheStopMarkAndFindStartsAfresh)
{
    makeFile(root / "a.QEL");
    makeFile(root / "one" / "b.QEL");
    makeFile(root / "two" / "c.QEL");
    openSearchOn(root);
    // Stop pressed while the walk has just begun.
    QTimer::singleShot(0, search().StopSearch, &QPushButton::click);
    search().Find->click();
    // Stop empties the pattern field; that empty field is the stop mark the next Find replaces
    // with "*.QEL".
    EXPECT_TRUE(search().Files->text().isEmpty());
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(search().FundFileNumber->text(), "0");
    EXPECT_EQ(search().FileNumber->text(), "5"); // the first folder was still counted
    EXPECT_EQ(search().Status->text(), "Done");

    search().Find->click();
    EXPECT_EQ(search().Files->text(), "*.QEL");
    EXPECT_EQ(listed().size(), 3);
    // 11 is root's 5 entries (., .., a.QEL, one, two) plus 3 in each subfolder; not 16, so Find
    // starts the count from zero.
    EXPECT_EQ(search().FileNumber->text(), "11");
    EXPECT_EQ(search().FundFileNumber->text(), "3");

    // Choosing another drive while a walk runs stops it as well.
    QTimer::singleShot(0, [this] { search().Drives->setCurrentIndex(0); });
    search().Find->click();
    EXPECT_TRUE(search().Files->text().isEmpty());
    EXPECT_TRUE(listed().isEmpty());
}

TEST_F(FileSearchTest, ADriveThatCannotBeReadSaysSoAndEndsDone)
{
    // A path that does not exist, so reading the drive fails at once.
    openSearchOn(root / "not-there");
    search().Find->click();
    // Exactly one message, so the failure is reported once and the walk still ends with Done.
    ASSERT_EQ(prompts.asked.size(), 1U);
    const Prompts::Message& m = prompts.asked[0].message;
    EXPECT_EQ(m.text, "This may not be the best drive to save your files...");
    EXPECT_EQ(m.title, "QeL Desktop read bad name or number");
    EXPECT_EQ(m.icon, Prompts::Icon::Information);
    EXPECT_EQ(search().Status->text(), "Done");
}

TEST_F(FileSearchTest, ClosingTheWindowOrOpeningItAgainEndsTheWalk)
{
    makeFile(root / "one" / "a.QEL");
    makeFile(root / "two" / "b.QEL");
    openSearchOn(root);
    // Closing mid-walk ends it without the closing Done, and walking() is false after the click
    // returns.
    QTimer::singleShot(0, &search(), &QWidget::close);
    search().Find->click();
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_NE(search().Status->text(), "Done");
    EXPECT_FALSE(search().walking());

    // The List button pressed during a Search walk replaces the window; the old walk adds nothing.
    fs::create_directories(databaseFolder());
    makeFile(databaseFolder() / "mine.QEL");
    openSearchOn(root);
    // The List button, fired inside the Search walk, switches the same window to List mode; only
    // the database folder's file is listed, none from the tree.
    QTimer::singleShot(0, window->cmdList, &QToolButton::click);
    search().Find->click();
    EXPECT_EQ(search().windowTitle(), "Database");
    EXPECT_EQ(listed(), QStringList{QString::fromStdString((databaseFolder() / "mine.QEL").string())});
    EXPECT_EQ(search().FundFileNumber->text(), "1");
}

TEST_F(FileSearchTest, ListModeListsTheDatabaseFolderWithItsSubfoldersBesideTheMainWindow)
{
    makeFile(databaseFolder() / "one.QEL");
    makeFile(databaseFolder() / "archive" / "2019" / "two.qel");
    makeFile(databaseFolder() / "readme.txt");
    window->cmdList->click();
    frmFileSearch& s = search();
    ASSERT_TRUE(s.isVisible());
    EXPECT_EQ(s.windowTitle(), "Database");
    // List mode hides the search controls; the counts label and the list stay.
    for (QWidget* w :
         std::initializer_list<QWidget*>{s.Label1, s.Drives, s.Status, s.Find, s.StopSearch, s.Files, s.FileNumber})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    EXPECT_EQ(s.Label2->text(), "                      Total  Databases ");
    const QString folder = QString::fromStdString(databaseFolder().string());
    // Subfolders at any depth are listed, "two.qel" in lower case too, and the text file is not.
    EXPECT_EQ(listedSet(), (QSet<QString>{folder + "/one.QEL", folder + "/archive/2019/two.qel"}));
    EXPECT_EQ(s.FundFileNumber->text(), "2");
    EXPECT_EQ(s.Status->text(), "Done");
    EXPECT_EQ(s.LastFoundFile->text(), "Double-click to select");
    // List mode puts the window at the screen's left edge, 3000 twips wide and as tall as the main
    // window.
    EXPECT_EQ(s.frameGeometry().x(), 0);
    EXPECT_NEAR(twipsX(s.width()), 3000, 15);
    EXPECT_EQ(s.height(), window->height());
    EXPECT_EQ(window->frameGeometry().x(), s.frameGeometry().width());
    EXPECT_EQ(window->frameGeometry().y(), s.frameGeometry().y());
    // The next activation keeps the main window where the list put it.
    const QPoint placed = window->pos();
    // Without this, activating could move the main window away from the list beside it.
    window->activate();
    EXPECT_EQ(window->pos(), placed);

    // Its narrow placement is what Search mode starts from, widened to 4800 at least.
    s.close();
    // The List width is what gets saved; Search widens it to 4800 at least but keeps the left edge
    // at 0.
    EXPECT_NEAR(std::stod(settings.get("frmFileSearchWidth")), 3000, 15);
    window->cmdFindFiles->click();
    EXPECT_GE(twipsX(search().width()), 4800 - 15);
    EXPECT_EQ(search().frameGeometry().x(), 0);
}

// The narrow List window shows each path whole, over as many lines as it takes.
TEST_F(FileSearchTest, ListModeShowsEachPathWhole)
{
    makeFile(databaseFolder() / "a folder with a rather long name" / "2019" / "quarterly figures.QEL");
    window->cmdList->click();
    QListWidget* list = search().FileList;
    ASSERT_EQ(list->count(), 1);
    const QString path = list->item(0)->text();
    const QRect shown = list->visualItemRect(list->item(0));
    const QFontMetrics metrics(list->font());
    // A precondition: the path must need more than one line, or the check below proves nothing.
    ASSERT_GT(metrics.horizontalAdvance(path), list->viewport()->width()) << "the path must not fit on a line";
    EXPECT_LE(shown.right(), list->viewport()->width());
    // Area check: item height times viewport width must cover text width times line height; a 600
    // px path in a 200 px viewport with 15 px lines needs at least 45 px, three lines.
    EXPECT_GE(shown.height() * list->viewport()->width(), metrics.horizontalAdvance(path) * metrics.height())
        << "room for the whole path";
}

// Beside the search window the main window stays on the screen: narrowed to the room there,
// or moved over the search window when even its first size does not fit.
TEST_F(FileSearchTest, TheMainWindowBesideTheSearchWindowStaysOnTheScreen)
{
    const QRect screen = window->screen()->availableGeometry();
    // At 15 twips per pixel the widths are 800 and 1000 pixels, each more than half the screen, as
    // asserted below.
    const struct {
        const char* mode;
        QToolButton* button;
        int mainWidth; // twips
    } cases[] = {
        {"Search", window->cmdFindFiles, 12000},
        {"List", window->cmdList, 15000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        settings.set("frmItemsWidth", std::to_string(c.mainWidth));
        window->activate();
        // Wider than half the screen, so beside the search window the main window has to be
        // narrowed or moved.
        ASSERT_GT(window->frameGeometry().width(), screen.width() / 2);
        c.button->click();
        const QRect main = window->frameGeometry();
        EXPECT_TRUE(screen.contains(main))
            << main.x() << "," << main.y() << " " << main.width() << "x" << main.height();
        const QRect s = search().frameGeometry();
        EXPECT_EQ(main.x(), s.x() + s.width()) << "side by side";
        EXPECT_EQ(main.y(), s.y());
        search().close();
    }
}

TEST_F(FileSearchTest, AClickOrAKeyShowsTheEntryAndACharacterKeyOpensIt)
{
    makeDatabase(databaseFolder() / "first.QEL", "one");
    makeDatabase(databaseFolder() / "sub" / "second.QEL", "two");
    window->cmdList->click();
    QListWidget* list = search().FileList;
    ASSERT_EQ(list->count(), 2);
    const QString first = list->item(0)->text();
    const QString second = list->item(1)->text();
    // A single click only selects: the search window's title becomes the file name and the list's
    // tool tip the full path.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(search().windowTitle(), second.mid(second.lastIndexOf('/') + 1));
    EXPECT_EQ(list->toolTip(), second);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(search().windowTitle(), first.mid(first.lastIndexOf('/') + 1));
    EXPECT_EQ(list->toolTip(), first);
    // Moving the selection opens nothing; the main window still shows its unsaved table.
    EXPECT_EQ(window->windowTitle(), "Database [ Unsaved ]");

    // A character key opens the selected entry, as Return does below for the second.
    QTest::keyClick(list, Qt::Key_X);
    const QString name = first.mid(first.lastIndexOf('/') + 1);
    EXPECT_EQ(window->windowTitle(), "Database [ " + name + " ]");
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(window->windowTitle(), "Database [ " + second.mid(second.lastIndexOf('/') + 1) + " ]");
}

TEST_F(FileSearchTest, ADoubleClickOpensTheFileAfterSaveChanges)
{
    makeDatabase(databaseFolder() / "found.QEL", "found text");
    const QString found = QString::fromStdString((databaseFolder() / "found.QEL").string());
    const QString savedAs = dir.filePath("mine.QEL");
    const struct {
        const char* name;
        bool dirty;
        std::optional<Answer> answer;
        bool saveAsChosen;
        bool opens;
    } cases[] = {
        {"clean", false, std::nullopt, false, true},
        {"Cancel", true, Answer::Cancel, false, false},
        {"No", true, Answer::No, false, true},
        {"Yes", true, Answer::Yes, true, true},
        {"Yes, Save As cancelled", true, Answer::Yes, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new table with one changed cell, so a successful open visibly
        // replaces it.
        window->NEWLIST();
        window->List1->ChangeItem(1, 1, "my work");
        window->lblChangeStatus = c.dirty ? "1" : "0";
        // Slot 1 is cleared, so finding the opened file there later shows the open wrote it.
        settings.setRecentFile(1, {});
        // A leftover temporary file; a successful open removes the temporary folder's contents.
        std::ofstream(tempFolder() / "left.tmp") << "x";
        prompts.reset();
        // Scripted answers: the dialog answer only for dirty cases, and a Save As path only where
        // saving succeeds. The last case queues no Save As path and expects no open.
        if (c.answer)
            prompts.answers.push_back(*c.answer);
        if (c.saveAsChosen)
            prompts.files.push_back(Prompts::FileResult{{savedAs}, false, 0});
        window->cmdList->click();
        ASSERT_EQ(search().FileList->count(), 1);
        doubleClick(0);

        EXPECT_EQ(search().windowTitle(), "found.QEL");
        // The double click leaves no stop mark behind, whether or not the file opens.
        EXPECT_TRUE(search().cancelMark.isEmpty());
        if (c.dirty) {
            ASSERT_FALSE(prompts.asked.empty());
            EXPECT_EQ(prompts.asked[0].message.text, "Save Changes?");
            EXPECT_EQ(prompts.asked[0].message.title, "Database [ Unsaved ]");
            EXPECT_EQ(prompts.asked[0].message.buttons, Prompts::Buttons::YesNoCancel);
            EXPECT_EQ(prompts.asked[0].message.defaultButton, 3);
        } else {
            EXPECT_TRUE(prompts.asked.empty());
        }
        if (c.saveAsChosen) {
            EXPECT_TRUE(fs::exists(savedAs.toStdString()));
        }
        if (c.opens) {
            EXPECT_EQ(window->windowTitle(), "Database [ found.QEL ]");
            EXPECT_EQ(window->List1->GetItem(1, 1), "found text");
            EXPECT_EQ(window->lblChangeStatus, "0");
            EXPECT_EQ(settings.recentFile(1), (SettingsStore::RecentFile{found.toStdString(), "found.QEL"}));
            EXPECT_EQ(window->fileCommands()->NewFile.path, found.toStdString());
            EXPECT_EQ(search().Status->toolTip(), "found.QEL");
            // The leftover file is gone only when the file actually opened.
            EXPECT_FALSE(fs::exists(tempFolder() / "left.tmp"));
            EXPECT_TRUE(window->cmdSave->isEnabled());
        } else {
            EXPECT_NE(window->windowTitle(), "Database [ found.QEL ]");
            EXPECT_EQ(window->List1->GetItem(1, 1), "my work");
            EXPECT_EQ(window->lblChangeStatus, "1");
        }
        EXPECT_FALSE(window->List1->isHidden());
        EXPECT_TRUE(window->PleaseWait->isHidden());
    }
}

TEST_F(FileSearchTest, AFoundFileThatCannotBeOpenedLeavesTheTableAsItWas)
{
    makeFile(databaseFolder() / "broken.QEL");
    makeDatabase(databaseFolder() / "good.QEL", "good");
    window->cmdList->click();
    // The list order is not fixed, so the row holding "good.QEL" is found by its text.
    const int good = search().FileList->item(0)->text().endsWith("good.QEL") ? 0 : 1;
    doubleClick(good);
    ASSERT_EQ(window->windowTitle(), "Database [ good.QEL ]");
    window->List1->ChangeItem(1, 1, "changed");
    window->lblChangeStatus = "1";
    const std::string goodPath = window->fileCommands()->NewFile.path;

    prompts.reset();
    prompts.answers = {Answer::No};
    // The other row, the broken file, is opened after answering No to saving.
    doubleClick(1 - good);
    ASSERT_GE(prompts.asked.size(), 2U);
    EXPECT_EQ(prompts.asked[0].message.text, "Save Changes?");
    EXPECT_EQ(prompts.asked[1].message.icon, Prompts::Icon::Critical); // the reader's own message
    EXPECT_EQ(window->windowTitle(), "Database [ good.QEL ]");
    EXPECT_EQ(window->List1->GetItem(1, 1), "changed");
    EXPECT_EQ(window->lblChangeStatus, "1");
    EXPECT_EQ(window->fileCommands()->NewFile.path, goodPath);
    EXPECT_FALSE(window->List1->isHidden());
    EXPECT_TRUE(window->PleaseWait->isHidden());

    // A file removed since it was listed changes nothing either.
    fs::remove(databaseFolder() / "good.QEL");
    prompts.reset();
    prompts.answers = {Answer::No};
    doubleClick(good);
    EXPECT_EQ(window->List1->GetItem(1, 1), "changed");
    EXPECT_EQ(window->windowTitle(), "Database [ good.QEL ]");
}

TEST_F(FileSearchTest, TheMainWindowClosesTheSearchWindowAndKeepsItsPlace)
{
    window->cmdFindFiles->click();
    search().move(search().x() + 45, search().y());
    window->close();
    EXPECT_FALSE(search().isVisible());
    // Closing the main window hides the search window and saves its left, 1275 plus 45 pixels,
    // 1950 twips at 15 twips per pixel.
    EXPECT_NEAR(std::stod(settings.get("frmFileSearchLeft")), 1275 + twipsX(45), 15);
}

TEST_F(FileSearchTest, EachHelpEntryOpensItsPageAndAFailureIsIgnored)
{
    FakeDesktop desktop;
    // The fake browser reports failure, and every address is still recorded.
    desktop.browserWorks = false;
    window->setDesktop(desktop);
    const QStringList& opened = desktop.webAddresses;
    const char* entries[] = {"about",     "forum",         "awards",      "download", "supportcenter",
                             "customize", "otherproducts", "aboutkavrin", "news",     "kavrinhome"};
    const char* captions[] = {"About",     "Forum",          "Awards",       "Download", "Support Center",
                              "Customize", "Other Products", "About Kavrin", "News",     "Kavrin Home"};
    // Each entry must exist, carry its caption and, when triggered, ask the desktop to open one
    // address.
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        QAction* entry = window->action(entries[i]);
        ASSERT_NE(entry, nullptr) << entries[i];
        EXPECT_EQ(entry->text(), captions[i]);
        entry->trigger();
    }
    ASSERT_EQ(opened.size(), 10);
    // Ten distinct addresses, so no two entries open the same page.
    EXPECT_EQ(QSet<QString>(opened.begin(), opened.end()).size(), 10);
    for (const QString& address : opened)
        EXPECT_TRUE(address.startsWith("https://www.kavrin.example/")) << address.toStdString();
    EXPECT_EQ(opened[4], "https://www.kavrin.example/support");
    EXPECT_EQ(opened[9], "https://www.kavrin.example/");
    // A failed browser start shows no message and leaves the main window unchanged.
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(window->windowTitle(), "Database [ Unsaved ]");
}
