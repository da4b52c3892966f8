// The whole program as qel-desktop starts it, answered through scripted prompts, for the test
// that kills it and starts it again.
//
//   qel_recovery_driver edit SEED OUTDIR FILE
//       opens FILE as `qel-desktop FILE` does and edits it in turns through the window's
//       commands; after each turn writes OUTDIR/turn-N.QEL (the table then) and prints
//       "turn N copy" once a whole recovery copy exists ("turn N nocopy" before).
//   qel_recovery_driver recover OUTDIR
//       answers Yes to whatever is asked at the start, then writes OUTDIR/recovered.QEL and
//       prints each question asked, the window's title and whether the table is marked changed.
//   qel_recovery_driver session SEED OUTDIR TAG FOLDER [FILE]
//       starts as `qel-desktop [FILE]` does and plays a random session on the tables A.QEL,
//       B.QEL and C.QEL of FOLDER: edits, sorts, Replace All, records added and deleted,
//       Open, Save, Save As, a password set (classic or encrypted, "pw"), New and, now and
//       then, a normal end. Every question is answered
//       at random. It prints what a killer needs to judge what the next start offers:
//         offer FILE ANSWER           a table left behind offered (FILE "-": never saved);
//                                     Yes writes OUTDIR/TAG-recovered-K.QEL ("recovered K")
//         saving FILE SNAPSHOT        before a save; "saved FILE" once it is on disk
//         turn N MS CHANGED FILE      after each turn, the table then in OUTDIR/TAG-turn-N.QEL
//         note TEXT                   any other message shown
#include "app/program.h"
#include "dbfile/dbformat.h"
#include "dbfile/dbwriter.h"
#include "dialogs/clicklabel.h"
#include "dialogs/frmpassword.h"
#include "dialogs/frmsetpassword.h"
#include "grid/list.h"
#include "mainwindow/filecommands.h"
#include "mainwindow/findbar.h"
#include "mainwindow/formatcommands.h"
#include "mainwindow/frmitems.h"
#include "mainwindow/recordcommands.h"
#include "mainwindow/recoverykeeper.h"
#include "mainwindow/undocommands.h"
#include "platform/scriptedprompts.h"
#include "qtconvert/qttext.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace {

void writeTable(const CellStore& store, const std::filesystem::path& file)
{
    dbfile::WriteOptions o;
    o.password = std::string(dbfile::NoPasswordSentinel);
    dbfile::writeDatabase(file, store, o);
}

class Editor {
  public:
    Editor(frmItems& window, RecoveryKeeper& keeper, unsigned seed, std::filesystem::path out)
        : window_(window), keeper_(keeper), rng_(seed), out_(std::move(out))
    {
    }

    void turn()
    {
        for (int i = 1 + below(3); i > 0; --i)
            oneCommand();
        writeTable(window_.List1->store(), out_ / ("turn-" + std::to_string(++turns_) + ".QEL"));
        const recovery::Session* session = keeper_.session();
        std::printf("turn %d %s\n", turns_, session != nullptr && session->hasBase() ? "copy" : "nocopy");
        std::fflush(stdout);
        // Back to the event loop first, where the turn's changes are written, as after a keystroke.
        QTimer::singleShot(20, &window_, [this] { turn(); });
    }

  private:
    int below(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

    void oneCommand()
    {
        List& grid = *window_.List1;
        const int record = 1 + below(grid.ListCount());
        const int column = 1 + below(grid.ColumnCount());
        grid.SelectItem(record, 1, column);
        switch (below(8)) {
        case 0:
            window_.recordCommands().addRecord();
            break;
        case 1:
            window_.recordCommands().insertRecord();
            break;
        case 2:
            if (grid.ListCount() > 3)
                window_.recordCommands().deleteRecord();
            break;
        case 3:
            window_.undoCommands().undo();
            break;
        case 4:
            grid.SetColumnHeader(column, "Heading " + QString::number(below(100)));
            break;
        default:
            grid.ChangeItem(record, column, QStringLiteral("typed %1 ü€").arg(below(100000)));
            break;
        }
    }

    frmItems& window_;
    RecoveryKeeper& keeper_;
    std::mt19937 rng_;
    std::filesystem::path out_;
    int turns_ = 0;
};

std::string oneLine(const QString& text)
{
    std::string s = toStd(text);
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = '|';
    return s;
}

int edit(unsigned seed, const std::filesystem::path& out, const QString& file)
{
    ScriptedPrompts prompts;
    std::unique_ptr<Editor> editor;
    return runProgram(prompts, file, [&](frmItems& window, RecoveryKeeper& keeper) {
        editor = std::make_unique<Editor>(window, keeper, seed, out);
        QTimer::singleShot(500, &window, [&editor] { editor->turn(); });
    });
}

int recover(const std::filesystem::path& out)
{
    ScriptedPrompts prompts;
    prompts.answers = {Prompts::Answer::Yes};
    return runProgram(prompts, {}, [&](frmItems& window, RecoveryKeeper&) {
        QTimer::singleShot(1500, &window, [&] {
            writeTable(window.List1->store(), out / "recovered.QEL");
            for (const ScriptedPrompts::Asked& a : prompts.asked)
                std::printf("asked: %s\n", oneLine(a.message.text).c_str());
            std::printf("title: %s\nchanged: %s\n", toStd(window.windowTitle()).c_str(),
                        toStd(window.lblChangeStatus).c_str());
            std::fflush(stdout);
            QApplication::exit(0);
        });
    });
}

// Answers every question of a session at random and says what it answered.
class SessionPrompts : public ScriptedPrompts {
  public:
    SessionPrompts(std::mt19937& rng, std::function<void(const std::string&)> print)
        : rng_(rng), print_(std::move(print))
    {
    }
    std::function<void(const QString&)> beforeSave; // the file a save is about to write
    std::function<QString()> currentFile;
    std::function<QString()> pickFile;
    bool recoveredPending = false;

    Answer message(const Message& m) override
    {
        ScriptedPrompts::message(m);
        if (m.title == "Recover Unsaved Changes" && m.buttons == Buttons::YesNoCancel)
            return offer(m.text);
        if (m.text.contains("will be lost for good")) {
            const bool yes = below(2) == 0;
            print_(std::string("delete ") + (yes ? "Y" : "N"));
            return yes ? Answer::Yes : Answer::No;
        }
        if (m.text == "Save Changes?") {
            const Answer a = below(3) == 0 ? Answer::Cancel : (below(2) == 0 ? Answer::Yes : Answer::No);
            if (a == Answer::Yes && !currentFile().isEmpty())
                beforeSave(currentFile());
            return a;
        }
        if (m.text.contains("already exist. Replace file?") || m.text == "Saved")
            return Answer::Yes;
        print_("note " + oneLine(m.text));
        if (m.buttons == Buttons::YesNo)
            return below(2) == 0 ? Answer::Yes : Answer::No;
        return m.buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::Ok;
    }

    std::optional<FileResult> saveFile(const FileRequest& request) override
    {
        ScriptedPrompts::saveFile(request);
        const QString path = pickFile();
        beforeSave(path);
        return FileResult{{path}, false, 0};
    }

  private:
    Answer offer(const QString& text)
    {
        const int from = text.indexOf("changes to ") + 11;
        const QString file = text.mid(from, text.indexOf(".\r\nThey were") - from);
        const int pick = below(5);
        const Answer a = pick < 2 ? Answer::Yes : (pick < 4 ? Answer::No : Answer::Cancel);
        print_("offer " + (file == "an unsaved table" ? std::string("-") : toStd(file)) + " " +
               (a == Answer::Yes ? "Y" : (a == Answer::No ? "N" : "C")));
        recoveredPending = a == Answer::Yes;
        return a;
    }
    int below(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

    std::mt19937& rng_;
    std::function<void(const std::string&)> print_;
};

// A random session of a person's commands on the tables A, B and C of one folder.
class Session {
  public:
    Session(frmItems& window, SessionPrompts& prompts, unsigned seed, std::filesystem::path out, std::string tag,
            std::filesystem::path folder)
        : window_(window), prompts_(prompts), rng_(seed), out_(std::move(out)), tag_(std::move(tag)),
          folder_(std::move(folder))
    {
        prompts_.currentFile = [this] { return fileNow(); };
        prompts_.pickFile = [this] { return someFile(); };
        prompts_.beforeSave = [this](const QString& file) { noteSaving(file); };
        List& grid = *window_.List1;
        QObject::connect(&grid, &List::fileOpening, &window_, [this](bool opening) {
            if (opening)
                return;
            if (prompts_.recoveredPending) {
                prompts_.recoveredPending = false;
                const std::string name = tag_ + "-recovered-" + std::to_string(++recovered_) + ".QEL";
                writeTable(window_.List1->store(), out_ / name);
                print("recovered " + name);
            }
        });
        // The password dialogs are answered as a person would: "pw", encrypted now and then.
        grid.newKeyLimits = dbfile::KdfLimits::minimum();
        auto* answerer = new QTimer(&window_);
        QObject::connect(answerer, &QTimer::timeout, &window_, [this] { answerPasswordDialogs(); });
        answerer->start(10);
        QObject::connect(&grid, &List::fileMatched, &window_, [this](const QString& path) {
            if (saving_)
                print("saved " + toStd(path));
            saving_ = false;
        });
    }

    void turn()
    {
        oneCommand();
        const std::string name = tag_ + "-turn-" + std::to_string(++turns_) + ".QEL";
        writeTable(window_.List1->store(), out_ / name);
        const QString file = fileNow();
        print("turn " + std::to_string(turns_) + " " + std::to_string(nowMs()) + " " + (window_.isDirty() ? "1" : "0") +
              " " + (file.isEmpty() ? std::string("-") : toStd(file)) + " " + name);
        QTimer::singleShot(20, &window_, [this] { turn(); });
    }

    static long long nowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

  private:
    int below(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
    void print(const std::string& line)
    {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

    QString fileNow() const
    {
        if (window_.windowTitle() == QLatin1String("Database [ Unsaved ]") ||
            window_.fileCommands()->NewFile.path.empty())
            return {};
        return pathText(diskPath(toQt(window_.fileCommands()->NewFile.path)));
    }

    void answerPasswordDialogs()
    {
        QWidget* shown = QApplication::activeModalWidget();
        if (auto* set = qobject_cast<frmSetPassword*>(shown)) {
            set->Text1->setText("pw");
            set->Text2->setText("pw");
            set->chkEncrypt->setChecked(below(2) == 0);
            set->lblSaveSetup->click();
        } else if (auto* asked = qobject_cast<frmPassword*>(shown)) {
            asked->Text1->setText("pw");
            asked->lblSaveSetup->click();
        }
    }

    // Security > Database Password on, Save As (which asks for the new password), off again.
    void setPassword()
    {
        QAction* passwords = window_.action("password");
        if (!passwords->isChecked())
            passwords->trigger();
        window_.fileCommands()->SaveAs();
        if (passwords->isChecked())
            passwords->trigger();
    }

    QString someFile()
    {
        static const char* const names[] = {"A.QEL", "B.QEL", "C.QEL"};
        return toQt((folder_ / names[below(3)]).string());
    }

    void noteSaving(const QString& file)
    {
        const std::string name = tag_ + "-save-" + std::to_string(++saves_) + ".QEL";
        writeTable(window_.List1->store(), out_ / name);
        print("saving " + toStd(file) + " " + name);
        saving_ = true;
    }

    void oneCommand()
    {
        List& grid = *window_.List1;
        saving_ = false;
        grid.SelectItem(1 + below(grid.ListCount()), 1, 1 + below(grid.ColumnCount()));
        const int pick = below(10000);
        if (pick < 5000) {
            grid.ChangeItem(grid.iSelected, 1 + below(grid.ColumnCount()),
                            toQt(tag_ + "." + std::to_string(turns_) + "." + std::to_string(below(1000)) + " ü€"));
        } else if (pick < 6000) {
            window_.recordCommands().addRecord();
        } else if (pick < 6800) {
            window_.recordCommands().insertRecord();
        } else if (pick < 7400) {
            if (grid.ListCount() > 3)
                window_.recordCommands().deleteRecord();
        } else if (pick < 7700) {
            window_.recordCommands().sortAscending();
        } else if (pick < 8000) {
            window_.Find->txttoFind->setText(QString::number(below(10)));
            window_.Find->txttoReplace->setText(toQt(tag_ + "R"));
            window_.Find->ReplaceAll->setChecked(true);
            window_.Find->replace();
        } else if (pick < 8100) {
            const QString file = someFile();
            if (std::filesystem::exists(toStd(file)))
                window_.fileCommands()->openGiven(file);
        } else if (pick < 8200) {
            if (!fileNow().isEmpty() && window_.isDirty())
                noteSaving(fileNow());
            window_.fileCommands()->Save();
        } else if (pick < 8250) {
            window_.fileCommands()->SaveAs();
        } else if (pick < 8280) {
            setPassword();
        } else if (pick < 8320) {
            window_.NEWLIST();
        } else if (pick < 9990) {
            window_.undoCommands().undo();
        } else {
            print("closing");
            window_.close();
        }
    }

    frmItems& window_;
    SessionPrompts& prompts_;
    std::mt19937 rng_;
    std::filesystem::path out_;
    std::string tag_;
    std::filesystem::path folder_;
    int turns_ = 0;
    int saves_ = 0;
    int recovered_ = 0;
    bool saving_ = false;
};

int session(unsigned seed, const std::filesystem::path& out, const std::string& tag,
            const std::filesystem::path& folder, const QString& file)
{
    std::mt19937 answers(seed * 7919U + 1U);
    SessionPrompts prompts(answers, [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
    std::unique_ptr<Session> player;
    const int code = runProgram(prompts, file, [&](frmItems& window, RecoveryKeeper&) {
        window.workPanelDelayMs = 1000000;
        // A new password would be asked in a dialog of its own, which nothing here answers.
        if (window.action("password")->isChecked())
            window.action("password")->trigger();
        player = std::make_unique<Session>(window, prompts, seed, out, tag, folder);
        QTimer::singleShot(300, &window, [&player] { player->turn(); });
    });
    std::printf("end\n");
    std::fflush(stdout);
    return code;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("QeL Desktop");
    QApplication::setQuitOnLastWindowClosed(false);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "edit" && argc == 5)
        return edit(static_cast<unsigned>(std::stoul(argv[2])), argv[3], QString::fromLocal8Bit(argv[4]));
    if (mode == "recover" && argc == 3)
        return recover(argv[2]);
    if (mode == "session" && (argc == 6 || argc == 7))
        return session(static_cast<unsigned>(std::stoul(argv[2])), argv[3], argv[4], argv[5],
                       argc == 7 ? QString::fromLocal8Bit(argv[6]) : QString());
    std::fprintf(stderr, "usage: qel_recovery_driver edit SEED OUTDIR FILE | recover OUTDIR | session SEED OUTDIR TAG "
                         "FOLDER [FILE]\n");
    return 2;
}
