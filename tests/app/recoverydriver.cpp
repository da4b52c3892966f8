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
#include "app/program.h"
#include "dbfile/dbformat.h"
#include "dbfile/dbwriter.h"
#include "grid/list.h"
#include "grid/qttext.h"
#include "mainwindow/formatcommands.h"
#include "mainwindow/frmitems.h"
#include "mainwindow/recordcommands.h"
#include "mainwindow/recoverykeeper.h"
#include "mainwindow/undocommands.h"
#include "platform/scriptedprompts.h"

#include <QApplication>
#include <QTimer>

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
        std::printf("turn %d %s\n", turns_, session != nullptr && session->hasWholeCopy() ? "copy" : "nocopy");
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
    std::fprintf(stderr, "usage: qel_recovery_driver edit SEED OUTDIR FILE | recover OUTDIR\n");
    return 2;
}
