#include "dbfile/dbreader.h"
#include "dbfile/recovery.h"
#include "dbfile/sealedfile.h"
#include "dialogs/clicklabel.h"
#include "dialogs/frmpassword.h"
#include "grid/list.h"
#include "mainwindow/filecommands.h"
#include "mainwindow/frmitems.h"
#include "mainwindow/recoverykeeper.h"
#include "support/filesizelimit.h"
#include "support/itemswindowtest.h"
#include "support/modaldialogs.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using Answer = Prompts::Answer;

namespace {

const QString kQuestionEnd = "\r\n\r\nRecover the changes? (Cancel asks again at the next start.)";

std::string bytesOf(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string firstCellOf(const std::string& file)
{
    CellStore s;
    dbfile::ReadOptions o;
    o.acceptPassword = [](const std::string&) { return true; };
    return dbfile::readDatabase(file, s, o).opened() ? s.cell(1, 1).Text : std::string("(unreadable)");
}

// A program: the main window and its keeper, as qel-desktop makes them.
struct Program {
    Program(Prompts& prompts, SettingsStore& settings, const fs::path& root, const fs::path& aside)
        : window(std::make_unique<frmItems>(prompts, settings)),
          keeper(std::make_unique<RecoveryKeeper>(*window, prompts, root, aside))
    {
        window->workPanelDelayMs = 1000000;
    }
    // The end of the turn that made a change, and the change on disk.
    void settle() const
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (keeper->session() != nullptr)
            keeper->session()->drain();
    }
    // Killed: nothing is cleaned up.
    void kill()
    {
        keeper.reset();
        window.reset();
    }
    std::unique_ptr<frmItems> window;
    std::unique_ptr<RecoveryKeeper> keeper;
};

class RecoveryKeeperTest : public ItemsWindowTest {
  protected:
    fs::path root() const { return fs::path(dir.path().toStdString()) / "Recovery"; }
    fs::path aside() const { return fs::path(dir.path().toStdString()) / "Recovery Damaged"; }
    std::string file(const QString& name) const { return dir.filePath(name).toStdString(); }

    std::unique_ptr<Program> start() { return std::make_unique<Program>(prompts, settings, root(), aside()); }

    // A program that opened `tableFile`, changed its first cell to `text` and was killed.
    void crashAfterEditing(const std::string& tableFile, const QString& text)
    {
        auto p = start();
        p->window->fileCommands()->openGiven(QString::fromStdString(tableFile));
        ASSERT_EQ(p->window->windowTitle().startsWith("Database [ "), true);
        p->window->List1->ChangeItem(1, 1, text);
        p->settle();
        p->kill();
    }

    std::size_t foldersUnderRoot() const
    {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(root()))
            n += e.is_directory() ? 1 : 0;
        return n;
    }

    QString question(const std::string& tableFile) const
    {
        return "QeL Desktop ended without saving the changes to " + QString::fromStdString(tableFile) +
               ".\r\nThey were last recorded on ";
    }
};

} // namespace

// The first change after an open is safe at the end of its turn, with no copy of the table:
// the next start gives the table back under its file, changed, the file untouched until saved.
TEST_F(RecoveryKeeperTest, TheFirstChangeAfterAnOpenIsRecoveredFromTheFileAndItsLog)
{
    const std::string a = file("Contacts.QEL");
    ASSERT_TRUE(writeOneCellDatabase(a, "as saved"));
    const std::string before = bytesOf(a);
    crashAfterEditing(a, "edited before the crash");

    auto next = start();
    prompts.answers = {Answer::Yes};
    next->keeper->offerLeftCopies();
    ASSERT_EQ(prompts.asked.size(), 1U);
    const Prompts::Message& asked = prompts.asked[0].message;
    EXPECT_TRUE(asked.text.startsWith(question(a))) << asked.text.toStdString();
    EXPECT_TRUE(asked.text.endsWith(kQuestionEnd)) << asked.text.toStdString();
    EXPECT_EQ(asked.title, "Recover Unsaved Changes");
    EXPECT_EQ(asked.buttons, Prompts::Buttons::YesNoCancel);
    EXPECT_EQ(next->window->List1->GetItem(1, 1), "edited before the crash");
    EXPECT_EQ(next->window->windowTitle(), "Database [ Contacts.QEL ]");
    EXPECT_EQ(next->window->lblChangeStatus, "1");
    EXPECT_EQ(bytesOf(a), before) << "the file is untouched until the user saves";
    EXPECT_EQ(foldersUnderRoot(), 1U) << "the recovered table's folder is carried on as this program's own";

    prompts.reset();
    next->window->fileCommands()->Save();
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(firstCellOf(a), "edited before the crash");
}

// A change after a save is given back too: the save starts the log again from the saved file.
TEST_F(RecoveryKeeperTest, ChangesAfterASaveAreRecovered)
{
    const std::string a = file("Stock.QEL");
    ASSERT_TRUE(writeOneCellDatabase(a, "opened"));
    {
        auto p = start();
        p->window->fileCommands()->openGiven(QString::fromStdString(a));
        p->window->List1->ChangeItem(1, 1, "saved");
        p->settle();
        p->window->fileCommands()->Save();
        ASSERT_EQ(firstCellOf(a), "saved");
        p->window->List1->ChangeItem(2, 1, "after the save");
        p->settle();
        p->kill();
    }
    auto next = start();
    prompts.answers = {Answer::Yes};
    next->keeper->offerLeftCopies();
    ASSERT_EQ(prompts.messageTexts().size(), 1) << prompts.messageTexts().join("|").toStdString();
    EXPECT_EQ(next->window->List1->GetItem(1, 1), "saved");
    EXPECT_EQ(next->window->List1->GetItem(2, 1), "after the save");
}

// A crash, then a start with another file: the recovered table comes first under its own
// name, the file given waits until it is saved, and no file ever gets the other's table.
TEST_F(RecoveryKeeperTest, TheFileGivenAtStartWaitsUntilTheRecoveredTableIsSaved)
{
    const std::string big = file("Big.QEL");
    const std::string other = file("Other.QEL");
    ASSERT_TRUE(writeOneCellDatabase(big, "big"));
    ASSERT_TRUE(writeOneCellDatabase(other, "other"));
    const std::string otherBytes = bytesOf(other);
    crashAfterEditing(big, "big, edited");

    auto next = start();
    prompts.answers = {Answer::Yes};
    next->keeper->offerWhenShown(QString::fromStdString(other));
    next->window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return next->window->lblChangeStatus == "1"; }));
    QTest::qWait(100);
    EXPECT_EQ(next->window->windowTitle(), "Database [ Big.QEL ]");
    EXPECT_EQ(next->window->List1->GetItem(1, 1), "big, edited") << "the file given did not open over it";
    ASSERT_EQ(prompts.asked.size(), 1U);

    next->window->fileCommands()->Save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return next->window->windowTitle() == "Database [ Other.QEL ]"; }));
    EXPECT_EQ(next->window->List1->GetItem(1, 1), "other");
    EXPECT_EQ(firstCellOf(big), "big, edited");
    EXPECT_EQ(bytesOf(other), otherBytes);
    next->window->hide();
}

// Two tables left behind, Yes to both: the second is offered only once the first is saved,
// and the first's recovery data stays until then.
TEST_F(RecoveryKeeperTest, TablesLeftBehindAreOfferedOneAtATime)
{
    const std::string c = file("C.QEL");
    const std::string d = file("D.QEL");
    ASSERT_TRUE(writeOneCellDatabase(c, "c"));
    ASSERT_TRUE(writeOneCellDatabase(d, "d"));
    crashAfterEditing(c, "c, edited");
    crashAfterEditing(d, "d, edited");

    auto next = start();
    prompts.answers = {Answer::Yes, Answer::Yes};
    next->keeper->offerLeftCopies();
    ASSERT_EQ(prompts.asked.size(), 1U);
    const bool cFirst = prompts.asked[0].message.text.startsWith(question(c));
    const std::string first = cFirst ? c : d;
    const std::string second = cFirst ? d : c;
    EXPECT_EQ(next->keeper->waitingOffers(), 1U);
    EXPECT_EQ(foldersUnderRoot(), 2U) << "the first one's data carries on; the second waits";

    next->window->List1->ChangeItem(2, 1, "more");
    next->settle();
    next->window->fileCommands()->Save();
    QTest::qWait(20);
    ASSERT_EQ(prompts.asked.size(), 2U);
    EXPECT_TRUE(prompts.asked[1].message.text.startsWith(question(second)));
    EXPECT_EQ(next->window->windowTitle(), "Database [ " + QString::fromStdString(fs::path(second).filename()) + " ]");
    EXPECT_EQ(firstCellOf(first), cFirst ? "c, edited" : "d, edited");
    EXPECT_EQ(firstCellOf(second), cFirst ? "d" : "c") << "the second file is untouched until saved";
    EXPECT_EQ(next->keeper->waitingOffers(), 0U);
}

// No asks once more before anything is deleted; Cancel keeps the data for the next start and
// nothing is offered twice in one start.
TEST_F(RecoveryKeeperTest, NoDeletesOnlyWhenConfirmedAndCancelAsksAgainNextTime)
{
    const std::string a = file("Draft.QEL");
    ASSERT_TRUE(writeOneCellDatabase(a, "draft"));
    crashAfterEditing(a, "mine");
    auto next = start();
    prompts.answers = {Answer::Cancel};
    next->keeper->offerLeftCopies();
    ASSERT_EQ(prompts.asked.size(), 1U);
    EXPECT_EQ(foldersUnderRoot(), 2U);
    next->kill();

    next = start();
    prompts.reset();
    prompts.answers = {Answer::No, Answer::No};
    next->keeper->offerLeftCopies();
    ASSERT_EQ(prompts.asked.size(), 2U);
    EXPECT_EQ(prompts.asked[1].message.text,
              "The unsaved changes to " + QString::fromStdString(a) + " will be lost for good.\r\n\r\nDelete them?");
    EXPECT_EQ(prompts.asked[1].message.defaultButton, 2);
    next->kill();

    next = start();
    prompts.reset();
    prompts.answers = {Answer::No, Answer::Yes};
    next->keeper->offerLeftCopies();
    EXPECT_EQ(prompts.asked.size(), 2U);
    EXPECT_EQ(foldersUnderRoot(), 1U);
    EXPECT_EQ(next->window->List1->GetItem(1, 1), "") << "nothing was opened";
    prompts.reset();
    next->keeper->offerLeftCopies();
    EXPECT_TRUE(prompts.asked.empty());
}

// An encrypted table's changes are sealed with its key; Cancel at the password box keeps them
// for the next start.
TEST_F(RecoveryKeeperTest, CancelAtThePasswordKeepsAnEncryptedTablesChanges)
{
    const std::string a = file("Sealed.QEL");
    const auto key = dbfile::SealKey::create("Secret", dbfile::KdfLimits::minimum());
    ASSERT_TRUE(key);
    CellStore table;
    table.setCell(1, 1, Cell{"sealed"});
    dbfile::WriteOptions o;
    o.sealKey = key;
    ASSERT_TRUE(dbfile::writeDatabase(a, table, o).ok);
    {
        auto killed = recovery::Session::begin(root());
        ASSERT_TRUE(killed->beginFromFile(a, key));
        const int id = table.listen(eachChange([&](const TableChange& ch) { killed->record(table, ch); }));
        table.setCell(1, 1, Cell{"sealed, edited"});
        table.unlisten(id);
        killed->flushChanges();
        killed->drain();
    }
    auto next = start();
    prompts.answers = {Answer::Yes};
    whenModalShown<frmPassword>([](frmPassword& d) { d.lblCancelSetup->click(); });
    next->keeper->offerLeftCopies();
    ASSERT_EQ(prompts.messageTexts().size(), 2);
    EXPECT_EQ(prompts.messageTexts()[1].toStdString(),
              "The unsaved changes to " + a + " were kept; they are offered again at the next start.");
    EXPECT_EQ(foldersUnderRoot(), 2U);
    EXPECT_FALSE(fs::exists(aside()));
    next->kill();

    next = start();
    prompts.reset();
    prompts.answers = {Answer::Yes};
    whenModalShown<frmPassword>([](frmPassword& d) {
        d.Text1->setText("Secret");
        d.lblSaveSetup->click();
    });
    next->keeper->offerLeftCopies();
    EXPECT_EQ(next->window->List1->GetItem(1, 1), "sealed, edited");
}

// A damaged entry ends the replay: the user is told how far the recovery reaches, and the
// data is kept aside rather than deleted.
TEST_F(RecoveryKeeperTest, ADamagedLogIsToldAndKeptAside)
{
    const std::string a = file("Notes.QEL");
    ASSERT_TRUE(writeOneCellDatabase(a, "opened"));
    fs::path log;
    {
        auto p = start();
        p->window->fileCommands()->openGiven(QString::fromStdString(a));
        for (const char* text : {"one", "two", "three"}) {
            p->window->List1->ChangeItem(1, 1, text);
            p->settle();
        }
        for (const auto& e : fs::directory_iterator(p->keeper->session()->folder()))
            if (e.path().filename().string().starts_with("changes-"))
                log = e.path();
        p->kill();
    }
    // The second entry's payload gets a flipped byte.
    std::string bytes = bytesOf(log.string());
    std::size_t at = bytes.find('\n') + 1;
    const auto u32 = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8U |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 2])) << 16U |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 3])) << 24U;
    };
    at += 8 + u32(at);
    bytes[at + 9] = static_cast<char>(bytes[at + 9] ^ 0x40);
    std::ofstream(log, std::ios::binary | std::ios::trunc) << bytes;

    auto next = start();
    prompts.answers = {Answer::Yes};
    next->keeper->offerLeftCopies();
    EXPECT_EQ(next->window->List1->GetItem(1, 1), "one");
    ASSERT_EQ(prompts.messageTexts().size(), 2);
    const QString told = prompts.messageTexts()[1];
    EXPECT_TRUE(told.startsWith("Only part of the unsaved changes to " + QString::fromStdString(a) +
                                " could be recovered: those recorded up to "))
        << told.toStdString();
    EXPECT_TRUE(told.contains(" are back; later ones could not be read.\r\n\r\nIts recovery data in "))
        << told.toStdString();
    EXPECT_TRUE(told.contains(" is damaged; it was moved to " + QString::fromStdString(aside().string())));
    EXPECT_EQ(std::distance(fs::directory_iterator(aside()), fs::directory_iterator()), 1);
    // What came back is kept safe again at once.
    next->settle();
    EXPECT_TRUE(next->keeper->session()->finishCopy());
    EXPECT_TRUE(next->keeper->session()->hasBase());
}

// A full disk or a file-size limit: the user is told once, and told nothing more until the
// table is safe again.
TEST_F(RecoveryKeeperTest, ATableThatCannotBeKeptSafeIsToldOnce)
{
    const std::string a = file("Full.QEL");
    ASSERT_TRUE(writeOneCellDatabase(a, "opened"));
    auto p = start();
    p->window->fileCommands()->openGiven(QString::fromStdString(a));
    prompts.reset();
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    limitFileSize(64);
    for (int i = 0; i < 20; ++i) {
        p->window->List1->ChangeItem(1, 1, QString("a change long enough to pass the limit %1").arg(i));
        p->settle();
        p->keeper->keep();
        p->settle();
    }
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_EQ(prompts.messageTexts(),
              QStringList{"Unsaved changes cannot be kept safe from a crash: the file size limit was reached."});
    p->keeper->session()->finishCopy(); // one begun under the limit, if any
    p->keeper->keep();
    ASSERT_TRUE(p->keeper->session()->finishCopy());
    p->keeper->keep();
    EXPECT_TRUE(p->keeper->session()->failure().empty());
    EXPECT_TRUE(p->keeper->session()->logging());
}

// A table whose file was deleted since the crash is said to be deleted, never changed by
// another program, whether its changes can be given back or not.
TEST_F(RecoveryKeeperTest, AFileDeletedSinceTheCrashIsSaidToBeDeleted)
{
    const std::string a = file("Gone.QEL");
    ASSERT_TRUE(writeOneCellDatabase(a, "as saved"));
    crashAfterEditing(a, "edited before the crash");
    fs::remove(a);
    auto next = start();
    prompts.answers = {Answer::Cancel};
    next->keeper->offerLeftCopies();
    const QString said = prompts.messageTexts().join("|");
    EXPECT_TRUE(said.contains("has been deleted")) << said.toStdString();
    EXPECT_FALSE(said.contains("changed by another program")) << said.toStdString();
}
