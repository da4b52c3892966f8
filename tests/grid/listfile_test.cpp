/*
 * Saves and opens a List grid's table through a FileHost whose password dialogs answer from queues
 * and whose message boxes are recorded by ScriptedPrompts. Each test fills grid with a two-column,
 * two-record example. It writes the example plain, scrambled under a password, or sealed with a
 * derived key, then reads it into a second grid and compares with expectExample. Failures are
 * checked for their message text and for leaving the previous table, its file name and the file on
 * disk unchanged. Only grid is registered with host.watch; both grids' file signals are counted.
 */
#include "dbfile/dbreader.h"
#include "dbfile/scrambler.h"
#include "platform/programfolder.h"
#include "platform/scriptedprompts.h"
#include "support/fakehost.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

// A host whose password dialogs answer from queues and whose messages are recorded.
class FileHost : public FakeHost {
  public:
    ScriptedPrompts scripted;
    std::deque<bool> passwordAnswers;
    std::deque<std::optional<QString>> newPasswords;
    std::deque<bool> encryptTicks;
    std::vector<bool> encryptDefaults;
    std::deque<QString> typedPasswords; // for an encrypted file, tried in turn
    QStringList storedPasswordsAsked;
    int newPasswordsAsked = 0;
    int historyCleared = 0;
    int savingEnabled = 0;
    int progressCalls = 0;

    Prompts& prompts() override { return scripted; }
    bool askDatabasePassword(const QString& stored) override
    {
        storedPasswordsAsked << stored;
        // An empty queue answers false, so an unscripted prompt refuses the file.
        const bool answer = !passwordAnswers.empty() && passwordAnswers.front();
        if (!passwordAnswers.empty())
            passwordAnswers.pop_front();
        return answer;
    }
    // The box is left as it starts unless `encryptTicks` says otherwise.
    std::optional<NewPassword> askNewDatabasePassword(bool encryptByDefault) override
    {
        ++newPasswordsAsked;
        encryptDefaults.push_back(encryptByDefault);
        // An empty queue or a queued nullopt both mean the dialog was cancelled.
        if (newPasswords.empty())
            return std::nullopt;
        auto answer = newPasswords.front();
        newPasswords.pop_front();
        bool encrypt = false;
        if (!encryptTicks.empty()) {
            encrypt = encryptTicks.front();
            encryptTicks.pop_front();
        }
        return answer ? std::optional<NewPassword>(NewPassword{*answer, encrypt}) : std::nullopt;
    }
    bool askSealedPassword(const std::function<bool(const QString&)>& tryPassword) override
    {
        // Queued passwords are tried in order and consumed until tryPassword accepts one; with
        // none left the prompt gives up and returns false.
        while (!typedPasswords.empty()) {
            const QString typed = typedPasswords.front();
            typedPasswords.pop_front();
            if (tryPassword(typed))
                return true;
        }
        return false;
    }
    void showFileProgress(qint64, qint64, bool) override { ++progressCalls; }
    // What a window does with a grid's file signals: counts them.
    void hear(List* g)
    {
        // Each emission bumps its counter, so tests can check how often a grid emitted
        // databaseRead or savedWithNewPassword.
        QObject::connect(g, &List::databaseRead, [this] { ++historyCleared; });
        QObject::connect(g, &List::savedWithNewPassword, [this] { ++savingEnabled; });
    }
};

class ListFileTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        grid = std::make_unique<List>(&host);
        host.watch(grid.get());
        // other is not registered with host.watch; tests open files into it.
        other = std::make_unique<List>(&host);
        host.hear(grid.get());
        host.hear(other.get());
        fillExample(*grid);
    }

    static void fillExample(List& g)
    {
        g.SetColumnHeader(1, "Name");
        // 110 differs from the default 100, so the width is seen to round-trip.
        g.QuorlLetWidthColumnNoUndo(1, 110);
        g.AddColumn(0, 90, "Phone");
        g.AddMoreThanOneRow(1);
        g.ChangeItem(1, 1, "Anna");
        g.SetBold(1, 1, true);
        // Formatting differs from cell to cell, so swapped cells or flags would show in
        // expectExample.
        g.SetColor(1, 1, 255);
        g.ChangeItem(1, 2, "555-0101");
        g.ChangeItem(2, 2, "555 #2");
        g.SetItallic(2, 2, true);
        g.SetUnderlined(2, 2, true);
        g.SetColor(2, 2, 16711680);
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    static std::string bytesOf(const QString& file)
    {
        std::ifstream in(file.toStdString(), std::ios::binary);
        // Raw bytes with no newline translation, so CR LF sequences compare exactly.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static void expectExample(const List& g)
    {
        // An ASSERT here ends the helper before the cell checks read a table of the wrong shape.
        ASSERT_EQ(g.ColumnCount(), 2);
        ASSERT_EQ(g.ListCount(), 2);
        EXPECT_EQ(g.GetColumnHeader(1), "Name");
        EXPECT_EQ(g.GetWidthColumn(1), 110);
        EXPECT_EQ(g.GetColumnHeader(2), "Phone");
        EXPECT_EQ(g.GetWidthColumn(2), 90);
        EXPECT_EQ(g.GetItem(1, 1), "Anna");
        EXPECT_TRUE(g.GetBold(1, 1));
        EXPECT_EQ(g.GetColor(1, 1), 255U);
        EXPECT_EQ(g.GetItem(2, 2), "555 #2");
        EXPECT_TRUE(g.GetItallic(2, 2));
        EXPECT_TRUE(g.GetUnderlined(2, 2));
        EXPECT_FALSE(g.GetBold(2, 2));
        EXPECT_EQ(g.GetColor(2, 2), 16711680U);
    }

    QTemporaryDir dir;
    FileHost host;
    std::unique_ptr<List> grid;
    std::unique_ptr<List> other;
};

} // namespace

TEST_F(ListFileTest, SaveAsWithAPasswordThenOpenAsksForIt)
{
    host.newPasswords = {QString("Secret")};
    // A queued password makes the save scrambled: the file starts with dbfile's marker and the
    // grid keeps the password and reports itself encrypted.
    ASSERT_TRUE(grid->SaveFileAs(path("t.QEL"), true));
    EXPECT_EQ(host.scripted.messageTexts(), QStringList{"Saved"});
    EXPECT_EQ(host.savingEnabled, 1);
    EXPECT_GE(host.progressCalls, 1);
    EXPECT_EQ(grid->fileName(), path("t.QEL"));
    EXPECT_TRUE(grid->iIsEncrypted);
    EXPECT_EQ(grid->filePassword(), "Secret");
    EXPECT_EQ(bytesOf(path("t.QEL")).substr(0, 3), dbfile::scrambledMarker());

    host.passwordAnswers = {true};
    // The host is asked with the password stored in the file and accepts it. The open emits
    // databaseRead once and leaves no work file.
    ASSERT_TRUE(other->OpenFile(path("t.QEL")));
    EXPECT_EQ(host.storedPasswordsAsked, QStringList{"Secret"});
    expectExample(*other);
    EXPECT_EQ(other->fileName(), path("t.QEL"));
    EXPECT_TRUE(other->iIsEncrypted);
    EXPECT_EQ(other->filePassword(), "Secret");
    EXPECT_EQ(host.historyCleared, 1);
    EXPECT_GE(host.progressCalls, 2);
    EXPECT_FALSE(fs::exists(workFilePath()));
}

TEST_F(ListFileTest, ARefusedPasswordKeepsThePreviousTableAndItsFile)
{
    // One password is queued for each of the two Save As calls.
    host.newPasswords = {QString("Secret"), QString("Other")};
    ASSERT_TRUE(grid->SaveFileAs(path("protected.QEL"), true));
    const std::string protectedBytes = bytesOf(path("protected.QEL"));
    other->ChangeItem(1, 1, "previous table");
    ASSERT_TRUE(other->SaveFileAs(path("previous.QEL"), true));
    host.scripted.reset();

    // Refusing the stored password fails the open silently and leaves other's table, file name and
    // password as they were.
    host.passwordAnswers = {false};
    EXPECT_FALSE(other->OpenFile(path("protected.QEL")));
    EXPECT_EQ(other->GetItem(1, 1), "previous table");
    EXPECT_EQ(other->fileName(), path("previous.QEL"));
    EXPECT_EQ(other->filePassword(), "Other");
    EXPECT_TRUE(host.scripted.asked.empty());
    // A later in-place save goes to the table's own file, never to the refused one.
    ASSERT_TRUE(other->SaveFile(path("previous.QEL"), true));
    EXPECT_EQ(bytesOf(path("protected.QEL")), protectedBytes);
}

TEST_F(ListFileTest, InPlaceSaveKeepsThePasswordAndATrailingSpaceGoesThroughSaveAs)
{
    host.newPasswords = {QString("Secret")};
    ASSERT_TRUE(grid->SaveFileAs(path("t.QEL"), true));
    grid->ChangeItem(1, 1, "Changed");
    host.scripted.reset();
    // Saving to the grid's own file reuses its password: no new prompt and no message.
    ASSERT_TRUE(grid->SaveFile(path("t.QEL"), true));
    EXPECT_EQ(host.newPasswordsAsked, 1);
    EXPECT_TRUE(host.scripted.asked.empty()) << "an in-place save says nothing";
    CellStore read;
    dbfile::ReadOptions o;
    // Reading back with dbfile, accepting only "Secret", proves the change went in under the same
    // password.
    o.acceptPassword = [](const std::string& p) { return p == "Secret"; };
    ASSERT_TRUE(dbfile::readDatabase(path("t.QEL").toStdString(), read, o).opened());
    EXPECT_EQ(read.cell(1, 1).Text, "Changed");

    // The same name with a blank: a new name for the grid, the same file on disk.
    host.newPasswords = {QString("!Kop#5&R")};
    // The spaced name counts as new, so a second password prompt comes. The write lands on t.QEL,
    // which then opens although passwordAnswers is empty.
    ASSERT_TRUE(grid->SaveFile(path("t.QEL") + " ", true));
    EXPECT_EQ(host.newPasswordsAsked, 2);
    EXPECT_EQ(grid->fileName(), path("t.QEL") + " ");
    EXPECT_FALSE(fs::exists((path("t.QEL") + " ").toStdString()));
    host.scripted.reset();
    ASSERT_TRUE(other->OpenFile(path("t.QEL")));
    EXPECT_TRUE(host.scripted.asked.empty());
    EXPECT_EQ(other->filePassword(), "!Kop#5&R");
}

TEST_F(ListFileTest, CancellingTheNewPasswordWritesNothing)
{
    // No password is queued, so the prompt returns nullopt and the save fails before touching
    // disk; the grid keeps no name and no encryption.
    EXPECT_FALSE(grid->SaveFile(path("t.QEL"), true));
    EXPECT_EQ(host.newPasswordsAsked, 1);
    EXPECT_FALSE(fs::exists(path("t.QEL").toStdString()));
    EXPECT_EQ(grid->fileName(), "");
    EXPECT_FALSE(grid->iIsEncrypted);
    EXPECT_TRUE(host.scripted.asked.empty());
}

TEST_F(ListFileTest, PlainSavesWriteNoPasswordLines)
{
    ASSERT_TRUE(grid->SaveFile(path("plain.QEL"), false));
    const std::string head = "\\\\2|#||Name|110||Phone|90\r\n\\\\2\r\n";
    // The first two lines are compared exactly; with no password no line comes between them and
    // the data.
    EXPECT_EQ(bytesOf(path("plain.QEL")).substr(0, head.size()), head);
    EXPECT_FALSE(grid->iIsEncrypted);
    ASSERT_TRUE(other->OpenFile(path("plain.QEL")));
    expectExample(*other);
    EXPECT_FALSE(other->iIsEncrypted);
    EXPECT_EQ(other->filePassword(), "");
}

TEST_F(ListFileTest, AFailedSaveSaysWhyAndLeavesTheOldFile)
{
    host.newPasswords = {QString("pw")};
    ASSERT_TRUE(grid->SaveFileAs(path("t.QEL"), true));
    const std::string before = bytesOf(path("t.QEL"));
    // 50000 extra records of 32 characters make the file far larger than the limit set below.
    grid->AddMoreThanOneRow(50000);
    for (int r = 3; r <= 50002; ++r)
        grid->ChangeItem(r, 1, "some text to make the file large");
    host.scripted.reset();
    // The file-size limit is cut to 64 << 10 = 65536 bytes for this save only. SIGXFSZ is ignored
    // so the oversized write fails with an error and does not end the process. Both are restored
    // before any check.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64 << 10;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = grid->SaveFile(path("t.QEL"), true);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    ASSERT_EQ(host.scripted.asked.size(), 1U);
    const auto& m = host.scripted.asked[0].message;
    EXPECT_EQ(m.text, "Could not save " + path("t.QEL") + ": File too large. The file on disk has not been changed.");
    EXPECT_EQ(m.title, "QeL Desktop");
    EXPECT_EQ(m.icon, Prompts::Icon::Critical);
    // The failed save leaves the earlier file byte for byte.
    EXPECT_EQ(bytesOf(path("t.QEL")), before);

    // A folder that is gone: the same kind of message, and no "Saved".
    host.scripted.reset();
    host.newPasswords = {QString("pw")};
    EXPECT_FALSE(grid->SaveFileAs(path("gone/t.QEL"), true));
    EXPECT_EQ(host.scripted.messageTexts(),
              QStringList{"Could not save " + path("gone/t.QEL") +
                          ": No such file or directory. The file on disk has not been changed."});
    // The failed Save As keeps the grid's previous name.
    EXPECT_EQ(grid->fileName(), path("t.QEL"));

    // A file the user made read-only is refused, not replaced.
    fs::permissions(path("t.QEL").toStdString(), fs::perms::owner_read | fs::perms::group_read);
    host.scripted.reset();
    EXPECT_FALSE(grid->SaveFile(path("t.QEL"), true));
    EXPECT_EQ(host.scripted.messageTexts(),
              QStringList{"Could not save " + path("t.QEL") +
                          ": The file is read-only. The file on disk has not been changed."});
    EXPECT_EQ(bytesOf(path("t.QEL")), before);
}

// A table that opened can be saved again as it is, byte for byte: a bare CR in a cell or a
// caption, and captions that start with a bar or hold "|#", are all carried by the format.
TEST_F(ListFileTest, AnOpenedTableIsSavedAgainByteForByte)
{
    const std::string file = "\\\\3|#||A|#B|100|||#|90||C\rD|80\r\n\\\\2\r\n"
                             "one\rtwo#255#100#1#1\r\nlast\r#0#010#3#2\r\n";
    std::ofstream(path("cr.QEL").toStdString(), std::ios::binary) << file;
    host.scripted.reset();
    ASSERT_TRUE(grid->OpenFile(path("cr.QEL")));
    EXPECT_TRUE(host.scripted.asked.empty());
    EXPECT_EQ(grid->GetColumnHeader(1), "A|#B");
    EXPECT_EQ(grid->GetColumnHeader(2), "|#");
    EXPECT_EQ(grid->GetItem(1, 1), "one\rtwo");
    // Removing the file first means the save cannot pass by leaving the original bytes in place.
    fs::remove(path("cr.QEL").toStdString());
    // lastFileError is streamed so a failure shows its reason.
    ASSERT_TRUE(grid->SaveFile(path("cr.QEL"), false)) << grid->lastFileError().toStdString();
    EXPECT_EQ(bytesOf(path("cr.QEL")), file);
}

TEST_F(ListFileTest, BadFilesGetAClearMessageAndLeaveTheTable)
{
    std::ofstream(path("junk.QEL").toStdString(), std::ios::binary) << "PK\x03\x04 not a table";
    struct Case {
        QString file;
        QString message;
    };
    // A file that is not a table and one that does not exist each give one message and leave
    // grid's example table intact.
    for (const Case& c :
         {Case{path("junk.QEL"), path("junk.QEL") + " is not a QeL database file."},
          Case{path("none.QEL"), "Could not open " + path("none.QEL") + ": No such file or directory."}}) {
        host.scripted.reset();
        EXPECT_FALSE(grid->OpenFile(c.file));
        EXPECT_EQ(host.scripted.messageTexts(), QStringList{c.message});
        expectExample(*grid);
    }
    // A damaged file opens with what can be read, and says so.
    ASSERT_TRUE(grid->SaveFile(path("d.QEL"), false));
    std::string bytes = bytesOf(path("d.QEL"));
    // One unreadable line goes before the first record's phone text; the open still succeeds with
    // every example cell.
    bytes.insert(bytes.find("555-0101"), "garbage\r\n");
    std::ofstream(path("d.QEL").toStdString(), std::ios::binary) << bytes;
    host.scripted.reset();
    ASSERT_TRUE(other->OpenFile(path("d.QEL")));
    expectExample(*other);
    EXPECT_EQ(
        host.scripted.messageTexts(),
        QStringList{path("d.QEL") + " is damaged: 1 line could not be read. What could be read has been opened."});
}

TEST_F(ListFileTest, ButtonFilesUseTheSecondKeyAndNoDialogs)
{
    host.newPasswords = {QString("Secret")};
    ASSERT_TRUE(grid->SaveFileAs(path("t.QEL"), true));
    host.scripted.reset();
    // The button file is a separate copy written without prompts; the grid's file name stays
    // t.QEL.
    ASSERT_TRUE(grid->SaveFileNOPASSWORD(path("Button One.cusbtn")));
    EXPECT_EQ(grid->fileName(), path("t.QEL"));
    std::string bytes = bytesOf(path("Button One.cusbtn"));
    // After scrambleAll with the Button key the bytes read as text: a first line and then the
    // password line, 13 bytes in all.
    dbfile::scrambleAll(bytes, dbfile::Key::Button);
    EXPECT_EQ(bytes.substr(0, 13), "#@#\r\nSecret\r\n");

    const int cleared = host.historyCleared;
    // Opening it asks for no password, leaves other without one and emits no databaseRead.
    ASSERT_TRUE(other->OpenFileNOPASSWORD(path("Button One.cusbtn")));
    expectExample(*other);
    EXPECT_EQ(other->filePassword(), "");
    EXPECT_TRUE(host.storedPasswordsAsked.isEmpty());
    EXPECT_EQ(host.historyCleared, cleared) << "the main window's history is left alone";
    // A database reader does not take a button file, and failures are left to the caller.
    EXPECT_FALSE(grid->SaveFileNOPASSWORD(path("gone/x.cusbtn")));
    EXPECT_TRUE(host.scripted.asked.empty());
    EXPECT_EQ(grid->lastFileError(), "Could not save " + path("gone/x.cusbtn") +
                                         ": No such file or directory. The file on disk has not "
                                         "been changed.");
}

TEST_F(ListFileTest, TextThatWouldBreakTheFileNeverEntersTheTable)
{
    // Line breaks become spaces, CR LF counting as one, and bars in captions become U+00A6 before
    // storing, so the saved and reopened table carries the replaced text.
    grid->ChangeItem(1, 1, "two\nlines\r\nhere");
    grid->SetColumnHeader(2, "a||b|");
    grid->AddColumn(0, 50, "|c\nd");
    EXPECT_EQ(grid->GetItem(1, 1), "two lines here");
    EXPECT_EQ(grid->GetColumnHeader(2), "a\u00a6\u00a6b\u00a6");
    EXPECT_EQ(grid->GetColumnHeader(3), "\u00a6c d");
    ASSERT_TRUE(grid->SaveFile(path("t.QEL"), false));
    ASSERT_TRUE(other->OpenFile(path("t.QEL")));
    EXPECT_EQ(other->GetItem(1, 1), "two lines here");
    EXPECT_EQ(other->GetColumnHeader(3), "\u00a6c d");
}

namespace {

// Sealed files are checked to start with this line.
constexpr std::string_view kSealedMagic = "QeL encrypted database\r\n";

} // namespace

TEST_F(ListFileTest, AnEncryptedTableIsSavedWithoutItsPasswordAndOpensWithIt)
{
    // Any new key for either grid is derived with the minimum limits.
    grid->newKeyLimits = other->newKeyLimits = dbfile::KdfLimits::minimum();
    host.newPasswords = {QString("Secret")};
    host.encryptTicks = {true};
    ASSERT_TRUE(grid->SaveFileAs(path("t.QEL"), true));
    EXPECT_EQ(host.encryptDefaults, std::vector<bool>{true}) << "a first password encrypts by default";
    EXPECT_EQ(host.scripted.messageTexts(), QStringList{"Saved"});
    const std::string bytes = bytesOf(path("t.QEL"));
    EXPECT_TRUE(bytes.starts_with(kSealedMagic));
    // Neither the password nor any cell text or caption appears in the sealed bytes.
    for (const std::string_view secret : {"Secret", "Anna", "555-0101", "Phone"})
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    EXPECT_TRUE(grid->isEncrypted());
    EXPECT_TRUE(grid->sealKey());
    EXPECT_EQ(grid->filePassword(), "") << "only the key is kept";

    host.scripted.reset();
    // "secret" differs in case and is refused; "Secret" opens the file and the queue ends empty.
    host.typedPasswords = {"secret", "Secret"};
    ASSERT_TRUE(other->OpenFile(path("t.QEL")));
    expectExample(*other);
    EXPECT_TRUE(host.typedPasswords.empty());
    EXPECT_TRUE(other->sealKey());
    EXPECT_TRUE(host.scripted.asked.empty());

    // An in-place save keeps it encrypted under the same password and asks nothing.
    other->ChangeItem(1, 1, "Changed");
    ASSERT_TRUE(other->SaveFile(path("t.QEL"), true));
    EXPECT_EQ(host.newPasswordsAsked, 1);
    EXPECT_TRUE(bytesOf(path("t.QEL")).starts_with(kSealedMagic));
    host.typedPasswords = {"Secret"};
    ASSERT_TRUE(grid->OpenFile(path("t.QEL")));
    EXPECT_EQ(grid->GetItem(1, 1), "Changed");

    // Save As starts ticked for it; removing the password (the sentinel) writes it classic.
    host.newPasswords = {QString("!Kop#5&R")};
    host.encryptTicks = {true};
    ASSERT_TRUE(grid->SaveFileAs(path("open.QEL"), true));
    EXPECT_EQ(host.encryptDefaults, (std::vector<bool>{true, true}));
    // Although the box was ticked, the sentinel writes the scrambled classic format and the key is
    // dropped.
    EXPECT_EQ(bytesOf(path("open.QEL")).substr(0, 3), dbfile::scrambledMarker());
    EXPECT_FALSE(grid->sealKey());
    EXPECT_EQ(grid->filePassword(), "!Kop#5&R");
}

TEST_F(ListFileTest, AClassicPasswordTableStaysClassicUnlessTheBoxIsTicked)
{
    grid->newKeyLimits = dbfile::KdfLimits::minimum();
    host.newPasswords = {QString("Secret"), QString("Secret"), QString("Secret")};
    // The three Save As calls are unticked, unticked, then ticked. The default is ticked only for
    // the first, while the table has no password yet, and then false for a classic password table.
    // Only c.QEL is sealed.
    host.encryptTicks = {false, false, true};
    ASSERT_TRUE(grid->SaveFileAs(path("a.QEL"), true));
    ASSERT_TRUE(grid->SaveFileAs(path("b.QEL"), true));
    EXPECT_EQ(bytesOf(path("b.QEL")).substr(0, 3), dbfile::scrambledMarker());
    ASSERT_TRUE(grid->SaveFileAs(path("c.QEL"), true));
    EXPECT_EQ(host.encryptDefaults, (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(bytesOf(path("c.QEL")).starts_with(kSealedMagic));
    EXPECT_TRUE(grid->sealKey());
}

TEST_F(ListFileTest, AWrongPasswordOrADamagedEncryptedFileOpensNothing)
{
    grid->newKeyLimits = dbfile::KdfLimits::minimum();
    host.newPasswords = {QString("Secret")};
    host.encryptTicks = {true};
    ASSERT_TRUE(grid->SaveFileAs(path("t.QEL"), true));
    std::string bytes = bytesOf(path("t.QEL"));
    // Flipping one bit 20 bytes before the end gives a copy that must fail its check.
    bytes[bytes.size() - 20] = static_cast<char>(bytes[bytes.size() - 20] ^ 0x40);
    std::ofstream(path("damaged.QEL").toStdString(), std::ios::binary) << bytes;
    other->ChangeItem(1, 1, "previous table");
    host.scripted.reset();

    // Both wrong passwords are refused, so the open fails and no message box is shown.
    host.typedPasswords = {"wrong", "Wrong"};
    EXPECT_FALSE(other->OpenFile(path("t.QEL")));
    EXPECT_TRUE(host.scripted.asked.empty()) << "the prompt has said so";
    host.typedPasswords = {"Secret"};
    // The right password on the altered copy still opens nothing and shows the damage message.
    EXPECT_FALSE(other->OpenFile(path("damaged.QEL")));
    EXPECT_EQ(host.scripted.messageTexts(), QStringList{"The file is damaged or was altered; nothing was opened."});
    // other keeps its unsaved previous table, no file name and no key.
    EXPECT_EQ(other->GetItem(1, 1), "previous table");
    EXPECT_EQ(other->fileName(), "");
    EXPECT_FALSE(other->sealKey());
}
