/*
 * GoogleTest cases that drive the items window's file commands end to end. Each test gets a fresh
 * frmItems over the fixture's scripted prompts and settings, queues file-dialog results and prompt
 * answers, then clicks toolbar buttons or triggers named actions. It then checks the grid, window
 * title, change marker, recent-file slots and the bytes on disk. Helpers write one-cell database
 * files into the test folder and read them back through dbfile, so every save is verified
 * independently of the window. Modal password dialogs are answered by callbacks registered with
 * whenModalShown before the command that raises them runs.
 */
#include "dbfile/dbreader.h"
#include "dbfile/dbwriter.h"
#include "dialogs/clicklabel.h"
#include "dialogs/frmpassword.h"
#include "dialogs/frmsetpassword.h"
#include "grid/list.h"
#include "mainwindow/filecommands.h"
#include "mainwindow/findbar.h"
#include "mainwindow/frmdeleteselection.h"
#include "mainwindow/frmfilesearch.h"
#include "mainwindow/frmitems.h"
#include "mainwindow/openatstart.h"
#include "mainwindow/recordcommands.h"
#include "platform/programfolder.h"
#include "settings/settingsfile.h"
#include "settings/settingsstore.h"
#include "support/itemswindowtest.h"
#include "support/modaldialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace fs = std::filesystem;
using Answer = Prompts::Answer;

namespace {

// Fixture over ItemsWindowTest, which supplies prompts, settings and the temporary folder dir used
// by every helper here.
class FileCommandsTest : public ItemsWindowTest {
  protected:
    // A new window is built and activated before any command runs, as when it first comes forward;
    // files caches its FileCommands so tests can set NewFile and call its methods directly.
    void SetUp() override
    {
        window = std::make_unique<frmItems>(prompts, settings);
        window->activate();
        files = window->fileCommands();
    }

    // Every file a test writes lives inside the fixture's temporary folder, so names like "a.QEL"
    // never collide with real files.
    QString path(const QString& name) const { return dir.filePath(name); }

    // A table file with one column "A" and the given first cell, protected or not.
    QString makeFile(const QString& name, const std::string& text, const std::string& password = "!Kop#5&R") const
    {
        // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
        // void; a failed write is recorded and the path is still returned.
        EXPECT_TRUE(writeOneCellDatabase(path(name).toStdString(), text, password));
        return path(name);
    }

    static std::string bytesOf(const QString& file)
    {
        // Reads the file as raw bytes so a test can compare it before and after a command, or
        // search it for plain text.
        std::ifstream in(file.toStdString(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static std::string firstCellOf(const QString& file)
    {
        CellStore s;
        dbfile::ReadOptions o;
        // Accepts any password so a protected file reads back without knowing its key; the read
        // result is not checked, only the first cell's text is returned.
        o.acceptPassword = [](const std::string&) { return true; };
        dbfile::readDatabase(file.toStdString(), s, o);
        return s.cell(1, 1).Text;
    }

    void openThroughDialog(const QString& file, bool readOnly = false)
    {
        // The queued result carries the chosen path and the state of the read-only box; it must be
        // queued before the click, since Open raises the dialog during the click.
        prompts.files.push_back(Prompts::FileResult{{file}, readOnly, 0});
        window->cmdOpen->click();
    }

    // Triggering the action toggles the preference, so it is triggered only when checked; an
    // unconditional trigger would turn passwords back on.
    void disablePasswords()
    {
        if (window->action("password")->isChecked())
            window->action("password")->trigger();
    }

    QStringList recentPaths() const
    {
        // Slots are numbered from 1; empty slots give empty strings, so first() is "" when nothing
        // has been remembered.
        QStringList out;
        for (int i = 1; i <= SettingsStore::RecentFileCount; ++i)
            out << QString::fromStdString(settings.recentFile(i).path);
        return out;
    }

    // Set in SetUp from the window; tests use it for NewFile, openGiven and
    // UPISUJENOVUADRESUFAJALA.
    FileCommands* files = nullptr;
};

} // namespace

// With the change marker at "1", Open first asks "Save Changes?"; No skips saving and goes on to
// the file dialog, whose request is checked. Loading then titles the window with spaces inside the
// brackets, resets the marker to "0", selects row 1, stores the file as recent slot 1, and leaves
// the progress panel hidden with its idle caption and range.
TEST_F(FileCommandsTest, OpenReadsTheFileTitlesTheWindowAndRemembersIt)
{
    const QString file = makeFile("a.QEL", "hello");
    // The change marker is a string: "1" means unsaved edits, "0" means the table matches its
    // file.
    window->lblChangeStatus = "1";
    prompts.answers = {Answer::No};
    openThroughDialog(file);
    ASSERT_EQ(prompts.asked.size(), 2U);
    EXPECT_EQ(prompts.asked[0].message.text, "Save Changes?");
    const Prompts::FileRequest& request = prompts.asked[1].file;
    EXPECT_EQ(request.folder.toStdString(), databaseFolder().string());
    EXPECT_EQ(request.filter, "Qel Database (*.QEL)");
    EXPECT_TRUE(request.showReadOnlyBox);
    EXPECT_EQ(window->List1->GetItem(1, 1), "hello");
    EXPECT_EQ(window->List1->ListCount(), 3);
    EXPECT_EQ(window->windowTitle(), "Database [ a.QEL ]");
    EXPECT_EQ(window->lblChangeStatus, "0");
    EXPECT_EQ(window->List1->iSelected, 1);
    EXPECT_EQ(settings.recentFile(1), (SettingsStore::RecentFile{file.toStdString(), "a.QEL"}));
    EXPECT_FALSE(window->List1->isHidden());
    EXPECT_TRUE(window->PleaseWait->isHidden());
    EXPECT_EQ(window->PleaseWaitCaption->text(), "Exporting data into Microsoft Excel:");
    EXPECT_EQ(window->ProgressBar1->maximum(), 1000000000);
    EXPECT_EQ(window->ProgressBar1->value(), 0);
}

// Read-only mode belongs to the table opened so: every way to another table ends it, and
// all that edits a table or writes it is back for the next one.
TEST_F(FileCommandsTest, ReadOnlyModeEndsWithEveryWayToAnotherTable)
{
    // Passwords are off so the Save As near the end writes without raising frmSetPassword.
    disablePasswords();
    const QString file = makeFile("ro.QEL", "x");
    // Opened before read-only mode starts, so the test also proves an already open dialog is
    // disabled and re-enabled with the rest.
    window->action("deleteselection")->trigger(); // a dialog that deletes, open from before
    const QWidget* deleteSelection = window->recordCommands().deleteSelectionDialog();
    // Checks every control that edits or writes the table against one expected state; the streamed
    // names tell which widget or action failed.
    const auto editEnabled = [&](bool expected) {
        for (QToolButton* b :
             {window->cmdSave, window->cmdBold, window->cmdItalic, window->cmdUnderlined, window->cmdFontColor})
            EXPECT_EQ(b->isEnabled(), expected) << b->objectName().toStdString();
        for (QToolButton* b : window->cmdCustomButton)
            EXPECT_EQ(b->isEnabled(), expected) << b->objectName().toStdString();
        for (const QWidget* w : std::initializer_list<const QWidget*>{
                 window->TextText, window->Find->ReplaceInList, window->Find->ReplaceAll, window->Find->txttoReplace})
            EXPECT_EQ(w->isEnabled(), expected) << w->objectName().toStdString();
        for (const char* name : {"save", "saveas", "paste", "add", "deletemenu", "Insert", "import", "columnname"})
            EXPECT_EQ(window->action(name)->isEnabled(), expected) << name;
        EXPECT_EQ(deleteSelection->isEnabled(), expected);
        EXPECT_EQ(window->List1->isColumnEnabled(1), expected);
    };
    // Each row is one way away from the read-only table and the title it must leave; the loop
    // reopens read-only before each row, so the rows do not depend on each other.
    const struct {
        const char* way;
        std::function<void()> go;
        QString title;
    } ways[] = {
        {"New", [&] { window->cmdNew->click(); }, "Database [ Unsaved ]"},
        {"Close", [&] { window->action("close")->trigger(); }, "Database [ Unsaved ]"},
        {"Open", [&] { openThroughDialog(file); }, "Database [ ro.QEL ]"},
        {"a recent file", [&] { window->action("file1")->trigger(); }, "Database [ ro.QEL ]"},
        {"a file the search window found",
         [&] {
             // Adds the path to the search window's list and opens the last entry, index count -
             // 1, because earlier rows may have left entries in the list.
             window->fileSearch().FileList->addItem(file);
             window->fileSearch().openEntry(window->fileSearch().FileList->count() - 1);
         },
         "Database [ ro.QEL ]"},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        openThroughDialog(file, true);
        // The read-only title has its own form, without the space after the opening bracket, so a
        // plain title here means read-only mode was not entered.
        ASSERT_EQ(window->windowTitle(), "Qel READ-ONLY [ro.QEL ]");
        editEnabled(false);
        w.go();
        ASSERT_EQ(window->windowTitle(), w.title);
        editEnabled(true);
    }

    // The new table takes typing and is saved through "Save Changes?".
    openThroughDialog(file, true);
    // New after read-only gives an editable blank table; the typing must set the marker, or the
    // second New would not ask to save.
    window->cmdNew->click();
    window->List1->ChangeItem(1, 1, "typed");
    ASSERT_EQ(window->lblChangeStatus, "1");
    prompts.answers = {Answer::Yes};
    prompts.files.push_back(Prompts::FileResult{{path("new.QEL")}, false, 0});
    // The second New asks "Save Changes?", Yes runs Save As because the table has no file yet, and
    // the queued result names new.QEL; a saved title has no spaces inside the brackets, unlike an
    // opened one.
    window->cmdNew->click();
    EXPECT_EQ(firstCellOf(path("new.QEL")), "typed");
    EXPECT_EQ(window->windowTitle(), "Database [new.QEL]");
    EXPECT_TRUE(window->cmdSave->isEnabled());
}

TEST_F(FileCommandsTest, CancelledOrMissingChoicesChangeNothing)
{
    window->List1->ChangeItem(1, 1, "mine");
    window->cmdOpen->click(); // the dialog is cancelled
    // A path that does not exist is ignored without loading or remembering anything.
    openThroughDialog(path("missing.QEL"));
    window->lblChangeStatus = "1";
    // Cancel on "Save Changes?" stops the open before c.QEL is read.
    prompts.answers = {Answer::Cancel};
    openThroughDialog(makeFile("c.QEL", "other"));
    EXPECT_EQ(window->List1->GetItem(1, 1), "mine");
    EXPECT_EQ(window->windowTitle(), "Database [ Unsaved ]");
    EXPECT_EQ(recentPaths().first(), "");
}

TEST_F(FileCommandsTest, AWorkFileThatWillNotGoAwayStopsTheOpen)
{
    // A folder with something in it cannot be deleted as a file.
    fs::create_directories(workFilePath() / "stuck");
    openThroughDialog(makeFile("a.QEL", "hello"));
    // Removed right after the attempt so the work file path is free again for later tests,
    // whatever the checks below find.
    fs::remove_all(workFilePath());
    EXPECT_EQ(prompts.messageTexts(), QStringList{"Could not open file...please try again"});
    // The failed open leaves an empty grid, with the list shown again and the progress panel
    // hidden.
    EXPECT_EQ(window->List1->GetItem(1, 1), "");
    EXPECT_FALSE(window->List1->isHidden());
    EXPECT_TRUE(window->PleaseWait->isHidden());
}

// `qel-desktop FILE`: nothing happens until the window shows; then FILE opens as Open
// would, its relative path made absolute so Save and the recent list do not depend on
// the folder the program was started in.
TEST_F(FileCommandsTest, AFileGivenAtStartOpensOnceTheWindowShows)
{
    disablePasswords();
    makeFile("start.QEL", "from the command line");
    const QString before = QDir::currentPath();
    // The current folder is the test folder only while openWhenShown records the relative name; it
    // is restored at once, so the later open finds the file only if the path was made absolute at
    // call time.
    QDir::setCurrent(dir.path());
    openWhenShown(*window, "start.QEL");
    QDir::setCurrent(before);
    // The window has not been shown yet, so pending events must not open the file.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->List1->GetItem(1, 1), "") << "opened before the window showed";
    // A start-up prompt may hide the window again, or stand modal in front of it.
    window->show();
    window->hide();
    QTest::qWait(20);
    EXPECT_EQ(window->List1->GetItem(1, 1), "") << "opened while the window was hidden";
    // A modal dialog shown before the window stands in for a start-up prompt; the 150 ms wait
    // gives any pending open time to run wrongly.
    QDialog startupPrompt;
    startupPrompt.setModal(true);
    startupPrompt.show();
    window->show();
    QTest::qWait(150);
    EXPECT_EQ(window->List1->GetItem(1, 1), "") << "opened behind a modal prompt";
    startupPrompt.close();
    // Closing the modal prompt releases the open; qWaitFor polls until the title shows the file.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->windowTitle() == "Database [ start.QEL ]"; }));
    EXPECT_EQ(window->List1->GetItem(1, 1), "from the command line");
    // NewFile holds the absolute path, so the Save below writes into the test folder even though
    // the current folder was restored.
    EXPECT_EQ(files->NewFile.path, path("start.QEL").toStdString());
    EXPECT_EQ(recentPaths().first(), path("start.QEL"));
    EXPECT_EQ(window->lblChangeStatus, "0");
    // No "Save Changes?" and no file dialog: a start-up file opens directly.
    EXPECT_TRUE(prompts.asked.empty());
    window->List1->ChangeItem(1, 1, "saved");
    window->cmdSave->click();
    EXPECT_EQ(firstCellOf(path("start.QEL")), "saved");
}

TEST_F(FileCommandsTest, AFileGivenAtStartAsksItsPasswordOrSaysItIsMissing)
{
    disablePasswords();
    const QString locked = makeFile("locked.QEL", "secret table", "Secret");
    // Registered before openGiven so the password dialog it raises is answered with the right
    // password.
    whenModalShown<frmPassword>([](frmPassword& d) {
        d.Text1->setText("Secret");
        d.lblSaveSetup->click();
    });
    files->openGiven(locked);
    EXPECT_EQ(window->List1->GetItem(1, 1), "secret table");
    EXPECT_EQ(window->windowTitle(), "Database [ locked.QEL ]");

    files->openGiven(path("missing.QEL"));
    // The missing-file message is the full path, two CRLF pairs, then "File not found."; table,
    // title and NewFile stay on the locked file.
    EXPECT_EQ(prompts.messageTexts(), QStringList{path("missing.QEL") + "\r\n\r\nFile not found."});
    EXPECT_EQ(window->List1->GetItem(1, 1), "secret table");
    EXPECT_EQ(window->windowTitle(), "Database [ locked.QEL ]");
    EXPECT_EQ(files->NewFile.path, locked.toStdString());
}

// The key is derived from a typed password beside the window, which goes on painting.
TEST_F(FileCommandsTest, APasswordIsTriedBesideTheWindowWhichKeepsPainting)
{
    const std::thread::id windowThread = std::this_thread::get_id();
    std::thread::id triedOn;
    std::atomic<bool> trying = false;
    int ticksWhileTrying = 0;
    // The timer fires every 5 ms on the window thread and counts only while the check is running;
    // if the check blocked that thread, no tick could land during its 150 ms sleep and the count
    // would stay 0.
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] { ticksWhileTrying += trying ? 1 : 0; });
    ticks.start(5);
    // Submits a wrong password, then the right one in the same dialog; the expected tried list
    // shows the first was refused before the second was checked.
    whenModalShown<frmPassword>([](frmPassword& d) {
        d.Text1->setText("wrong");
        d.lblSaveSetup->click();
        d.Text1->setText("Secret");
        d.lblSaveSetup->click();
    });
    QStringList tried;
    // askSealedPassword returns true once the callback accepts a typed password; trying is atomic
    // because the worker thread writes it while the timer reads it on the window thread.
    const bool opened = window->askSealedPassword([&](const QString& typed) {
        triedOn = std::this_thread::get_id();
        trying = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        trying = false;
        tried << typed;
        return typed == "Secret";
    });
    EXPECT_TRUE(opened);
    EXPECT_EQ(tried, (QStringList{"wrong", "Secret"}));
    // A different thread id proves the check ran beside the window thread, not on it.
    EXPECT_NE(triedOn, windowThread);
    EXPECT_GT(ticksWhileTrying, 0);
}

// Activation turns only the blank grid of a start into the default table; it replaced an
// opened table of one record and one column (the password dialog closing activates the window).
TEST_F(FileCommandsTest, AnOpenedTableOfOneCellSurvivesActivation)
{
    disablePasswords();
    // Two header captions: a named column and an empty one, which looks most like the blank grid
    // activation is meant to replace.
    for (const std::string caption : {"Only", ""}) {
        CellStore one;
        one.setHeader(1, caption);
        one.setCell(1, 1, Cell{"kept", 255, true});
        dbfile::WriteOptions o;
        o.password = "!Kop#5&R";
        // Written directly with writeDatabase, using the same password makeFile writes by default,
        // so a one-record, one-column file exists.
        ASSERT_TRUE(dbfile::writeDatabase(path("one.QEL").toStdString(), one, o).ok);
        openThroughDialog(path("one.QEL"));
        // Stands in for the activation that follows the password dialog closing; the opened table
        // must keep its single cell, caption and formatting.
        window->activate();
        EXPECT_EQ(window->List1->ListCount(), 1) << caption;
        EXPECT_EQ(window->List1->ColumnCount(), 1) << caption;
        EXPECT_EQ(window->List1->GetColumnHeader(1).toStdString(), caption);
        EXPECT_EQ(window->List1->store().cell(1, 1), (Cell{"kept", 255, true}));
    }
}

// The File menu lists a file as soon as it is opened or saved, not after the next activation.
TEST_F(FileCommandsTest, TheFileMenuListsAFileAtOnce)
{
    disablePasswords();
    const QString a = makeFile("a.QEL", "a");
    const QString b = makeFile("b.QEL", "b");
    const struct {
        const char* way;
        std::function<void()> go;
        // Expected paths in slot order, newest first; slots past the list must be empty and
        // hidden.
        QStringList listed; // file1, file2, ...
    } ways[] = {
        {"Open", [&] { openThroughDialog(a); }, {a}},
        {"a file the search window found",
         [&] {
             window->fileSearch().FileList->addItem(b);
             window->fileSearch().openEntry(window->fileSearch().FileList->count() - 1);
         },
         {b, a}},
        {"Save",
         [&] {
             // With NewFile already set, Save writes c.QEL directly without a dialog, and the file
             // must appear in slot 1 at once.
             files->NewFile = {path("c.QEL").toStdString(), "c.QEL"};
             window->Save();
         },
         {path("c.QEL"), b, a}},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        w.go();
        for (int i = 1; i <= SettingsStore::RecentFileCount; ++i) {
            const QAction* entry = window->action(QString("file%1").arg(i));
            const QString listed = i <= w.listed.size() ? w.listed[i - 1] : QString();
            EXPECT_EQ(entry->text().toStdString(), listed.toStdString()) << i;
            // The tooltip is the bare file name; for an empty slot QFileInfo("").fileName() is
            // empty, so the tooltip must be empty too.
            EXPECT_EQ(entry->toolTip().toStdString(), QFileInfo(listed).fileName().toStdString()) << i;
            EXPECT_EQ(entry->isVisible(), !listed.isEmpty()) << i;
        }
    }
}

TEST_F(FileCommandsTest, RecentFilesKeepTheirOrderAndHoldTen)
{
    // Ten files fill every slot: f10 ends up first and f1 last.
    for (int i = 1; i <= 10; ++i) {
        files->NewFile = {"/f" + std::to_string(i), "f" + std::to_string(i)};
        files->UPISUJENOVUADRESUFAJALA();
    }
    EXPECT_EQ(recentPaths().first(), "/f10");
    EXPECT_EQ(recentPaths().last(), "/f1");
    // f4 is already listed, so the order stays as it is.
    files->NewFile = {"/f4", "f4"};
    files->UPISUJENOVUADRESUFAJALA();
    EXPECT_EQ(recentPaths().first(), "/f10") << "a known file does not move";
    // Paths are compared exactly, so "/f4 " is a new entry: it goes to slot 1, and f1, the oldest,
    // drops off, leaving f2 last.
    files->NewFile = {"/f4 ", "f4"};
    files->UPISUJENOVUADRESUFAJALA();
    EXPECT_EQ(recentPaths().first(), "/f4 ") << "a trailing blank makes another entry";
    EXPECT_EQ(recentPaths().last(), "/f2") << "the oldest was pushed out";

    window->action("clearhistory")->trigger();
    // QStringList(10, "") matches only if there are ten slots, so this also pins RecentFileCount
    // at ten.
    EXPECT_EQ(recentPaths(), QStringList(10, ""));
    window->activate();
    for (int i = 1; i <= 10; ++i)
        EXPECT_FALSE(window->action(QString("file%1").arg(i))->isVisible());
}

TEST_F(FileCommandsTest, SaveOnAFreshTableRunsSaveAsWhichAddsTheExtension)
{
    disablePasswords();
    struct Case {
        QString typed, file, title;
    };
    // The extension check is case-sensitive: "abc" becomes abc.QEL, and "abc.qel" still gets
    // ".QEL" appended, giving abc.qel.QEL.
    for (const Case& c :
         {Case{"abc", "abc.QEL", "Database [abc.QEL]"}, Case{"abc.qel", "abc.qel.QEL", "Database [abc.qel.QEL]"}}) {
        SCOPED_TRACE(c.typed.toStdString());
        // NEWLIST leaves the table without a file, so Save falls through to Save As.
        window->NEWLIST();
        window->List1->ChangeItem(1, 1, "saved text");
        window->lblChangeStatus = "1";
        // Clears the asked list and queues between cases, so asked[0] is this case's save dialog
        // and asked[1] its "Saved" message.
        prompts.reset();
        prompts.files = {Prompts::FileResult{{path(c.typed)}, false, 0}};
        window->cmdSave->click();
        ASSERT_EQ(prompts.asked.size(), 2U);
        EXPECT_EQ(prompts.asked[0].kind, ScriptedPrompts::Asked::Kind::SaveFile);
        EXPECT_EQ(prompts.asked[1].message.text, "Saved");
        EXPECT_EQ(firstCellOf(path(c.file)), "saved text");
        EXPECT_EQ(window->windowTitle(), c.title);
        EXPECT_EQ(window->lblChangeStatus, "0");
        EXPECT_EQ(files->NewFile.path, path(c.file).toStdString());
        EXPECT_EQ(settings.recentFile(1).path, path(c.file).toStdString());
    }
    // With the preference off the file carries the sentinel and opens without a question.
    CellStore s;
    dbfile::ReadOptions o;
    EXPECT_TRUE(dbfile::readDatabase(path("abc.QEL").toStdString(), s, o).opened());
}

TEST_F(FileCommandsTest, SaveAsWithThePasswordEnabledAsksTwiceAndKeepsTheBlank)
{
    window->List1->ChangeItem(1, 1, "guarded");
    prompts.files = {Prompts::FileResult{{path("g.QEL")}, false, 0}};
    // The password preference is on by default, so Save As raises frmSetPassword after the file
    // dialog; both fields must match.
    whenModalShown<frmSetPassword>([](frmSetPassword& d) {
        d.Text1->setText("pw");
        d.Text2->setText("pw");
        d.chkEncrypt->setChecked(false); // the classic password file
        d.lblSaveSetup->click();
    });
    window->action("saveas")->trigger();
    EXPECT_EQ(prompts.messageTexts(), QStringList{"Saved"});
    // NewFile keeps a trailing blank after the path, yet the Save below still writes g.QEL, as the
    // read at the end shows.
    EXPECT_EQ(files->NewFile.path, (path("g.QEL") + " ").toStdString());
    EXPECT_EQ(window->List1->filePassword(), "pw");
    // The next Save writes in place with the same password and asks nothing.
    window->List1->ChangeItem(1, 1, "changed");
    prompts.reset();
    // The second Save reuses the table's stored password and raises no dialog.
    window->cmdSave->click();
    EXPECT_TRUE(prompts.asked.empty());
    CellStore s;
    dbfile::ReadOptions o;
    // Only "pw" is accepted, so opening proves the file was written with that password.
    o.acceptPassword = [](const std::string& p) { return p == "pw"; };
    ASSERT_TRUE(dbfile::readDatabase(path("g.QEL").toStdString(), s, o).opened());
    EXPECT_EQ(s.cell(1, 1).Text, "changed");
}

TEST_F(FileCommandsTest, ReplaceQuestionAndCancelledSaveAs)
{
    disablePasswords();
    const QString existing = makeFile("e.QEL", "old");
    // The title is set as though a file were open, so the checks can show a refused replace leaves
    // it alone.
    window->setWindowTitle("Database [ mine.QEL ]");
    prompts.files = {Prompts::FileResult{{existing}, false, 0}};
    prompts.answers = {Answer::No};
    window->action("saveas")->trigger();
    ASSERT_EQ(prompts.messageTexts(), QStringList{"Database " + existing + " already exist. Replace file?"});
    // asked[0] is the file dialog, so the replace question is asked[1]; answering No leaves the
    // existing file's contents untouched.
    EXPECT_EQ(prompts.asked[1].message.buttons, Prompts::Buttons::YesNo);
    EXPECT_EQ(window->windowTitle(), "Database [ mine.QEL ]");
    EXPECT_EQ(window->lblChangeStatus, "1");
    EXPECT_EQ(firstCellOf(existing), "old");

    prompts.reset();
    // Nothing is queued for the file dialog this time, so Save As is cancelled and warns that
    // nothing was saved.
    window->action("saveas")->trigger();
    ASSERT_EQ(prompts.asked.size(), 2U);
    const auto& m = prompts.asked[1].message;
    EXPECT_EQ(m.text, "Database was not saved!");
    EXPECT_EQ(m.title, "QeL Desktop Save canceled by user");
    EXPECT_EQ(m.icon, Prompts::Icon::Exclamation);
}

TEST_F(FileCommandsTest, ARefusedPasswordKeepsTheTableAndSaveCannotOverwriteTheRefusedFile)
{
    disablePasswords();
    const QString mine = makeFile("mine.QEL", "my table");
    openThroughDialog(mine);
    window->List1->ChangeItem(1, 1, "my edit");
    const QString locked = makeFile("locked.QEL", "their table", "Secret");
    const std::string lockedBytes = bytesOf(locked);
    prompts.reset();
    prompts.answers = {Prompts::Answer::No}; // "Save Changes?": go on to the password
    // Cancelling the password dialog must leave everything about mine.QEL in place: edited grid,
    // title, NewFile and first recent slot.
    whenModalShown<frmPassword>([](frmPassword& d) { d.lblCancelSetup->click(); });
    openThroughDialog(locked);
    EXPECT_EQ(window->List1->GetItem(1, 1), "my edit");
    EXPECT_EQ(window->windowTitle(), "Database [ mine.QEL ]");
    EXPECT_EQ(files->NewFile.path, mine.toStdString());
    EXPECT_EQ(recentPaths().first(), mine);
    // Save still targets mine.QEL; the locked file's bytes match the copy taken before the
    // attempt.
    window->cmdSave->click();
    EXPECT_EQ(bytesOf(locked), lockedBytes);
    EXPECT_EQ(firstCellOf(mine), "my edit");
}

TEST_F(FileCommandsTest, AFailedSaveKeepsTheTableMarkedChanged)
{
    disablePasswords();
    QTemporaryDir gone;
    const QString file = gone.filePath("t.QEL");
    prompts.files = {Prompts::FileResult{{file}, false, 0}};
    // Save As creates t.QEL inside a temporary folder, which is then removed, so the next Save to
    // the same path cannot write.
    window->action("saveas")->trigger();
    ASSERT_TRUE(fs::exists(file.toStdString()));
    gone.remove();
    window->lblChangeStatus = "1";
    prompts.reset();
    window->cmdSave->click();
    ASSERT_EQ(prompts.messageTexts().size(), 1);
    // Only the start of the message is pinned: "Could not save " followed by the path.
    EXPECT_TRUE(prompts.messageTexts()[0].startsWith("Could not save " + file));
    EXPECT_EQ(window->lblChangeStatus, "1");
}

TEST_F(FileCommandsTest, OpeningARecentEntryMakesItTheFileThatSaveWrites)
{
    disablePasswords();
    const QString a = makeFile("a.QEL", "A");
    const QString b = makeFile("b.QEL", "B");
    openThroughDialog(b);
    openThroughDialog(a);
    // Opening b and then a leaves a in slot 1 and b in slot 2.
    ASSERT_EQ(recentPaths().mid(0, 2), (QStringList{a, b}));
    window->lblChangeStatus = "1";
    prompts.reset();
    prompts.answers = {Answer::No};
    // The marker is "1", so "Save Changes?" comes first; No discards the edits and opens b.
    window->action("file2")->trigger();
    EXPECT_EQ(window->windowTitle(), "Database [ b.QEL ]");
    EXPECT_EQ(window->List1->GetItem(1, 1), "B");
    // Reopening a listed file does not move it to the top.
    EXPECT_EQ(recentPaths().mid(0, 2), (QStringList{a, b})) << "the list keeps its order";
    window->List1->ChangeItem(1, 1, "B edited");
    window->cmdSave->click();
    EXPECT_EQ(firstCellOf(b), "B edited");
    EXPECT_EQ(firstCellOf(a), "A");
    fs::remove(a.toStdString());
    // a.QEL was deleted above, so slot 1 now points at nothing.
    window->action("file1")->trigger(); // a missing file is ignored
    EXPECT_EQ(window->List1->GetItem(1, 1), "B edited");
}

TEST_F(FileCommandsTest, CancellingThePasswordOfARecentEntryKeepsTheTitleOfTheTableOnScreen)
{
    disablePasswords();
    const QString locked = makeFile("locked.QEL", "their table", "Secret");
    // locked.QEL is put in slot 1 by hand; opening mine.QEL then pushes it to slot 2, which is why
    // file2 is triggered below.
    settings.setRecentFile(1, {locked.toStdString(), "locked.QEL"});
    const QString mine = makeFile("mine.QEL", "my table");
    openThroughDialog(mine);
    ASSERT_EQ(window->windowTitle(), "Database [ mine.QEL ]");
    whenModalShown<frmPassword>([](frmPassword& d) { d.lblCancelSetup->click(); });
    window->action("file2")->trigger();
    EXPECT_EQ(window->List1->GetItem(1, 1), "my table");
    EXPECT_EQ(window->windowTitle(), "Database [ mine.QEL ]");
    // Activation afterwards must not bring back the title of the refused file either.
    window->activate();
    EXPECT_EQ(window->windowTitle(), "Database [ mine.QEL ]");
}

TEST_F(FileCommandsTest, TooManyRecordsAreRefused)
{
    // Brings the count one past the limit, e.g. 3 rows plus 499998 gives 500001.
    window->List1->AddMoreThanOneRow(500000 - window->List1->ListCount() + 1);
    window->setWindowTitle("Database [ big.QEL ]");
    window->cmdSave->click();
    window->action("saveas")->trigger();
    // Save and Save As refuse in that order with differently spaced limits; the first message uses
    // the critical icon.
    EXPECT_EQ(prompts.messageTexts(),
              (QStringList{"Database limit is 500000 per file!", "Database limit is 500 000 per file!"}));
    EXPECT_EQ(prompts.asked[0].message.icon, Prompts::Icon::Critical);
}

TEST_F(FileCommandsTest, PasswordEntryTogglesItsCaptionAndThePreference)
{
    // The preference starts enabled, so the first trigger disables it; both caption and stored
    // setting follow each toggle.
    window->action("password")->trigger();
    EXPECT_FALSE(window->action("password")->isChecked());
    EXPECT_EQ(window->action("password")->text(), "Database Password is Disabled");
    EXPECT_EQ(settings.get("DatabasePassword"), "Disabled");
    window->action("password")->trigger();
    EXPECT_EQ(window->action("password")->text(), "Database Password is Enabled");
    EXPECT_EQ(settings.get("DatabasePassword"), "Enabled");
}

TEST_F(FileCommandsTest, LongWorkShowsTheProgressPanel)
{
    // A third argument of true marks saving and false marks opening; reaching the total hides the
    // panel and restores the idle caption.
    window->showFileProgress(25, 100, true);
    EXPECT_FALSE(window->PleaseWait->isHidden());
    EXPECT_EQ(window->PleaseWaitCaption->text(), "Saving Database...");
    EXPECT_EQ(window->ProgressBar1->value(), 25);
    window->showFileProgress(100, 100, true);
    EXPECT_TRUE(window->PleaseWait->isHidden());
    EXPECT_EQ(window->PleaseWaitCaption->text(), "Exporting data into Microsoft Excel:");
    window->showFileProgress(1, 100, false);
    EXPECT_EQ(window->PleaseWaitCaption->text(), "Open Database...");
    window->showFileProgress(100, 100, false);
    // A real Save As afterwards must also leave the panel hidden when it finishes.
    disablePasswords();
    prompts.files = {Prompts::FileResult{{path("p.QEL")}, false, 0}};
    window->action("saveas")->trigger();
    EXPECT_TRUE(window->PleaseWait->isHidden());
}

TEST_F(FileCommandsTest, StartUpRestoresThePreferencesAndRecentFilesFromTheSettingsFile)
{
    SettingsStore saved;
    saved.set("DatabasePassword", "Disabled");
    saved.setRecentFile(1, {"/home/u/a.QEL", "a.QEL"});
    saved.setCustomizationsLocked(true);
    // Written to the settings file so a fresh store can load it when the restarted window
    // activates.
    ASSERT_TRUE(General::WriteSettingsFile(saved));
    SettingsStore fresh;
    frmItems restarted(prompts, fresh);
    restarted.activate();
    // Removed before the checks so this settings file cannot reach later tests.
    fs::remove(settingsFilePath());
    EXPECT_FALSE(restarted.action("password")->isChecked());
    EXPECT_EQ(restarted.action("password")->text(), "Database Password is Disabled");
    EXPECT_TRUE(restarted.action("file1")->isVisible());
    EXPECT_EQ(restarted.action("file1")->text(), "/home/u/a.QEL");
    EXPECT_TRUE(restarted.action("LockCustomButtons")->isChecked());
    // Locked customizations hide the entry that edits the custom buttons.
    EXPECT_FALSE(restarted.action("editcustombuttons")->isVisible());
}

TEST_F(FileCommandsTest, AnEncryptedTableIsSavedAndOpenedThroughThePasswordDialogs)
{
    // The smallest key-derivation limits keep the encrypted save and open fast.
    window->List1->newKeyLimits = dbfile::KdfLimits::minimum();
    window->List1->ChangeItem(1, 1, "guarded");
    prompts.files = {Prompts::FileResult{{path("g.QEL")}, false, 0}};
    bool tickedAtFirst = false;
    whenModalShown<frmSetPassword>([&](frmSetPassword& d) {
        tickedAtFirst = d.chkEncrypt->isChecked();
        d.Text1->setText("pw");
        d.Text2->setText("pw");
        d.lblSaveSetup->click();
    });
    window->action("saveas")->trigger();
    EXPECT_TRUE(tickedAtFirst);
    EXPECT_EQ(prompts.messageTexts(), QStringList{"Saved"});
    // The encrypted file starts with its own header line, and the cell text does not appear
    // anywhere in its bytes.
    EXPECT_TRUE(bytesOf(path("g.QEL")).starts_with("QeL encrypted database\r\n"));
    EXPECT_EQ(bytesOf(path("g.QEL")).find("guarded"), std::string::npos);
    window->List1->ChangeItem(1, 1, "changed");
    prompts.reset();
    // The second Save re-encrypts with the stored key and asks nothing.
    window->cmdSave->click();
    EXPECT_TRUE(prompts.asked.empty());

    disablePasswords();
    openThroughDialog(makeFile("other.QEL", "other"));
    ASSERT_EQ(window->List1->GetItem(1, 1), "other");
    prompts.reset();
    // "PW" is tried first and refused, which shows the check is case-sensitive; "pw" then opens
    // the file in the same dialog.
    whenModalShown<frmPassword>([](frmPassword& d) {
        d.Text1->setText("PW");
        d.lblSaveSetup->click();
        d.Text1->setText("pw");
        d.lblSaveSetup->click();
    });
    openThroughDialog(path("g.QEL"));
    EXPECT_EQ(prompts.messageTexts(), QStringList{"The password is not right."});
    // "changed" proves the second Save rewrote the encrypted file, and sealKey holds a key after
    // the open.
    EXPECT_EQ(window->List1->GetItem(1, 1), "changed");
    EXPECT_EQ(window->windowTitle(), "Database [ g.QEL ]");
    EXPECT_EQ(recentPaths().first(), path("g.QEL"));
    EXPECT_TRUE(window->List1->sealKey());
}
