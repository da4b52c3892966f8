// A seeded monkey on the shown main window: long random sequences of what a person does
// (clicks, typing, keys, the record and column commands, sorting, Undo/Redo, formatting, the find
// bar, dragging borders, resizing, scrolling, saving and opening), with the table's
// invariants checked after every step. Runs are deterministic per seed; a failure prints
// the seed and every step. Replay one run with QEL_MONKEY_SEED=<seed> (and optionally
// QEL_MONKEY_STEPS=<count>, QEL_MONKEY_TRACE=1 to print each step as it runs).
#include "custombuttons/buttonfile.h"
#include "custombuttons/functionengine.h"
#include "dbfile/dbreader.h"
#include "dbfile/dbwriter.h"
#include "dbfile/recovery.h"
#include "dialogs/clicklabel.h"
#include "dialogs/frmpassword.h"
#include "dialogs/frmsetpassword.h"
#include "grid/lbltxt.h"
#include "grid/list.h"
#include "mainwindow/buttonlook.h"
#include "mainwindow/excelcommands.h"
#include "mainwindow/findbar.h"
#include "mainwindow/formatcommands.h"
#include "mainwindow/frmfilesearch.h"
#include "mainwindow/frmitems.h"
#include "mainwindow/recoverykeeper.h"
#include "mainwindow/undocommands.h"
#include "platform/clipboard.h"
#include "platform/programfolder.h"
#include "platform/scriptedprompts.h"
#include "qtconvert/qtcolour.h"
#include "settings/settingsstore.h"
#include "support/fakedesktop.h"
#include "support/modaldialogs.h"
#include "support/sametable.h"
#include "table/recordorder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Answer = Prompts::Answer;

// Wraps a text in double quotes for the step log, so leading or trailing spaces (" lead", "trail
// ") and empty texts stay visible in a report.
std::string show(const QString& s)
{
    return '"' + s.toStdString() + '"';
}

std::string show(const std::string& s)
{
    return '"' + s + '"';
}

// Texts a person types: the format's separators, non-Latin letters, long texts.
const std::vector<QString>& typedTexts()
{
    // Built once on first use. The picks come from rng_ by index, so reordering or adding entries
    // changes what every seed types. The 90-character text is longer than lblTxt::MaxTyped, which
    // type() checks against.
    static const std::vector<QString> texts = {
        "abc",
        "Hello",
        "#",
        "|",
        "||",
        "|#||",
        "a#b",
        "555 #2",
        "x|y",
        "\\\\2",
        "Ünïcödé",
        "Привет",
        "日本語",
        "ελλάδα",
        "čćžšđ",
        "€uro",
        " lead",
        "trail ",
        "1",
        "-",
        "0#0#000#1#1",
        QString(90, QChar('L')),
        "Abcdefghijklmnopqrstuvwxyz 0123456789 Abcdefghijklmnopqrstuvwxyz 0123456789 end!"};
    return texts;
}

// Names given to the column prompts. std::nullopt answers the input prompt as cancelled, which is
// logged as "(cancel)". The empty name and the ones containing '|' are the cases columnCommand
// expects to add no column.
const std::vector<std::optional<QString>>& columnNames()
{
    static const std::vector<std::optional<QString>> names = {QString("Name"),
                                                              QString("City"),
                                                              QString("#no"),
                                                              QString("a|b"),
                                                              QString("||"),
                                                              QString("Ünï"),
                                                              QString("A name longer than fifteen"),
                                                              QString(""),
                                                              std::nullopt,
                                                              QString("Grad"),
                                                              QString("x")};
    return names;
}

// Drives one seeded session on a shown frmItems. run() picks a weighted action per step and calls
// it through a member pointer. The action acts on the window and may report a problem through
// check(). The table invariants are then checked after every step, and recovery every tenth step.
// Only the first problem is kept. It stops the run and is reported with every step logged so far.
class Monkey {
  public:
    // The settings are written before frmItems is constructed from them. The start table is 8
    // records of "n1".."n8" and "c1".."c8" in columns Name and City. ClearUndoRedo then leaves
    // that setup out of the history, and cleanTable_ becomes the reference that changeUnmarked
    // compares against.
    Monkey(unsigned seed, bool withPassword) : seed_(seed), rng_(seed), withPassword_(withPassword)
    {
        clipboard::clear();
        settings_.set("DatabasePassword", withPassword ? "Enabled" : "Disabled");
        settings_.set("frmItemsWidth", "9000");
        settings_.set("frmItemsHeight", "7000");
        settings_.set("lblEXCELSTATUS", "RADI");
        window_ = std::make_unique<frmItems>(prompts_, settings_);
        desktop_.documents = dir_.filePath("Documents").toStdString();
        std::filesystem::create_directories(desktop_.documents);
        window_->setDesktop(desktop_);
        window_->show();
        QApplication::setActiveWindow(window_.get());
        (void)QTest::qWaitForWindowActive(window_.get());
        grid()->SetColumnHeader(1, "Name");
        grid()->AddColumn(0, 90, "City");
        for (int r = 1; r <= 8; ++r) {
            grid()->ChangeItem(r, 1, QString("n%1").arg(r));
            grid()->ChangeItem(r, 2, QString("c%1").arg(r));
        }
        window_->ClearUndoRedo();
        cleanTable_ = table();
        // New, Open, Save and Save As leave a clean table however they were pressed (a space
        // typed while a button has the focus presses it too).
        const auto noteClean = [this] {
            if (!dirty())
                cleanTable_ = table();
        };
        // Each button's clicked signal runs noteClean with the window as context, so the
        // connection ends with the window. The snapshot is taken only when the press left the
        // table unmarked.
        for (QToolButton* b : {window_->cmdNew, window_->cmdOpen, window_->cmdSave})
            QObject::connect(b, &QToolButton::clicked, window_.get(), noteClean);
        QObject::connect(window_->action("saveas"), &QAction::triggered, window_.get(), noteClean);
        // One password per seed, e.g. "pw4" for seed 4, typed into every password dialog of that
        // run.
        password_ = QString("pw%1").arg(seed);
        // The recovery folder and its "aside" sibling both lie inside recoveryDir_, apart from
        // dir_, where the saved files are searched.
        const std::filesystem::path recoveryRoot = recoveryDir_.filePath("Recovery").toStdString();
        keeper_ =
            std::make_unique<RecoveryKeeper>(*window_, prompts_, recoveryRoot, recoveryRoot.parent_path() / "aside");
    }

    // A password handler queued with whenModalShown keeps its own copy of the flag. Clearing it
    // here makes a dialog that shows up after the Monkey is gone get no answer.
    ~Monkey()
    {
        if (answerArmed_)
            *answerArmed_ = false;
    }
    // Not copyable: the signal connections and the lambdas capture this, and keeper_ holds a
    // reference to *window_.
    Monkey(const Monkey&) = delete;
    Monkey& operator=(const Monkey&) = delete;

    // Runs the steps; returns the failure report, empty when every invariant held.
    std::string run(int steps)
    {
        // The loop ends at the first failure. steps_ gets the failing step before the check, so
        // steps_.size() in report() is the failing step's number.
        for (step_ = 1; step_ <= steps && failure_.empty(); ++step_) {
            line_.clear();
            // line_ starts as the action's name; the action and noteAsked append details to it.
            const auto& action = actions()[pickAction()];
            line_ = action.name;
            (this->*action.run)();
            // Logs the message and input prompts the step raised, and resets prompts_. Answers or
            // inputs the step left unused then cannot answer a later step's prompt.
            noteAsked();
            if (trace())
                std::fprintf(stderr, "monkey %u step %d: %s [change %s pending %d before %s focus %s]\n", seed_, step_,
                             line_.c_str(), window_->txtCellChange().toStdString().c_str(),
                             int(window_->cellChangePending()), window_->txtCellBeforeChange().toStdString().c_str(),
                             focus() != nullptr ? focus()->objectName().toStdString().c_str() : "-");
            steps_.push_back(line_);
            // Invariants are checked only while no failure is recorded, so the report names the
            // first problem.
            if (failure_.empty())
                check(invariantBroken());
            // Recovery is checked every tenth step, as it writes and reads back whole copies.
            if (failure_.empty() && step_ % 10 == 0)
                check(recoveryWouldLose());
        }
        return failure_.empty() ? std::string() : report();
    }

  private:
    using Step = void (Monkey::*)();
    // One entry of the action table. The weight is relative to the sum of all weights, and run is
    // called on the Monkey.
    struct Action {
        const char* name;
        int weight;
        Step run;
    };

    // The weights sum to 116, so "type" is drawn about 18 times in 116. The order and weights fix
    // which action each random draw selects. Changing them changes what a given seed replays.
    static const std::vector<Action>& actions()
    {
        static const std::vector<Action> list = {
            {"click cell", 14, &Monkey::clickCell},
            {"click anywhere", 5, &Monkey::clickAnywhere},
            {"click editor", 4, &Monkey::clickEditor},
            {"type", 18, &Monkey::type},
            {"key", 14, &Monkey::pressKey},
            {"record command", 6, &Monkey::recordCommand},
            {"column command", 5, &Monkey::columnCommand},
            {"undo", 5, &Monkey::undo},
            {"redo", 3, &Monkey::redo},
            {"undo then redo", 5, &Monkey::undoThenRedo},
            {"format", 4, &Monkey::format},
            {"formatted clipboard", 4, &Monkey::formattedClipboard},
            {"find bar", 4, &Monkey::findBar},
            {"text bar", 2, &Monkey::textBar},
            {"drag border", 3, &Monkey::dragBorder},
            {"resize", 2, &Monkey::resize},
            {"scroll", 4, &Monkey::scroll},
            {"save, new, open", 2, &Monkey::saveNewOpen},
            {"save", 1, &Monkey::save},
            {"open last saved", 1, &Monkey::openLastSaved},
            {"open last saved read-only", 1, &Monkey::openLastSavedReadOnly},
            {"close", 1, &Monkey::closeWindow},
            {"open from the search window", 1, &Monkey::openFromSearchWindow},
            {"workbook out and back", 1, &Monkey::workbookOutAndBack},
            {"custom button", 3, &Monkey::customButton},
            {"sort", 3, &Monkey::sort},
        };
        return list;
    }

    // --- Randomness ----------------------------------------------------------------------

    int below(int n) { return n <= 1 ? 0 : static_cast<int>(rng_() % static_cast<unsigned>(n)); }
    // Inclusive on both ends: between(1, 3) is 1 + below(3), one of 1, 2 or 3; between(5, 5) draws
    // nothing.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    // True with the given percent: below(100) is in 0..99, so chance(70) is true for 70 of the 100
    // values.
    bool chance(int percent) { return below(100) < percent; }
    // Picks by index below(size); a vector of one element always gives that element without a
    // draw.
    template <typename T> const T& oneOf(const std::vector<T>& v)
    {
        return v[static_cast<std::size_t>(below(static_cast<int>(v.size())))];
    }

    // Roulette choice over the weights: `at` falls in 0..115. Each weight is subtracted in turn,
    // and the entry that takes `at` below zero wins. Example: at 20 gives 20-14=6, 6-5=1, then
    // 1-4=-3, which is "click editor".
    std::size_t pickAction()
    {
        int total = 0;
        for (const Action& a : actions())
            total += a.weight;
        int at = below(total);
        for (std::size_t i = 0; i < actions().size(); ++i) {
            at -= actions()[i].weight;
            if (at < 0)
                return i;
        }
        return 0;
    }

    // --- Log and failures ----------------------------------------------------------------

    void note(const std::string& s) { line_ += " " + s; }
    // Keeps the first non-empty problem only. Callers pass "" freely when nothing is wrong, and
    // that is ignored.
    void check(const std::string& problem)
    {
        if (!problem.empty() && failure_.empty())
            failure_ = problem;
    }
    // Only message and input prompts are logged; other prompt kinds, such as file choices, are
    // not.
    void noteAsked()
    {
        for (const auto& a : prompts_.asked) {
            if (a.kind == ScriptedPrompts::Asked::Kind::Message || a.kind == ScriptedPrompts::Asked::Kind::Input)
                note("[asked " + show(a.message.text) + "]");
        }
        prompts_.reset();
    }
    // Any non-empty value of QEL_MONKEY_TRACE turns on the per-step line on stderr.
    static bool trace() { return !qEnvironmentVariableIsEmpty("QEL_MONKEY_TRACE"); }
    // The replay line repeats the seed and the failing step count. Since each seed draws the same
    // sequence, that run stops at the same step.
    std::string report() const
    {
        std::ostringstream out;
        out << "monkey seed " << seed_ << (withPassword_ ? " (password enabled)" : "") << ", step " << steps_.size()
            << ": " << failure_ << "\nreplay: QEL_MONKEY_SEED=" << seed_ << " QEL_MONKEY_STEPS=" << steps_.size()
            << "\nsteps:\n";
        for (std::size_t i = 0; i < steps_.size(); ++i)
            out << "  " << i + 1 << ": " << steps_[i] << "\n";
        return out.str();
    }

    // --- Access ----------------------------------------------------------------------------

    List* grid() const { return window_->List1; }
    // The grid's cell store, compared and copied as a whole by the checks.
    const CellStore& table() const { return grid()->store(); }
    const undo::History& history() const { return window_->undoCommands().history(); }
    QWidget* focus() const { return QApplication::focusWidget(); }
    // The window marks a changed table with the label text "1"; any other text counts as
    // unchanged.
    bool dirty() const { return window_->lblChangeStatus == "1"; }

    // The column whose editor has the keyboard focus; 0 when none has.
    int focusedEditor() const
    {
        // The focus may sit on the editor itself or on a widget inside it, such as its text box,
        // hence the ancestor test. With no focus the loop does not run and 0 is returned.
        QWidget* f = focus();
        for (int k = 1; f != nullptr && k <= grid()->ColumnCount(); ++k) {
            if (grid()->editor(k) == f || grid()->editor(k)->isAncestorOf(f))
                return k;
        }
        return 0;
    }

    // A click where a person would click: on whatever child lies at that point of `root`.
    static void realClick(QWidget* root, QPoint at)
    {
        // childAt gives the deepest child at that point, so the click lands on an editor, scroll
        // bar or the grid itself as a person's would. The point is mapped into the target's own
        // coordinates.
        QWidget* target = root->childAt(at);
        if (target == nullptr)
            target = root;
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(root, at));
    }

    // Rows are 16 pixels under a 20-pixel band and shift by topOffset when scrolled; +8 is the
    // middle of a row. Example: record 3 unscrolled gives y = 20 + 32 + 0 + 8 = 60. x is the
    // middle of the column.
    QPoint cellPoint(int record, int column) const
    {
        const int x = grid()->dataLeft() + grid()->columnLeft(column) + grid()->GetWidthColumn(column) / 2;
        const int y = 20 + 16 * (record - 1) + grid()->topOffset() + 8;
        return {x, y};
    }

    // --- Clicks and typing -----------------------------------------------------------------

    void clickCell()
    {
        // The first record in view follows from the scroll offset, e.g. topOffset -48 gives 48 /
        // 16 + 1 = 4. With a grid 200 high, (200 - 36) / 16 = 10 rows are shown, so records 4 to
        // 13.
        const int firstShown = std::max(1, -grid()->topOffset() / 16 + 1);
        const int lastShown = firstShown + std::max(1, (grid()->height() - 36) / 16) - 1;
        // Up to two records past the last are allowed, so clicks below the table are tried too.
        // The point is then clamped inside the grid.
        const int record = between(firstShown, std::min(lastShown, grid()->ListCount() + 2));
        const int column = between(1, grid()->ColumnCount());
        QPoint at = cellPoint(record, column);
        at.setX(std::clamp(at.x(), 0, grid()->width() - 1));
        at.setY(std::clamp(at.y(), 0, grid()->height() - 1));
        note(std::to_string(record) + "," + std::to_string(column));
        realClick(grid(), at);
    }

    void clickAnywhere()
    {
        // Any point of the grid, header, gutter and scroll bars included.
        const QPoint at(below(grid()->width()), below(grid()->height()));
        note("(" + std::to_string(at.x()) + "," + std::to_string(at.y()) + ")");
        realClick(grid(), at);
    }

    // With the editors hidden there is nothing to click and no draw is made. Otherwise the click
    // lands at a random x, 5 pixels down, inside the editor's text box.
    void clickEditor()
    {
        if (!grid()->editorsShown())
            return note("(no editors)");
        const int k = between(1, grid()->ColumnCount());
        lblTxt* ed = grid()->editor(k);
        note("column " + std::to_string(k));
        QTest::mouseClick(ed->TXT(), Qt::LeftButton, Qt::NoModifier, QPoint(below(std::max(1, ed->width())), 5));
    }

    // ASCII characters go through keyClick. Other characters are sent as a key event carrying the
    // character as its text, with the upper-case code as the key, so the widget still receives the
    // letter.
    static void typeInto(QWidget* w, const QString& text)
    {
        for (const QChar ch : text) {
            if (ch.unicode() < 0x80)
                QTest::keyClick(w, ch.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, w, static_cast<Qt::Key>(ch.toUpper().unicode()), QString(ch),
                                    Qt::NoModifier);
        }
    }

    // Types one of typedTexts into whatever has the focus. When that is a cell editor, the cell is
    // read before and after to check that typing marks the table and respects the length limit.
    void type()
    {
        QWidget* w = focus();
        if (w == nullptr)
            return note("(no focus)");
        const QString text = oneOf(typedTexts());
        const int k = focusedEditor();
        const int record = grid()->iSelected;
        note(show(text) + " into " + (k > 0 ? "editor " + std::to_string(k) : w->objectName().toStdString()));
        const QString cellBefore = k > 0 ? grid()->GetItem(record, k) : QString();
        typeInto(w, text);
        // A key typed into a cell reaches the cell at once, marks the table changed (unless it
        // is read-only, which is never marked) and keeps the typed part of at most 80 characters.
        if (k > 0 && focusedEditor() == k && grid()->iSelected == record) {
            const QString now = grid()->GetItem(record, k);
            if (now != cellBefore && !dirty() && !window_->isReadOnly())
                check("typing changed cell (" + std::to_string(record) + ", " + std::to_string(k) +
                      ") but the table is not marked changed");
            // A cell that already held more than MaxTyped characters may keep its length. Example:
            // a 90-character cell typed into may stay at 90 but not grow.
            if (now.size() > std::max<qsizetype>(cellBefore.size(), lblTxt::MaxTyped))
                check("typing made a cell of " + std::to_string(now.size()) + " characters");
        }
    }

    // Presses one navigation or editing key where the focus is, or on the grid when nothing has
    // it. The record count is checked only when a cell editor had the focus.
    void pressKey()
    {
        struct KeyChoice {
            const char* name;
            Qt::Key key;
            Qt::KeyboardModifiers mods;
        };
        static const std::vector<KeyChoice> keys = {
            {"Up", Qt::Key_Up, Qt::NoModifier},
            {"Down", Qt::Key_Down, Qt::NoModifier},
            {"Left", Qt::Key_Left, Qt::NoModifier},
            {"Right", Qt::Key_Right, Qt::NoModifier},
            {"Enter", Qt::Key_Return, Qt::NoModifier},
            {"Insert", Qt::Key_Insert, Qt::NoModifier},
            {"Ctrl+Insert", Qt::Key_Insert, Qt::ControlModifier},
            {"Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier},
            {"Home", Qt::Key_Home, Qt::NoModifier},
            {"End", Qt::Key_End, Qt::NoModifier},
            {"Backspace", Qt::Key_Backspace, Qt::NoModifier},
            {"Delete", Qt::Key_Delete, Qt::NoModifier},
            {"Tab", Qt::Key_Tab, Qt::NoModifier},
        };
        const KeyChoice& key = oneOf(keys);
        QWidget* w = focus() != nullptr ? focus() : grid();
        const int k = focusedEditor();
        const int records = grid()->ListCount();
        const int record = grid()->iSelected;
        note(std::string(key.name) +
             (k > 0 ? " in editor " + std::to_string(k) : " on " + w->objectName().toStdString()));
        QTest::keyClick(w, key.key, key.mods);
        if (k == 0)
            return;
        const std::string name = key.name;
        if (name == "Insert" || name == "Ctrl+Insert") {
            if (grid()->ListCount() != records + 1)
                check(name + " in a cell editor left " + std::to_string(grid()->ListCount()) + " records of " +
                      std::to_string(records));
            // Insert leaves the empty record after the current one, Ctrl+Insert at it. Example: on
            // record 3, Insert empties record 4 and Ctrl+Insert record 3.
            const int at = name == "Insert" ? record + 1 : record;
            for (int c = 1; c <= grid()->ColumnCount(); ++c) {
                if (!table().cell(at, c).isEmpty())
                    check(name + " did not leave an empty record " + std::to_string(at));
            }
        } else if (name == "Ctrl+Delete" && grid()->ListCount() != std::max(1, records - 1)) {
            // Ctrl+Delete never leaves fewer than one record: from 1 record the count stays 1.
            check("Ctrl+Delete left " + std::to_string(grid()->ListCount()) + " records of " + std::to_string(records));
        }
    }

    // --- Commands --------------------------------------------------------------------------

    // A command by its menu entry, or by its shortcut pressed where the focus is.
    // Returns false when the shortcut went to a plain text box, which keeps its editing keys.
    bool command(const char* entry, const char* shortcut = nullptr)
    {
        // The 50% draw happens only when a shortcut exists, so commands without one use no
        // randomness here.
        if (shortcut != nullptr && chance(50)) {
            QWidget* w = focus() != nullptr ? focus() : window_.get();
            note(std::string("(") + shortcut + " on " + w->objectName().toStdString() + ")");
            // The shortcut is pressed on the focused widget, and the window's shortcut handling
            // takes it from there.
            QTest::keySequence(w, QKeySequence(QString::fromLatin1(shortcut)));
            const QKeySequence pressed(QString::fromLatin1(shortcut));
            // Copy, Paste and Select All are compared with the platform's standard keys. On those
            // platforms Ctrl+A is Select All, so an Add Record by Ctrl+A in the find box counts as
            // not pressed.
            const bool editingKey = pressed == QKeySequence(QKeySequence::Copy) ||
                                    pressed == QKeySequence(QKeySequence::Paste) ||
                                    pressed == QKeySequence(QKeySequence::SelectAll);
            return !(editingKey && isPlainTextBox(w));
        }
        window_->action(entry)->trigger();
        return true;
    }

    // The text bar and the find bar's two boxes, which keep Copy, Paste and Select All for their
    // own text.
    bool isPlainTextBox(const QWidget* w) const
    {
        return w == window_->TextText || w == window_->Find->txttoFind || w == window_->Find->txttoReplace;
    }

    // Runs Add, Insert or Delete Record. Each is checked on the record count it leaves, unless the
    // table is read-only, which is handled by readOnlyCommand.
    void recordCommand()
    {
        if (window_->isReadOnly())
            return readOnlyCommand();
        const int records = grid()->ListCount();
        switch (below(3)) {
        case 0:
            note("Add Record");
            // When Ctrl+A went to a text box, no record may have been added.
            if (!command("AddRow", "Ctrl+A")) {
                if (grid()->ListCount() != records)
                    check("Ctrl+A in a text box added a record");
                break;
            }
            if (grid()->ListCount() != records + 1)
                check("Add Record left " + std::to_string(grid()->ListCount()) + " records of " +
                      std::to_string(records));
            break;
        case 1:
            note("Insert Record at " + std::to_string(grid()->iSelected));
            command("InserRow");
            // Insert is checked only with a current record in the table. With none selected,
            // nothing is expected of the count.
            if (grid()->iSelected >= 1 && grid()->iSelected <= records && grid()->ListCount() != records + 1)
                check("Insert Record left " + std::to_string(grid()->ListCount()) + " records of " +
                      std::to_string(records));
            break;
        default: {
            // Yes in 70 of 100 cases. The answer is queued before the command so the confirmation
            // prompt takes it.
            const bool yes = chance(70);
            const int record = grid()->iSelected;
            note(std::string("Delete Record ") + std::to_string(record) + (yes ? " Yes" : " No"));
            prompts_.answers = {yes ? Answer::Yes : Answer::No};
            command("deleterow", "Ctrl+D");
            const bool deletes = yes && record >= 1 && record <= records;
            // A confirmed deletion of a valid record removes one, but never below one record: from
            // 1 record the count stays 1.
            const int expected = deletes ? std::max(1, records - 1) : records;
            // With no prompt asked the command did not run, so the count is not checked.
            if (!prompts_.asked.empty() && grid()->ListCount() != expected)
                check("Delete Record left " + std::to_string(grid()->ListCount()) + " records of " +
                      std::to_string(records));
            break;
        }
        }
    }

    // A read-only table's record and column menus are disabled; their shortcuts change nothing.
    // Sort A to Z or Z to A by its menu entry or its keys: the same records in another order,
    // by the current column, numbers, then texts, then empty cells (texts first going down);
    // the current record stays current, and the sort is the newest step of the history.
    void sort()
    {
        // Direction is drawn first, then the menu entry or Alt+Shift keys. The table, the current
        // record and its full text are kept from before so the result can be compared.
        const bool descending = chance(50);
        note(descending ? "Sort Z to A" : "Sort A to Z");
        const CellStore before = table();
        const int current = grid()->iSelected;
        const bool onRecord = current >= 1 && current <= before.listCount();
        const std::string currentRecord = onRecord ? recordText(before, current) : std::string();
        command(descending ? "sortztoa" : "sortatoz", descending ? "Alt+Shift+Z" : "Alt+Shift+A");
        // On a read-only table the only check is that nothing changed.
        if (window_->isReadOnly())
            return check(tableDifference(before, table()).empty() ? "" : "a sort changed a read-only table");
        const int column = window_->activeColumnNumber();
        note("by column " + std::to_string(column));
        check(sortedRecordsBroken(before, column, descending));
        // Compares whole record texts, styles included, so the record under the cursor must be the
        // same one, not only hold the same key.
        if (onRecord && recordText(table(), grid()->iSelected) != currentRecord)
            check("the current record did not follow its record through the sort");
        // Only a sort that moved something must be the newest history entry; one that moved
        // nothing may leave the history alone.
        if (!tableDifference(before, table()).empty() &&
            history().slot(history().pointer()).kind != undo::Kind::SortRecords)
            check("a sort that moved records is not the newest step of the history");
    }

    // One string per record: each cell's describeCell followed by '|', so records compare by texts
    // and styles together.
    static std::string recordText(const CellStore& t, int record)
    {
        std::string out;
        for (int c = 1; c <= t.columnCount(); ++c)
            out += describeCell(t.cell(record, c)) + "|";
        return out;
    }

    // First compares the records as multisets, by sorting both lists of record strings. Then it
    // checks only the groups along the column: 0 for numbers, 1 for texts, 2 for empty cells. The
    // order inside a group is not checked.
    std::string sortedRecordsBroken(const CellStore& before, int column, bool descending) const
    {
        std::vector<std::string> was, now;
        for (int r = 1; r <= before.listCount(); ++r)
            was.push_back(recordText(before, r));
        for (int r = 1; r <= table().listCount(); ++r)
            now.push_back(recordText(table(), r));
        std::sort(was.begin(), was.end());
        std::sort(now.begin(), now.end());
        if (was != now)
            return "a sort did not keep the same records";
        const NumberSeparators separators = recordorder::RecordSorter::fromEnvironment().separators();
        const auto place = [&](int record) {
            const std::string text = table().cell(record, column).Text;
            const int kind = text.empty() ? 2 : (recordorder::numberKey(text, separators) ? 0 : 1);
            // Descending swaps numbers and texts while empty cells stay last. Example: Z to A over
            // "abc", "5", "" gives places 0, 1, 2, which passes.
            return descending && kind < 2 ? 1 - kind : kind;
        };
        for (int r = 2; r <= table().listCount(); ++r) {
            if (place(r - 1) > place(r))
                return "after a sort record " + std::to_string(r) + " comes out of its place in column " +
                       std::to_string(column);
        }
        return {};
    }

    // Presses Ctrl+A or Ctrl+D on a read-only table with Yes queued, so a confirmation that did
    // come would go ahead. The record and column counts must stay as they were.
    void readOnlyCommand()
    {
        const int records = grid()->ListCount();
        const int columns = grid()->ColumnCount();
        const char* shortcut = chance(50) ? "Ctrl+A" : "Ctrl+D";
        QWidget* w = focus() != nullptr ? focus() : window_.get();
        note(std::string("(read-only) ") + shortcut + " on " + w->objectName().toStdString());
        prompts_.answers = {Answer::Yes};
        QTest::keySequence(w, QKeySequence(QString::fromLatin1(shortcut)));
        if (grid()->ListCount() != records || grid()->ColumnCount() != columns)
            check(std::string(shortcut) + " changed the shape of a read-only table");
    }

    // Runs Add, Insert, Delete or Name Column with a drawn name or cancel, and checks the column
    // count each leaves. Name Column only changes a header, so its count is not checked.
    void columnCommand()
    {
        if (window_->isReadOnly() && chance(70))
            return readOnlyCommand();
        const int columns = grid()->ColumnCount();
        // The name is drawn before the command so every branch uses the same draw order.
        const auto name = oneOf(columnNames());
        note(name ? show(*name) : std::string("(cancel)"));
        const int active = grid()->currentColumn();
        const int which = below(4);
        const bool insert = which == 1;
        switch (which) {
        case 0:
            note("Add Column");
            prompts_.inputs = {name};
            command("AddColumn");
            break;
        case 1:
            note("Insert Column at " + std::to_string(active));
            prompts_.inputs = {name};
            command("insertcolumn");
            break;
        case 2: {
            const bool yes = chance(60);
            // The active column is not moved back when a deletion leaves fewer columns;
            // deleting a column beyond the last then removes nothing.
            const bool inTable = active <= columns;
            note(std::string("Delete Column ") + std::to_string(active) + (yes ? " Yes" : " No"));
            // Yes or No for the confirmation, then Ok for a message that may follow it.
            prompts_.answers = {yes ? Answer::Yes : Answer::No, Answer::Ok};
            command("deletecolumn");
            // Example: with 1 column a confirmed deletion keeps 1; with 5 columns and active
            // column 3 it leaves 4.
            if (grid()->ColumnCount() != (yes && columns > 1 && inTable ? columns - 1 : columns))
                check("Delete Column left " + std::to_string(grid()->ColumnCount()) + " columns of " +
                      std::to_string(columns));
            return;
        }
        default:
            note("Column Name of " + std::to_string(active));
            prompts_.inputs = {name};
            command("columnname", "Ctrl+N");
            return;
        }
        // Insert Column at an active column left beyond the last by a deletion adds nothing.
        const bool inTable = !insert || active <= columns + 1;
        // A column is added only for a given, non-empty name without '|' while fewer than 32
        // columns exist. Example: "a|b", "", a cancel, or a 33rd column all leave the count as it
        // was.
        const bool takes = name && !name->isEmpty() && !name->contains('|') && columns < 32 && inTable;
        if (grid()->ColumnCount() != (takes ? columns + 1 : columns))
            check("the column command left " + std::to_string(grid()->ColumnCount()) + " columns of " +
                  std::to_string(columns));
    }

    // Undo by the tool button, the Edit menu entry or Ctrl+Z, one in three each. The draw is made
    // every time.
    void pressUndo()
    {
        switch (below(3)) {
        case 0:
            QTest::mouseClick(window_->cmdUndo, Qt::LeftButton);
            break;
        case 1:
            window_->action("undo")->trigger();
            break;
        default:
            QTest::keySequence(focus() != nullptr ? focus() : window_.get(), QKeySequence("Ctrl+Z"));
        }
    }

    // Redo by the tool button, the menu entry or Ctrl+Y, drawn the same way as pressUndo.
    void pressRedo()
    {
        switch (below(3)) {
        case 0:
            QTest::mouseClick(window_->cmdRedo, Qt::LeftButton);
            break;
        case 1:
            window_->action("redo")->trigger();
            break;
        default:
            QTest::keySequence(focus() != nullptr ? focus() : window_.get(), QKeySequence("Ctrl+Y"));
        }
    }

    void undo() { pressUndo(); }
    void redo() { pressRedo(); }

    // Undo followed at once by Redo puts the table back as it was before the Undo, except
    // where the entry's own after-value no longer matched the table (an edit the history
    // does not record changed that place since) or where Redo is specified to rebuild
    // rather than restore (an appended record or column comes back empty).
    void undoThenRedo()
    {
        if (!window_->cmdUndo->isEnabled())
            return note("(Undo disabled)");
        const CellStore before = table();
        const int undoneBefore = history().undoCount();
        // An edit still being typed is recorded by the Undo press itself, so afterwards the undo
        // count is expected to be 1 rather than one more.
        const bool editPending = !window_->txtCellChange().isEmpty();
        pressUndo();
        const int undone = history().undoCount();
        // A press that finds no entry is not counted, and the Redo after it replays another one.
        if (undone != (editPending ? 1 : undoneBefore + 1) || !window_->cmdRedo->isEnabled())
            return note("(Undo replayed nothing)");
        pressRedo();
        if (history().undoCount() != undone - 1)
            return check("Redo right after Undo replayed nothing");
        // After the Redo, the history pointer is on the entry just replayed, which decides what
        // may differ.
        const undo::Slot& slot = history().slot(history().pointer());
        note("kind " + undo::kindText(slot.kind));
        check(afterUndoRedo(before, slot));
    }

    // Builds the comparison options for the replayed entry. A lost entry, one whose target is
    // gone, must leave the table exactly as before. Otherwise a cell or width whose value before
    // the Undo was not the entry's after-value is skipped, since Redo writes the stored value
    // there.
    std::string afterUndoRedo(const CellStore& before, const undo::Slot& slot) const
    {
        TableComparison o;
        const undo::Target at = slot.redoTarget;
        if (slot.lost)
            return tableDifference(before, table(), o);
        switch (slot.kind) {
        case undo::Kind::TextChange:
            if (before.cell(at.record, at.column).Text != slot.redoSetting.cell.Text) {
                o.skipCellRecord = at.record;
                o.skipCellColumn = at.column;
            }
            break;
        case undo::Kind::PasteText:
            // Pasted cells carry styles, so the whole cell is compared, not only its text.
            if (!(before.cell(at.record, at.column) == slot.redoSetting.cell)) {
                o.skipCellRecord = at.record;
                o.skipCellColumn = at.column;
            }
            break;
        case undo::Kind::ColumnWidth:
            if (before.width(at.column) != slot.redoSetting.width)
                o.skipWidth = at.column;
            break;
        case undo::Kind::AddRecord:
            // Redo brings an added record back empty, so the comparison is told the record the
            // Undo removed from.
            o.recordsFrom = slot.undoTarget.record;
            break;
        case undo::Kind::AddColumn:
            // The appended column was the last one before the Undo, so that column is skipped.
            o.skipColumn = before.columnCount();
            break;
        default:
            break;
        }
        return tableDifference(before, table(), o);
    }

    // One of the Bold, Italic or Underline buttons. Its effect is checked afterwards by
    // editorsBroken, on the editor styles and the B, I, U indicators.
    void format()
    {
        QToolButton* buttons[] = {window_->cmdBold, window_->cmdItalic, window_->cmdUnderlined};
        const int i = below(3);
        note(i == 0 ? "Bold" : i == 1 ? "Italic" : "Underline");
        QTest::mouseClick(buttons[i], Qt::LeftButton);
    }

    void formattedClipboard()
    {
        const bool copy = chance(50);
        note(copy ? "Copy" : "Paste");
        const CellStore before = table();
        // The find bar's boxes only; the text bar is left out of this check.
        const bool findBox = focus() != nullptr && focus() != window_->TextText && isPlainTextBox(focus());
        // When the shortcut went to a find box as its own editing key, the table must not change.
        if (!command(copy ? "Copy" : "paste", copy ? "Ctrl+C" : "Ctrl+V") && findBox) {
            if (const std::string diff = tableDifference(before, table()); !diff.empty())
                check("an editing key in the find bar changed the table: " + diff);
        }
    }

    // Opens the find bar if hidden and searches for a drawn text. Six times in ten, that text is a
    // random cell's text or a prefix of it, so matches happen. Replace is chosen four times in
    // ten, with an empty replacement three times in ten.
    void findBar()
    {
        FindBar* bar = window_->Find;
        if (bar->isHidden())
            QTest::mouseClick(window_->cmdFind, Qt::LeftButton);
        QString text = oneOf(typedTexts());
        if (chance(60)) {
            const int r = between(1, grid()->ListCount());
            const int c = between(1, grid()->ColumnCount());
            const QString cell = grid()->GetItem(r, c);
            // An empty cell leaves the typed text drawn above in place.
            if (!cell.isEmpty())
                text = chance(50) ? cell : cell.left(between(1, static_cast<int>(cell.size())));
        }
        bar->txttoFind->setText(text);
        bar->ExactMatch->setChecked(chance(40));
        const bool replace = chance(40);
        note((replace ? "Replace " : "Find ") + show(text) + (bar->ExactMatch->isChecked() ? " exact" : ""));
        if (replace) {
            const QString with = chance(30) ? QString() : oneOf(typedTexts());
            bar->txttoReplace->setText(with);
            bar->ReplaceAll->setChecked(chance(50));
            note("with " + show(with) + (bar->ReplaceAll->isChecked() ? " all" : ""));
        }
        // Ok answers a message the search may show, such as one for no match.
        prompts_.answers = {Answer::Ok};
        const CellStore before = table();
        QTest::mouseClick(replace ? bar->ReplaceInList : bar->FindInList, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        // Replace All that changed the table is the newest step of the history.
        const bool replacedAll = replace && bar->ReplaceAll->isChecked() && !tableDifference(before, table()).empty();
        if (replacedAll && history().slot(history().pointer()).kind != undo::Kind::ReplaceCells)
            check("a Replace All that changed cells is not the newest step of the history");
        if (chance(20))
            QTest::mouseClick(bar->Label1, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    }

    // Clicks the text bar, sometimes moves to its end, and types. The invariants then compare the
    // text bar with the focused cell.
    void textBar()
    {
        if (window_->TextText->isHidden() || !window_->TextText->isEnabled())
            return note("(no text bar)");
        const QString text = oneOf(typedTexts());
        note(show(text));
        QTest::mouseClick(window_->TextText, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        if (chance(50))
            QTest::keyClick(window_->TextText, Qt::Key_End);
        typeInto(window_->TextText, text);
    }

    // --- Geometry and scrolling --------------------------------------------------------------

    void dragBorder()
    {
        std::vector<int> shown;
        for (int k = 1; k <= grid()->ColumnCount(); ++k) {
            const int edge = grid()->dataLeft() + grid()->columnLeft(k) + grid()->GetWidthColumn(k);
            if (edge > grid()->gutterWidth() + 2 && edge < grid()->width() - 20)
                shown.push_back(k);
        }
        if (shown.empty())
            return note("(no border in view)");
        const int k = oneOf(shown);
        const int width = grid()->GetWidthColumn(k);
        const int edge = grid()->dataLeft() + grid()->columnLeft(k) + width;
        // dx from -150 to 250 reaches both width limits.
        const int dx = between(-150, 250);
        const int y = chance(50) ? 10 : 30;
        note("column " + std::to_string(k) + " by " + std::to_string(dx));
        QTest::mousePress(grid(), Qt::LeftButton, Qt::NoModifier, QPoint(edge, y));
        // The move is sent as an event with the left button held, between the press and the
        // release, so the grid sees a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(edge + dx, y), grid()->mapToGlobal(QPointF(edge + dx, y)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid(), &move);
        QTest::mouseRelease(grid(), Qt::LeftButton, Qt::NoModifier, QPoint(edge + dx, y));
        // The width is checked unless the press at y 30 lies below the last record's row.
        if (y == 30 && 30 > 20 + 16 * grid()->ListCount())
            return;
        // The dragged width is width + dx - 1 kept in 5..510, plus one, then kept in 15..510.
        // Example: 90 by -150 gives -61, then 5, 6, and finally 15; 90 by 250 gives 340; 400 by
        // 200 gives 510.
        const int expected = std::clamp(std::clamp(width + dx - 1, 5, 510) + 1, 15, 510);
        if (grid()->GetWidthColumn(k) != expected)
            check("dragging column " + std::to_string(k) + " from " + std::to_string(width) + " by " +
                  std::to_string(dx) + " gave width " + std::to_string(grid()->GetWidthColumn(k)));
    }

    // Random window sizes. The checks then include the editors' geometry after the layout changed.
    void resize()
    {
        const int w = between(320, 1100);
        const int h = between(220, 800);
        note(std::to_string(w) + "x" + std::to_string(h));
        window_->resize(w, h);
    }

    // A wheel turn one time in three, otherwise a click on a scroll bar found by its object name.
    void scroll()
    {
        switch (below(3)) {
        case 0: {
            const int notches = between(-6, 6);
            const bool sideways = chance(25);
            note(std::string(sideways ? "wheel sideways " : "wheel ") + std::to_string(notches));
            // 120 is one wheel notch of angle delta, so 6 notches send 720; sideways turns in 25
            // of 100 cases.
            const QPoint delta = sideways ? QPoint(120 * notches, 0) : QPoint(0, 120 * notches);
            QWheelEvent wheel(QPointF(60, 60), grid()->mapToGlobal(QPointF(60, 60)), {}, delta, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(grid(), &wheel);
            break;
        }
        default: {
            // PicScrV seven times in ten, otherwise PicScrH; a missing or hidden bar gives no
            // click.
            auto* bar = grid()->findChild<QWidget*>(chance(70) ? "PicScrV" : "PicScrH");
            if (bar == nullptr || bar->isHidden())
                return note("(no bar)");
            const QPoint at(below(std::max(1, bar->width())), below(std::max(1, bar->height())));
            note("click " + bar->objectName().toStdString() + " (" + std::to_string(at.x()) + "," +
                 std::to_string(at.y()) + ")");
            realClick(bar, at);
        }
        }
    }

    // --- Files -----------------------------------------------------------------------------

    // A password dialog is answered only during the step that armed it: an answer still
    // waiting for a dialog that never came must not type into a later one.
    std::shared_ptr<bool> armPasswordAnswer()
    {
        if (answerArmed_)
            *answerArmed_ = false;
        answerArmed_ = std::make_shared<bool>(true);
        return answerArmed_;
    }

    // A dialog that refused the right password would wait for ever: it is cancelled, and the
    // step's checks then report what did not happen.
    template <typename Dialog> static void cancelIfStillOpen(Dialog& d, const std::shared_ptr<bool>& armed)
    {
        QTimer::singleShot(200, &d, [&d, armed] {
            if (*armed && d.isVisible())
                d.lblCancelSetup->click();
        });
    }

    // Only with passwords enabled. The handler given to whenModalShown types the password into
    // both boxes and confirms, then schedules the cancel.
    void answerSetPassword()
    {
        if (!withPassword_)
            return;
        whenModalShown<frmSetPassword>([armed = armPasswordAnswer(), pw = password_](frmSetPassword& d) {
            if (!*armed)
                return;
            d.Text1->setText(pw);
            d.Text2->setText(pw);
            d.lblSaveSetup->click();
            cancelIfStillOpen(d, armed);
        });
    }

    // The same for the password asked on opening: the password is typed once and confirmed.
    void answerPassword()
    {
        if (!withPassword_)
            return;
        whenModalShown<frmPassword>([armed = armPasswordAnswer(), pw = password_](frmPassword& d) {
            if (!*armed)
                return;
            d.Text1->setText(pw);
            d.lblSaveSetup->click();
            cancelIfStillOpen(d, armed);
        });
    }

    // The desktop gives the main window back its activation when a password dialog closes;
    // the headless platform does not.
    void activateAgain()
    {
        if (answerArmed_)
            *answerArmed_ = false;
        if (withPassword_)
            QApplication::setActiveWindow(window_.get());
    }

    // Queues the file choice with the read-only box unticked. Success is exactly one message,
    // "Saved". cleanTable_ follows the saved table.
    bool saveAs(const QString& path)
    {
        prompts_.files = {Prompts::FileResult{{path}, false, 0}};
        answerSetPassword();
        window_->action("saveas")->trigger();
        activateAgain();
        if (prompts_.messageTexts() != QStringList{"Saved"}) {
            check("Save As showed " + prompts_.messageTexts().join(" | ").toStdString());
            return false;
        }
        if (dirty())
            check("the table is still marked changed after Save As");
        cleanTable_ = table();
        return true;
    }

    // Opens `path` through the Open command; a changed table is not saved first.
    void openFile(const QString& path)
    {
        // The prompts are cleared first, so only the No for a save-first question and the file
        // choice are queued.
        prompts_.reset();
        if (dirty())
            prompts_.answers = {Answer::No};
        prompts_.files = {Prompts::FileResult{{path}, false, 0}};
        answerPassword();
        QTest::mouseClick(window_->cmdOpen, Qt::LeftButton);
        activateAgain();
        if (grid()->isHidden())
            check("the grid stayed hidden after Open");
        if (dirty())
            check("the table is marked changed right after Open");
        cleanTable_ = table();
    }

    // Saves under a new name, makes a new table, opens the file again and compares it with the
    // table saved. Empty cells are compared as stored in the file.
    void saveNewOpen()
    {
        // After a read-only table, saving stays off until a file is opened normally.
        if (window_->isReadOnly() || !window_->action("saveas")->isEnabled()) {
            note("(read-only or saving off: New, then open the last file)");
            const bool readOnly = window_->isReadOnly();
            prompts_.reset();
            prompts_.answers = {Answer::No};
            QTest::mouseClick(window_->cmdNew, Qt::LeftButton);
            if (readOnly && !prompts_.asked.empty())
                check("New on a read-only table asked " + prompts_.messageTexts().join(" | ").toStdString());
            if (!readOnlyFile_.isEmpty() && bytesOf(readOnlyFile_) != readOnlyBytes_)
                check("New wrote the file opened read-only");
            return openFile(lastPath_);
        }
        const CellStore saved = table();
        // Names run t1, t2, ... in dir_; the saved file gets ".QEL" added, which lastPath_ keeps.
        const QString path = dir_.filePath(QString("t%1").arg(++files_));
        note(QString("t%1").arg(files_).toStdString());
        if (!saveAs(path))
            return;
        lastSaved_ = saved;
        lastPath_ = path + ".QEL";
        prompts_.reset();
        if (dirty())
            prompts_.answers = {Answer::No};
        QTest::mouseClick(window_->cmdNew, Qt::LeftButton);
        // New must give 30 empty records of one column.
        if (grid()->ListCount() != 30 || grid()->ColumnCount() != 1 || !grid()->GetItem(1, 1).isEmpty())
            return check("New did not give the default table");
        cleanTable_ = table();
        openFile(lastPath_);
        const TableComparison stored{.empty = EmptyCells::AsStored};
        const std::string diff = tableDifference(saved, table(), stored);
        if (!diff.empty())
            check("the table read back differs from the one saved: " + diff);
    }

    // Saves to the current file. Without a file or with the unsaved title it only logs; on a
    // read-only table it calls Save() directly, and changeUnmarked then checks that the file's
    // bytes stayed the same.
    void save()
    {
        if (lastPath_.isEmpty() || window_->windowTitle() == "Database [ Unsaved ]")
            return note("(no file)");
        if (window_->isReadOnly()) {
            // The button is disabled; a save asked for directly must still leave the file alone.
            note("(read-only)");
            window_->Save();
            return;
        }
        const CellStore saved = table();
        answerSetPassword();
        QTest::mouseClick(window_->cmdSave, Qt::LeftButton);
        activateAgain();
        // Saved in place, or under the name with its blank through Save As, which says "Saved".
        if (!prompts_.messageTexts().isEmpty() && prompts_.messageTexts() != QStringList{"Saved"})
            return check("Save showed " + prompts_.messageTexts().join(" | ").toStdString());
        if (dirty())
            return check("the table is still marked changed after Save");
        lastSaved_ = saved;
        cleanTable_ = table();
    }

    // Reopens the last saved file, which must read back as the table saved then.
    void openLastSaved()
    {
        if (lastPath_.isEmpty())
            return note("(nothing saved)");
        openFile(lastPath_);
        const TableComparison stored{.empty = EmptyCells::AsStored};
        const std::string diff = tableDifference(lastSaved_, table(), stored);
        if (!diff.empty())
            check("the file opened again differs from the table saved: " + diff);
    }

    // Opens the last file with the read-only box ticked (the true in the file result). Its bytes
    // are kept so later steps can check that nothing wrote it.
    void openLastSavedReadOnly()
    {
        if (lastPath_.isEmpty())
            return note("(nothing saved)");
        prompts_.reset();
        if (dirty())
            prompts_.answers = {Answer::No};
        prompts_.files = {Prompts::FileResult{{lastPath_}, true, 0}};
        answerPassword();
        QTest::mouseClick(window_->cmdOpen, Qt::LeftButton);
        activateAgain();
        if (!window_->isReadOnly())
            return check("the window is not read-only after opening with the read-only box ticked");
        readOnlyFile_ = lastPath_;
        readOnlyBytes_ = bytesOf(lastPath_);
        cleanTable_ = table();
    }

    // Closing asks "Save Changes?" after any change (answered Cancel here); without a change,
    // or for a read-only table, the window closes and is opened again.
    void closeWindow()
    {
        const bool changed =
            !window_->isReadOnly() && !tableDifference(cleanTable_, table(), {.empty = EmptyCells::AsStored}).empty();
        note(changed ? "(changed)" : "(unchanged)");
        prompts_.reset();
        prompts_.answers = {Answer::Cancel};
        window_->close();
        const bool asked = prompts_.messageTexts() == QStringList{"Save Changes?"};
        if (changed && !asked)
            check("closing after a change did not ask \"Save Changes?\"");
        if (window_->isReadOnly() && asked)
            check("closing a read-only table asked \"Save Changes?\"");
        if (!asked) {
            window_->show();
            QApplication::setActiveWindow(window_.get());
            (void)QTest::qWaitForWindowActive(window_.get());
        }
    }

    // The whole file as bytes. A file that cannot be opened, such as the empty name before any
    // read-only open, reads as an empty string.
    static std::string bytesOf(const QString& file)
    {
        std::ifstream in(file.toStdString(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Finds the last saved file with the search window and double-clicks it.
    void openFromSearchWindow()
    {
        if (lastPath_.isEmpty())
            return note("(nothing saved)");
        QTest::mouseClick(window_->cmdFindFiles, Qt::LeftButton);
        frmFileSearch& search = window_->fileSearch();
        search.Drives->addItem("saved files", dir_.path());
        search.Drives->setCurrentIndex(search.Drives->count() - 1);
        QTest::mouseClick(search.Find, Qt::LeftButton);
        const QList<QListWidgetItem*> hits = search.FileList->findItems(lastPath_, Qt::MatchExactly);
        if (hits.size() != 1 || search.FundFileNumber->text().toInt() != files_) {
            search.close();
            return check("the search window listed " + std::to_string(hits.size()) + " of " + std::to_string(files_) +
                         " saved files");
        }
        prompts_.reset();
        if (dirty())
            prompts_.answers = {Answer::No};
        answerPassword();
        search.FileList->scrollToItem(hits.front());
        const QPoint at = search.FileList->visualItemRect(hits.front()).center();
        QTest::mouseClick(search.FileList->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(search.FileList->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        search.close();
        QApplication::setActiveWindow(window_.get());
        activateAgain();
        if (dirty())
            return check("the table is marked changed right after an open from the search window");
        const TableComparison stored{.empty = EmptyCells::AsStored};
        const std::string diff = tableDifference(lastSaved_, table(), stored);
        if (!diff.empty())
            check("the file opened from the search window differs from the table saved: " + diff);
        cleanTable_ = table();
    }

    // Exports the table to a workbook and imports every record of it back: the texts and
    // flags come back as they were, system colours as the colours they are drawn in.
    void workbookOutAndBack()
    {
        const CellStore before = table();
        const bool wasDirty = dirty();
        prompts_.reset();
        window_->action("exporttoexcel")->trigger();
        if (desktop_.opened.empty())
            return check("Export opened no workbook: " + prompts_.messageTexts().join(" | ").toStdString());
        const std::string changed = tableDifference(before, table());
        if (!changed.empty() || dirty() != wasDirty)
            return check("Export changed the table: " + changed);
        // Non-empty cells with a system colour come back as the colour drawn for it, so the
        // expected table is converted the same way.
        CellStore expected = before;
        for (int r = 1; r <= expected.listCount(); ++r) {
            for (int k = 1; k <= expected.columnCount(); ++k) {
                Cell c = expected.cell(r, k);
                if (!c.Text.empty() && isSystemColour(c.Color)) {
                    c.Color = fromQColor(systemColour(c.Color));
                    expected.setCell(r, k, c);
                }
            }
        }
        prompts_.reset();
        if (wasDirty)
            prompts_.answers = {Answer::No};
        prompts_.files = {Prompts::FileResult{{QString::fromStdString(desktop_.opened.back().string())}, false, 0}};
        prompts_.inputs = {QString::number(grid()->ListCount())};
        desktop_.mhz = 0;
        window_->action("importfromexcel")->trigger();
        note(std::to_string(grid()->ListCount()) + " records");
        const std::string diff = tableDifference(expected, table());
        if (!diff.empty())
            check("the table imported back differs from the one exported: " + diff);
        const bool anyText = [&] {
            for (int r = 1; r <= before.listCount(); ++r)
                for (int k = 1; k <= before.columnCount(); ++k)
                    if (!before.cell(r, k).Text.empty())
                        return true;
            return false;
        }();
        // A read-only table is never marked changed, whatever an import writes into it.
        if (dirty() != ((anyText && !window_->isReadOnly()) || wasDirty))
            check("after the import the table is marked " + window_->lblChangeStatus.toStdString());
    }

    // A button of a few random functions over the first records and columns, pressed on the
    // tool bar: the table must be what the engine makes of it, changed only in its texts.
    void customButton()
    {
        static const std::vector<std::string> names = {"Plus", "Minus", "Divide", "Multiply", "Delete"};
        CellStore functions;
        for (int c = 2; c <= custombuttons::FunctionColumns; ++c)
            functions.appendColumn(75, "");
        const int count = between(1, 3);
        functions.addRows(count - 1);
        for (int k = 1; k <= count; ++k) {
            const std::string name = oneOf(names);
            note(name);
            functions.setCell(k, 1, Cell{name});
            for (int f = 2; f <= custombuttons::FunctionColumns; ++f) {
                // Columns 3, 5, 7 and 8 get 1 to 3, the other function columns 1 to 6.
                const bool column = f == 3 || f == 5 || f == 7 || f == 8;
                functions.setCell(k, f, Cell{std::to_string(column ? between(1, 3) : between(1, 6))});
            }
        }
        custombuttons::writeAppearance(functions, {});
        dbfile::WriteOptions o;
        o.key = dbfile::Key::Button;
        const auto file = custombuttons::buttonFilePath(programFolder(), "Button Two");
        std::filesystem::create_directories(file.parent_path());
        if (!dbfile::writeDatabase(file, functions, o).ok)
            return check("the button file could not be written");
        CellStore expected = table();
        // target wraps the copy `expected`, so the engine's run changes the copy and
        // target.changed() reports whether it changed anything.
        custombuttons::StoreTable target(expected);
        // The buttons of a read-only table are off: the press changes nothing.
        if (!window_->isReadOnly())
            custombuttons::FunctionEngine(functions, target, custombuttons::userNumberLocale(), {}).run();
        const bool wasDirty = dirty();
        const bool undoBefore = window_->cmdUndo->isEnabled();
        const bool editPending = !window_->txtCellChange().isEmpty();
        const CellStore beforeRun = table();
        window_->action("button2")->trigger();
        QTest::mouseClick(window_->cmdCustomButton[1], Qt::LeftButton);
        if (const std::string diff = tableDifference(expected, table()); !diff.empty())
            return check("the button's run left another table than its functions make: " + diff);
        if (dirty() != (wasDirty || (target.changed() && !window_->isReadOnly())))
            return check(target.changed() ? "a run that changed cells left the table unmarked"
                                          : "a run that changed nothing marked the table changed");
        // A run that changed cells is one step of the history; an edit still being typed is
        // recorded before it.
        const bool changedCells = !tableDifference(beforeRun, table()).empty();
        // Undo must stay on if it was on. It must come on when the run changed cells or an edit
        // under way got recorded first.
        if (window_->cmdUndo->isEnabled() != (undoBefore || changedCells || editPending))
            return check("a run left the Undo button " +
                         std::string(window_->cmdUndo->isEnabled() ? "enabled" : "disabled"));
        if (changedCells && history().slot(history().pointer()).kind != undo::Kind::ReplaceCells)
            check("a run that changed cells is not the newest step of the history");
    }

    // --- Invariants --------------------------------------------------------------------------

    std::string invariantBroken() const
    {
        std::ostringstream out;
        const List& g = *grid();
        if (g.ListCount() < 1 || g.ListCount() > 500000 || g.ColumnCount() < 1 || g.ColumnCount() > 32) {
            out << "table of " << g.ListCount() << " records and " << g.ColumnCount() << " columns";
            return out.str();
        }
        // Editors must exist for exactly ColumnCount columns: the last one present, the next one
        // absent.
        if (g.editor(g.ColumnCount()) == nullptr || g.editor(g.ColumnCount() + 1) != nullptr)
            return "the editors do not match the " + std::to_string(g.ColumnCount()) + " columns";
        if (!window_->isVisible() || g.isHidden())
            return "the window or its grid is hidden";
        if (const std::string e = editorsBroken(); !e.empty())
            return e;
        if (window_->cmdUndo->isEnabled() != history().undoEnabled())
            return "the Undo button does not show the history's state";
        if (const std::string e = changeUnmarked(); !e.empty())
            return e;
        return {};
    }

    // What a kill now would leave: the newest whole copy and the change logs after it give
    // back the table as it is, for every command; a table with nothing to lose leaves none.
    std::string recoveryWouldLose() const
    {
        recovery::Session& session = *keeper_->session();
        for (int turn = 0; turn < 2; ++turn) { // the second begins the copy a broken log asks for
            keeper_->keep();
            if (!session.finishCopy())
                return "a recovery copy could not be written";
        }
        session.drain();
        const std::optional<recovery::Recoverable> left = recovery::peek(session.folder());
        if (!dirty() || window_->isReadOnly())
            return left ? "recovery data is left of a table with nothing to lose" : std::string();
        CellStore rebuilt;
        dbfile::ReadOptions read;
        // Any password is accepted, and a sealed copy is opened with this run's password.
        read.acceptPassword = [](const std::string&) { return true; };
        read.askSealPassword = [this](const std::function<bool(const std::string&)>& tryPassword) {
            tryPassword(password_.toStdString());
        };
        const TableComparison stored{.empty = EmptyCells::AsStored};
        // With nothing left for recovery, a changed table is accepted only if its file on disk
        // reads back as the same table.
        if (!left) {
            // A table marked changed without a change to its cells (a key, a password) lost nothing.
            const std::string file = grid()->fileName().trimmed().toStdString();
            if (file.empty() || !dbfile::readDatabase(file, rebuilt, read).opened())
                return "a changed table has no recovery data";
            return tableDifference(table(), rebuilt, stored).empty() ? std::string()
                                                                     : "a changed table has no recovery data";
        }
        const dbfile::ReadResult base = dbfile::readDatabase(left->source(), rebuilt, read);
        if (!base.opened())
            return "the recovery base does not open";
        // A copy made by the keeper, rather than the file itself, must be encrypted exactly when
        // the table has a seal key.
        if (!left->baseIsFile && base.sealed != (grid()->sealKey() != nullptr))
            return base.sealed ? "the recovery copy of a classic table is encrypted"
                               : "the recovery copy of an encrypted table is not encrypted";
        // The logs after the base are replayed onto it; a log that stops midway is reported as
        // torn.
        if (!left->replayChanges(rebuilt, base.sealKey).complete)
            return "a recovery log ends torn";
        const std::string diff = tableDifference(table(), rebuilt, stored);
        return diff.empty() ? std::string() : "a recovery now would give back another table (" + diff + ")";
    }

    // Whatever changed the table since it was last saved, opened or made new marks it
    // changed, so that closing asks; a read-only table is never marked and never written.
    std::string changeUnmarked() const
    {
        // A read-only table must neither be written nor marked changed.
        if (window_->isReadOnly()) {
            if (bytesOf(readOnlyFile_) != readOnlyBytes_)
                return "the file opened read-only was written";
            return dirty() ? "a read-only table is marked changed" : std::string();
        }
        if (dirty())
            return {};
        // An unmarked table must equal the one last saved, opened or made new, with empty cells
        // compared as stored.
        const TableComparison stored{.empty = EmptyCells::AsStored};
        const std::string diff = tableDifference(cleanTable_, table(), stored);
        return diff.empty() ? std::string() : "the table changed (" + diff + ") but is not marked changed";
    }

    // The B, I, U buttons must show the cell's bold, italic and underline.
    bool indicatorsShow(const Cell& c) const
    {
        const FormatCommands& f = window_->formatCommands();
        // (The colour indicator is left out: Insert Column sets it to the moved cell's colour.)
        return f.boldShown() == c.Bold && f.italicShown() == c.Itallic && f.underlineShown() == c.Underlined;
    }

    // For each column, the editor's visibility, text, styles and geometry must match the selected
    // record's cell; the first mismatch is returned. Then the focused editor must agree with the
    // current and active column, the text bar, the value an Undo would restore and the B, I, U
    // buttons.
    std::string editorsBroken() const
    {
        const List& g = *grid();
        std::ostringstream out;
        for (int k = 1; k <= g.ColumnCount(); ++k) {
            const lblTxt* ed = g.editor(k);
            if (!g.editorsShown()) {
                if (!ed->isHidden())
                    out << "editor " << k << " is shown while the editors are hidden";
            } else if (g.iSelected < 1 || g.iSelected > g.ListCount()) {
                out << "editors shown over record " << g.iSelected << " of " << g.ListCount();
            } else if (ed->isHidden()) {
                out << "editor " << k << " is hidden over record " << g.iSelected;
            } else {
                const Cell& c = g.store().cell(g.iSelected, k);
                // The editor box is 15 high and as wide as its column. Example: selected record 3
                // unscrolled lies at y = 32 + 0 + 1 = 33.
                const QRect expected(g.dataLeft() + g.columnLeft(k) - g.gutterWidth(),
                                     16 * (g.iSelected - 1) + g.topOffset() + 1, g.GetWidthColumn(k), 15);
                if (ed->Text().toStdString() != c.Text)
                    out << "editor " << k << " shows " << show(ed->Text()) << " over cell (" << g.iSelected << ", " << k
                        << ") holding " << show(c.Text);
                else if (ed->isBold() != c.Bold || ed->isItallic() != c.Itallic || ed->isUnderlined() != c.Underlined ||
                         ed->foreColor() != c.Color)
                    out << "editor " << k << " shows other styles than cell (" << g.iSelected << ", " << k << ") "
                        << describeCell(c);
                else if (ed->geometry() != expected)
                    out << "editor " << k << " lies at " << ed->geometry().x() << "," << ed->geometry().y() << " width "
                        << ed->width() << " instead of " << expected.x() << "," << expected.y() << " width "
                        << expected.width();
            }
            if (!out.str().empty())
                return out.str();
        }
        if (const int k = focusedEditor(); k > 0) {
            if (!g.editorsShown())
                out << "editor " << k << " has the focus while the editors are hidden";
            else if (g.currentColumn() != k || window_->activeColumnNumber() != k)
                out << "editor " << k << " has the focus but the current column is " << g.currentColumn()
                    << " and the active column " << window_->activeColumnNumber();
            else if (window_->TextText->text() != g.GetItem(g.iSelected, k))
                out << "the text bar shows " << show(window_->TextText->text()) << " for cell (" << g.iSelected << ", "
                    << k << ") holding " << show(g.GetItem(g.iSelected, k));
            else if (window_->txtCellChange().isEmpty() && window_->txtCellBeforeChange() != g.GetItem(g.iSelected, k))
                out << "with no edit under way, an edit of cell (" << g.iSelected << ", " << k << ") holding "
                    << show(g.GetItem(g.iSelected, k)) << " would be undone to "
                    << show(window_->txtCellBeforeChange());
            else if (const Cell& c = g.store().cell(g.iSelected, k); !indicatorsShow(c))
                out << "the B, I, U buttons do not show cell (" << g.iSelected << ", " << k << ") " << describeCell(c);
        }
        return out.str();
    }

    unsigned seed_;
    // Seeded with seed_, so every draw of a run, and therefore the run, repeats for the same seed.
    std::mt19937 rng_;
    bool withPassword_;
    QString password_;
    ScriptedPrompts prompts_;
    SettingsStore settings_;
    // Built after prompts_ and settings_, which it is given, and destroyed after keeper_, which
    // refers to it.
    std::unique_ptr<frmItems> window_;
    QTemporaryDir recoveryDir_; // away from the files the search window finds
    // Declared after window_ so it is destroyed first, while the window it refers to still exists.
    std::unique_ptr<RecoveryKeeper> keeper_;
    // The flag shared with the password handler of the latest step that armed one.
    std::shared_ptr<bool> answerArmed_;
    QTemporaryDir dir_;
    FakeDesktop desktop_;
    // Counts the names tried with Save As; it numbers the files and gives the count the search
    // window must show.
    int files_ = 0;
    // The table as last written by Save or Save As, which every later open of lastPath_ must give
    // back.
    CellStore lastSaved_;
    // The full name of the last file saved, ".QEL" included; empty until a save succeeds.
    QString lastPath_;
    CellStore cleanTable_; // the table as last saved, opened or made new
    QString readOnlyFile_; // the last file opened read-only, and its bytes then
    std::string readOnlyBytes_;
    int step_ = 0;
    // The log line of the step under way: the action's name plus what the action noted.
    std::string line_;
    std::vector<std::string> steps_;
    std::string failure_;
};

// Returns the variable's integer value. When it is unset or not a number it returns the fallback,
// e.g. QEL_MONKEY_SEED=abc gives -1 and all seeds run.
int envNumber(const char* name, int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(name, &ok);
    return ok ? n : fallback;
}

} // namespace

// Runs seeds 1 to 8, or only QEL_MONKEY_SEED, for 600 steps or QEL_MONKEY_STEPS each. Every seed
// gets a fresh Monkey and window, destroyed before the next seed starts.
TEST(MonkeyTest, RandomSessionsKeepTheTableAndItsEditorsConsistent)
{
    const int steps = envNumber("QEL_MONKEY_STEPS", 600);
    std::vector<unsigned> seeds = {1, 2, 3, 4, 5, 6, 7, 8};
    if (const int only = envNumber("QEL_MONKEY_SEED", -1); only >= 0)
        seeds = {static_cast<unsigned>(only)};
    for (const unsigned seed : seeds) {
        // Every other seed saves with a database password, answered in its dialogs.
        Monkey monkey(seed, seed % 2 == 0);
        const std::string failure = monkey.run(steps);
        EXPECT_TRUE(failure.empty()) << failure;
    }
}
