#include "mainwindow/recordcommands.h"

#include "grid/list.h"
#include "mainwindow/commandhost.h"
#include "mainwindow/formatcommands.h"
#include "mainwindow/frmdeleteselection.h"
#include "mainwindow/undocommands.h"
#include "platform/clipboard.h"
#include "platform/prompts.h"
#include "qtconvert/qttext.h"
#include "table/cellstore.h"
#include "table/textrules.h"

#include <QLineEdit>
#include <QToolButton>

namespace {

const QString kEnterColumnName = QStringLiteral("Enter the Column Name ( up to 15 characters) ");
const QString kLastColumnTitle = QStringLiteral(" Can't delete last column!");

} // namespace

RecordCommands::RecordCommands(CommandHost& window, Prompts& prompts, UndoCommands& undo, FormatCommands& format)
    : w_(window), prompts_(prompts), undo_(undo), format_(format)
{
}

RecordCommands::~RecordCommands()
{
    delete deleteSelection_;
}

bool RecordCommands::mayAddRecord()
{
    if (w_.grid().ListCount() < CellStore::MaxRecords)
        return true;
    prompts_.say("Current database limit is 500 000 per file.", Prompts::Icon::Critical);
    return false;
}

// Moving the focus away and back makes the grid repaint its current cell.
void RecordCommands::focusGridAgain()
{
    undo_.undoButton().setFocus();
    w_.grid().setFocus();
}

void RecordCommands::addRecord()
{
    DODARED();
    focusGridAgain();
}

void RecordCommands::DODARED()
{
    if (!mayAddRecord())
        return;
    List& grid = w_.grid();
    // The record and the search's passing one at the end are one transaction.
    const CellStore::Batch batch(grid.store());
    grid.AddRow(QString(), grid.ListCount() + 1);
    // Recorded once the record exists, at the number it got.
    undo_.record(undo::Kind::AddRecord).undoTarget.record = grid.ListCount();
    grid.QuorlFindlistEnd(QString(), true);
}

void RecordCommands::insertRecord()
{
    if (!mayAddRecord())
        return;
    w_.grid().AddRow(QString(), w_.grid().iSelected);
    w_.grid().RenderColumn(1);
    focusGridAgain();
}

void RecordCommands::deleteRecord()
{
    List& grid = w_.grid();
    const int record = grid.iSelected;
    if (record < 1 || record > grid.ListCount())
        return;
    const QString question =
        QString("Permanently delete record %1 and all of it's contents ( undo disabled )?").arg(record);
    if (prompts_.message({question, {}, Prompts::Buttons::YesNo, Prompts::Icon::None, 1}) != Prompts::Answer::Yes)
        return;
    grid.RemoveItem(record);
    w_.ClearUndoRedo();
    // Onto the record that took its place, or the one before when none did.
    grid.SelectItem(grid.iSelected + 1, 1);
    if (grid.iSelected - 1 >= 1)
        grid.SelectItem(grid.iSelected - 1, 1);
    grid.QuorlRefreshlist();
}

void RecordCommands::sortAscending()
{
    sortRecords(false);
}

void RecordCommands::sortDescending()
{
    sortRecords(true);
}

// By the column of the current cell; one step of the history.
void RecordCommands::sortRecords(bool descending)
{
    if (w_.document().isReadOnly())
        return;
    List& grid = w_.grid();
    grid.Columnumber();
    const int column = w_.activeColumnNumber();
    if (column < 1 || column > grid.ColumnCount())
        return;
    undo_.beginSortStep();
    undo_.endSortStep(grid.SortRecords(column, descending));
    w_.showCurrentRecordAgain();
}

// The name typed, cut to 15 characters; nullopt when the user gave none or one the
// database file could not store (after saying so).
std::optional<QString> RecordCommands::askColumnName(const QString& question)
{
    const auto answer = prompts_.input(question, Prompts::programTitle(), QString());
    if (!answer || answer->isEmpty())
        return std::nullopt;
    const std::string name = textrules::columnNameFrom(toStd(*answer));
    if (!textrules::isAllowedCaption(name)) {
        prompts_.say("A column name can't contain the character | or a line break.", Prompts::Icon::Critical);
        return std::nullopt;
    }
    return toQt(name);
}

void RecordCommands::addColumn()
{
    const auto name = askColumnName(kEnterColumnName);
    if (!name)
        return;
    List& grid = w_.grid();
    w_.newColumnName() = *name;
    const int before = grid.ColumnCount();
    grid.AddColumn(before + 1, 100, *name);
    clipboard::clear();
    // A 33rd column is refused by the grid; an entry for it would remove another column.
    if (grid.ColumnCount() > before) {
        grid.Columnumber();
        undo::Slot& slot = undo_.record(undo::Kind::AddColumn);
        slot.undoSetting.cell.Text = toStd(*name);
        slot.undoTarget.column = grid.ColumnCount();
    }
    w_.newColumnName().clear();
}

void RecordCommands::insertColumn()
{
    List& grid = w_.grid();
    if (grid.ColumnCount() >= CellStore::MaxColumns) {
        prompts_.say(QString("This table already has %1 columns, the most a table can hold. Delete a column to "
                             "insert another.")
                         .arg(CellStore::MaxColumns),
                     Prompts::Icon::Exclamation);
        return;
    }
    grid.Columnumber();
    format_.copyFormatedText();
    const QString copied = toQt(w_.formattedClipboard().Text);
    const auto name = askColumnName(kEnterColumnName);
    if (!name)
        return;
    w_.newColumnName() = *name;
    const int column = w_.activeColumnNumber();
    const int before = grid.ColumnCount();
    // The column and the cell written again are one transaction.
    const CellStore::Batch batch(grid.store());
    grid.AddColumn(column, 100, *name);
    if (grid.ColumnCount() == before) {
        // Nothing moved (the grid refused the column), so no cell is rewritten.
        w_.newColumnName().clear();
        return;
    }
    // The current cell, now one column to the right, is written again in the default text colour.
    const int record = grid.iSelected;
    grid.ChangeItem(record, column + 1, QString());
    format_.setPicture1Colour(FormatCommands::ButtonTextColour);
    grid.SetColor(record, column + 1, FormatCommands::ButtonTextColour);
    grid.ChangeItem(record, column + 1, copied);
    w_.newColumnName().clear();
    clipboard::clear();
}

void RecordCommands::deleteColumn()
{
    List& grid = w_.grid();
    const QString lastHeader = grid.GetColumnHeader(grid.ColumnCount());
    grid.Columnumber();
    const int column = w_.activeColumnNumber();
    const QString question =
        "Permanently delete column " + grid.GetColumnHeader(column) + " and all of it's contents ( undo disabled ) ?";
    if (prompts_.message({question, {}, Prompts::Buttons::YesNo, Prompts::Icon::None, 1}) != Prompts::Answer::Yes)
        return;
    if (grid.ColumnCount() <= 1) {
        prompts_.say("You can't delete this column...one column is the minimum required by QeL file format",
                     Prompts::Icon::Critical, Prompts::programFileName() + kLastColumnTitle);
        return;
    }
    grid.SelectItem(1, 1);
    const CellStore::Batch batch(grid.store()); // the column and the captions written again
    grid.RemoveColumn(column);
    grid.SelectItem(1, 1);
    grid.ClearUndoRedo();
    for (int i = column; i <= grid.ColumnCount(); ++i)
        grid.SetColumnHeader(i, grid.GetColumnHeader(i));
    if (column <= grid.ColumnCount())
        grid.SetColumnHeader(grid.ColumnCount(), lastHeader);
    clipboard::clear();
    w_.ClearUndoRedo();
}

void RecordCommands::columnName()
{
    List& grid = w_.grid();
    // The question names the column that is renamed.
    grid.Columnumber();
    const QString question = "Enter New Column Name ( up to 15 characters) for " +
                             grid.GetColumnHeader(w_.activeColumnNumber()) + " column:";
    const auto name = askColumnName(question);
    if (!name)
        return;
    w_.newColumnName() = *name;
    grid.Columnumber();
    const int column = w_.activeColumnNumber();
    undo::Slot& slot = undo_.record(undo::Kind::ColumnName);
    slot.undoTarget.column = column;
    slot.undoSetting.cell.Text = toStd(grid.GetColumnHeader(column));
    grid.SetColumnHeader(column, *name);
    slot.redoTarget.column = column;
    slot.redoSetting.cell.Text = toStd(grid.GetColumnHeader(column));
    w_.newColumnName().clear();
}

void RecordCommands::deleteSelection()
{
    if (deleteSelection_ == nullptr)
        deleteSelection_ = new frmDeleteSelection(w_, prompts_, format_.textBar());
    deleteSelection_->showNormal();
    deleteSelection_->raise();
    deleteSelection_->activateWindow();
}

void RecordCommands::SELECTIONS()
{
    if (deleteSelection_ != nullptr)
        deleteSelection_->SELECTIONS();
}

frmDeleteSelection* RecordCommands::deleteSelectionDialog() const
{
    return deleteSelection_;
}

bool RecordCommands::isDeleteSelectionVisible() const
{
    return deleteSelection_ != nullptr && (deleteSelection_->isVisible() || deleteSelection_->isPicking());
}
