/*
 * A dialog for deleting a block of records and/or columns from the grid. Each of the four bound
 * fields is a label, and a mouse press on one goes through the event filter to pick(). pick()
 * saves the old value, marks the field with the "Select" tip and hides the dialog. SELECTIONS then
 * fills the marked field from the grid, or cancelPick restores it, and both bring the dialog back
 * through comeBack. ok() asks for confirmation, puts each pair of bounds in order and checks them,
 * then removes rows and columns in one store batch and clears undo/redo.
 */
#include "mainwindow/frmdeleteselection.h"

#include "grid/list.h"
#include "mainwindow/commandhost.h"
#include "platform/prompts.h"
#include "platform/qtprompts.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>
#include <utility>

namespace {

// The tip doubles as state: waitingField returns the first field whose tip equals kSelect, so
// resetting the tip is what ends a pick.
const QString kClickToSelect = QStringLiteral("Click to Select");
const QString kSelect = QStringLiteral("Select");

// toInt gives 0 for text that is not a number, and 0 means an unpicked bound.
int valueOf(const QLabel* field)
{
    return field->text().toInt();
}

void setValue(QLabel* field, int value)
{
    field->setText(QString::number(value));
}

} // namespace

frmDeleteSelection::frmDeleteSelection(CommandHost& window, Prompts& prompts, QWidget& restingFocus)
    // A dialog of the main window: the window manager keeps it above the main window. A title
    // and a close box, nothing to minimise or maximise.
    : QDialog(&window.window(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      w_(window), prompts_(prompts), restingFocus_(restingFocus)
{
    setObjectName("frmDeleteSelection");
    setWindowTitle("Delete Selection");
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    // As wide as the title needs; the bound fields and the buttons take what is more than the least.
    const int width = std::max(204, QtPrompts::titleWidth(*this));
    lblFromColumn = addBound("lblFromColumn", "From Column:", 8, width);
    lblToColumn = addBound("lblToColumn", "To Column:", 36, width);
    lblFromRow = addBound("lblFromRow", "From Record:", 64, width);
    lblToRow = addBound("lblToRow", "To Record:", 92, width);
    // With width 204 each button is (204-24)/2 = 90 wide: Refresh spans 8..98 and OK starts at
    // 204-8-90 = 106, leaving 8-pixel margins and an 8-pixel gap.
    const int buttonWidth = (width - 24) / 2;
    cmdRefresh = new QPushButton("Refresh", this);
    cmdRefresh->setObjectName("cmdRefresh");
    cmdRefresh->setGeometry(8, 128, buttonWidth, 26);
    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setGeometry(width - 8 - buttonWidth, 128, buttonWidth, 26);
    setFixedSize(width, 162);
    connect(cmdRefresh, &QPushButton::clicked, this, &frmDeleteSelection::refresh);
    connect(cmdOK, &QPushButton::clicked, this, &frmDeleteSelection::ok);
    // Escape belongs to the main window because the dialog is hidden while the user picks; it
    // stays disabled outside a pick.
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), &w_.window());
    escape_->setContext(Qt::WindowShortcut);
    escape_->setEnabled(false);
    connect(escape_, &QShortcut::activated, this, &frmDeleteSelection::cancelPick);
}

frmDeleteSelection::~frmDeleteSelection()
{
    // The shortcut's parent is the main window, so the dialog deletes it itself; the QPointer is
    // null if the main window already destroyed it, and deleting null does nothing.
    delete escape_;
}

QLabel* frmDeleteSelection::addBound(const QString& name, const QString& caption, int top, int width)
{
    auto* label = new QLabel(caption, this);
    label->setGeometry(8, top, 100, 22);
    auto* field = new QLabel("0", this);
    field->setObjectName(name);
    field->setGeometry(112, top, width - 120, 22);
    field->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    field->setToolTip(kClickToSelect);
    field->setCursor(Qt::PointingHandCursor);
    field->installEventFilter(this);
    return field;
}

bool frmDeleteSelection::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        for (QLabel* field : {lblFromColumn, lblToColumn, lblFromRow, lblToRow}) {
            if (watched == field) {
                pick(field);
                // Consuming the press keeps the label from handling it.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The dialog steps aside so that the user can click a cell of the grid. It hides rather
// than minimises: window managers minimise a dialog together with the window it belongs to.
void frmDeleteSelection::pick(QLabel* field)
{
    // Kept so that Escape can put the bound back as it was.
    valueBeforePick_ = valueOf(field);
    field->setToolTip(kSelect);
    setValue(field, 0);
    picking_ = true;
    escape_->setEnabled(true);
    // The main window is raised before the dialog hides, and the focus moves off the grid before
    // the main window is activated.
    w_.window().raise();
    hide();
    restingFocus_.setFocus();
    w_.window().activateWindow();
}

QLabel* frmDeleteSelection::waitingField() const
{
    for (QLabel* field : {lblFromColumn, lblToColumn, lblFromRow, lblToRow}) {
        if (field->toolTip() == kSelect)
            return field;
    }
    return nullptr;
}

void frmDeleteSelection::SELECTIONS()
{
    QLabel* waiting = waitingField();
    if (waiting == nullptr)
        return;
    int value = 0;
    if (waiting == lblFromColumn || waiting == lblToColumn) {
        w_.grid().Columnumber();
        value = w_.activeColumnNumber();
    } else {
        value = w_.grid().iSelected;
    }
    // A reading of 0 is stored as 1, so a completed pick is never mistaken for an unpicked bound.
    setValue(waiting, value == 0 ? 1 : value);
    waiting->setToolTip(kClickToSelect);
    comeBack();
}

void frmDeleteSelection::cancelPick()
{
    if (QLabel* waiting = waitingField()) {
        setValue(waiting, valueBeforePick_);
        waiting->setToolTip(kClickToSelect);
    }
    comeBack();
}

void frmDeleteSelection::comeBack()
{
    picking_ = false;
    escape_->setEnabled(false);
    // showNormal undoes the hide() from pick.
    showNormal();
    raise();
    activateWindow();
}

void frmDeleteSelection::refresh()
{
    // All zeros makes both ranges unpicked, so OK then deletes nothing.
    setAll(0);
}

void frmDeleteSelection::setAll(int value)
{
    for (QLabel* field : {lblFromColumn, lblToColumn, lblFromRow, lblToRow})
        setValue(field, value);
}

// The bounds in ascending order; the fields show them so.
frmDeleteSelection::Range frmDeleteSelection::range(QLabel* from, QLabel* to)
{
    // For example, from 7 and to 3 become 3 and 7, and both fields are rewritten.
    Range r{valueOf(from), valueOf(to)};
    if (r.to < r.from) {
        std::swap(r.from, r.to);
        setValue(from, r.from);
        setValue(to, r.to);
    }
    return r;
}

bool frmDeleteSelection::refuseRows(const Range& rows)
{
    Prompts& prompts = prompts_;
    if (rows.from == 0) {
        // Only one bound picked: there is no first record to delete from.
        prompts.say("Please select starting and ending row", Prompts::Icon::Critical);
        return true;
    }
    // For example, with ListCount() 5, rows 1..5 (5 records) are refused because 5 > 4, while rows
    // 2..5 (4 records) pass.
    if (rows.to - rows.from + 1 > w_.grid().ListCount() - 1) {
        prompts.say("You can't delete this row(s)...one row is the minimum required by QeL file format",
                    Prompts::Icon::Critical, Prompts::programFileName() + " Can't delete last column!");
        // After a refusal every bound is cleared, so the user starts over.
        setAll(0);
        return true;
    }
    return false;
}

bool frmDeleteSelection::refuseColumns(const Range& columns)
{
    // Because the range is in ascending order and already picked, a nonzero from means both bounds
    // are set.
    if (columns.from != 0)
        return false;
    prompts_.say(" Please select starting and ending column", Prompts::Icon::Critical);
    return true;
}

void frmDeleteSelection::deleteColumns(const Range& columns)
{
    List& grid = w_.grid();
    // For example, with ColumnCount() 4, columns 1..4 are refused because 3 > 2, while columns
    // 2..4 pass and three columns go.
    if (columns.to - columns.from > grid.ColumnCount() - 2) {
        prompts_.say("You can't delete this column(s)...one column is the minimum required by QeL file format",
                     Prompts::Icon::Critical, Prompts::programFileName() + " Can't delete last column!");
        return;
    }
    // The first column is made active, then the count of columns is removed starting at it.
    grid.QuorlActivateColumn(columns.from);
    grid.QuorlRemoveColumns(columns.to - columns.from + 1, columns.from);
}

void frmDeleteSelection::ok()
{
    const auto answer = prompts_.message({"Permanently delete selection and all of it's contents ( undo disabled )?",
                                          {},
                                          Prompts::Buttons::YesNo,
                                          Prompts::Icon::None,
                                          1});
    // Any answer but Yes leaves the bounds and the grid untouched.
    if (answer != Prompts::Answer::Yes)
        return;
    const Range rows = range(lblFromRow, lblToRow);
    const Range columns = range(lblFromColumn, lblToColumn);
    // Both ranges are checked before anything is deleted, so that a refused range never
    // leaves half a deletion behind with the bounds still set for a second one.
    if (rows.picked() && refuseRows(rows))
        return;
    if (columns.picked() && refuseColumns(columns))
        return;
    List& grid = w_.grid();
    // The records and the columns go in one transaction: one command.
    const CellStore::Batch batch(grid.store());
    if (rows.picked()) {
        // The first record becomes the selection before the count of records is removed.
        grid.iSelected = rows.from;
        grid.QuorlRemoveItems(rows.to - rows.from + 1);
    }
    if (columns.picked())
        deleteColumns(columns);
    grid.QuorlRefreshlist();
    // The undo and redo history is cleared, as the confirmation prompt warns.
    w_.ClearUndoRedo();
    close();
}
