#include "mainwindow/formatcommands.h"

#include "dialogs/frmselectcolor.h"
#include "grid/list.h"
#include "mainwindow/commandhost.h"
#include "mainwindow/undocommands.h"
#include "platform/clipboard.h"
#include "qtconvert/qtcolour.h"
#include "qtconvert/qttext.h"
#include "table/textrules.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr Colour kTextBarColour = 0x00E0E0E0;
constexpr Colour kTextBarFocusColour = 0x00F1E1D5;
constexpr int kTextBarLength = 80; // what a person may type into the text bar

QFont captionFont(const char* family, bool bold, bool italic, bool underline)
{
    QFont f(QString::fromLatin1(family));
    f.setPointSizeF(9.75);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

// A reference to a system colour (top bit set) is drawn as that colour of the palette.
QColor shownColour(Colour c)
{
    if ((c & 0x80000000U) == 0)
        return toQColor(c);
    const QPalette pal = QApplication::palette();
    return (c & 0xFFU) == 0x12 ? pal.color(QPalette::ButtonText) : pal.color(QPalette::WindowText);
}

void paint(QWidget* w, const QColor& colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::Base, colour);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

} // namespace

FormatCommands::FormatCommands(CommandHost& window, FormatControls controls, UndoCommands& undo)
    : w_(window), c_(controls), undo_(undo)
{
    // Italic and underline read as set until a cell has had the focus.
    c_.bold->setFont(captionFont("Book Antiqua", false, false, false));
    c_.italic->setFont(captionFont("Times New Roman", true, true, false));
    c_.underlined->setFont(captionFont("Times New Roman", true, false, true));
    setPicture1Colour(0);
    // A click on the colour indicator presses the button it lies on.
    c_.colour->setAttribute(Qt::WA_TransparentForMouseEvents);
    c_.textBar->installEventFilter(this);
    connect(c_.textBar, &QLineEdit::textEdited, this, &FormatCommands::textBarEdited);
    connect(c_.textBar, &QLineEdit::returnPressed, this, &FormatCommands::textBarEnter);
}

FormatCommands::~FormatCommands()
{
    delete colourDialog_;
}

frmSelectColor* FormatCommands::colourDialog() const
{
    return colourDialog_;
}

int FormatCommands::row() const
{
    return w_.grid().iSelected;
}

int FormatCommands::column() const
{
    return w_.activeColumnNumber();
}

bool FormatCommands::boldShown() const
{
    return c_.bold->font().bold();
}
bool FormatCommands::italicShown() const
{
    return c_.italic->font().italic();
}
bool FormatCommands::underlineShown() const
{
    return c_.underlined->font().underline();
}

void FormatCommands::setBoldShown(bool on)
{
    QFont f = c_.bold->font();
    f.setBold(on);
    c_.bold->setFont(f);
}

void FormatCommands::setItalicShown(bool on)
{
    QFont f = c_.italic->font();
    f.setItalic(on);
    c_.italic->setFont(f);
}

void FormatCommands::setUnderlineShown(bool on)
{
    QFont f = c_.underlined->font();
    f.setUnderline(on);
    c_.underlined->setFont(f);
}

void FormatCommands::setPicture1Colour(Colour colour)
{
    picture1Colour_ = colour;
    paint(c_.colour, shownColour(colour));
}

void FormatCommands::bold()
{
    const bool on = !boldShown();
    w_.grid().SetBold(row(), column(), on);
    setBoldShown(on);
    w_.showCurrentRecordAgain();
}

void FormatCommands::italic()
{
    const bool on = !italicShown();
    w_.grid().SetItallic(row(), column(), on);
    setItalicShown(on);
    w_.showCurrentRecordAgain();
}

void FormatCommands::underline()
{
    const bool on = !underlineShown();
    w_.grid().SetUnderlined(row(), column(), on);
    setUnderlineShown(on);
    w_.showCurrentRecordAgain();
}

void FormatCommands::fontColor()
{
    if (colourDialog_ == nullptr) {
        colourDialog_ = new frmSelectColor(&w_.window());
        connect(colourDialog_, &frmSelectColor::colourChosen, this, &FormatCommands::colourChosen);
    }
    if (colourDialog_->isVisible())
        colourDialog_->hide();
    colourDialog_->show();
    colourDialog_->WhatFormIsActive = QStringLiteral("Items");
}

void FormatCommands::colourChosen(Colour colour, const QString& caller)
{
    // The picker may have been open before the table now shown was opened read-only.
    if (caller != QLatin1String("Items") || w_.document().isReadOnly())
        return;
    setPicture1Colour(colour);
    w_.grid().SetColor(row(), column(), colour);
    w_.showCurrentRecordAgain();
}

void FormatCommands::copyFormatedText()
{
    w_.grid().Columnumber();
    const QString text = w_.grid().GetItem(row(), column());
    if (!text.isEmpty())
        clipboard::setText(text);
    w_.formattedClipboard() = Cell{toStd(text), picture1Colour_, boldShown(), italicShown(), underlineShown()};
}

void FormatCommands::pasteFormatedText()
{
    w_.grid().Columnumber();
    const int r = row();
    const int c = column();
    List& grid = w_.grid();
    undo::Slot& slot = undo_.record(undo::Kind::PasteText);
    slot.undoTarget = {r, c};
    // The cell's own colour, so that Undo gives back exactly what the cell had.
    slot.undoSetting.cell = grid.store().cell(r, c);

    const Cell memory = w_.formattedClipboard();
    const CellStore::Batch batch(grid.store()); // the flags, colour and text: one transaction
    grid.SetBold(r, c, memory.Bold);
    setBoldShown(memory.Bold);
    grid.SetItallic(r, c, memory.Itallic);
    setItalicShown(memory.Itallic);
    grid.SetUnderlined(r, c, memory.Underlined);
    setUnderlineShown(memory.Underlined);
    setPicture1Colour(memory.Color);
    grid.SetColor(r, c, memory.Color);
    const QString pasted = toQt(textrules::cellTextFrom(toStd(clipboard::text())));
    if (!pasted.isEmpty())
        grid.ChangeItem(r, c, pasted);

    slot.redoTarget = slot.undoTarget;
    slot.redoSetting.cell =
        Cell{toStd(grid.GetItem(r, c)), picture1Colour_, memory.Bold, memory.Itallic, memory.Underlined};
    grid.QuorlRefreshlist();
}

void FormatCommands::showCurrentCell(const Cell& cell)
{
    showCurrentText(toQt(cell.Text));
    setBoldShown(cell.Bold);
    setItalicShown(cell.Itallic);
    setUnderlineShown(cell.Underlined);
    setPicture1Colour(cell.Color);
}

void FormatCommands::showCurrentText(const QString& text)
{
    // Filling the text bar is not an edit: only typing in it writes the cell. A longer text
    // than can be typed (from a file) is shown whole, so that editing it does not cut it.
    c_.textBar->setMaxLength(std::max<int>(kTextBarLength, static_cast<int>(text.size())));
    c_.textBar->setText(text);
}

void FormatCommands::textBarEdited(const QString& text)
{
    w_.grid().Columnumber();
    w_.grid().ChangeItem(row(), column(), toQt(textrules::cellTextFrom(toStd(text))));
}

void FormatCommands::textBarEnter()
{
    c_.textBar->clear();
    textBarEdited(QString());
}

bool FormatCommands::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == c_.textBar) {
        if (event->type() == QEvent::FocusIn) {
            paint(c_.textBar, toQColor(kTextBarFocusColour));
            // After the click that gave the focus has placed the caret.
            QTimer::singleShot(0, c_.textBar, &QLineEdit::selectAll);
        } else if (event->type() == QEvent::FocusOut) {
            paint(c_.textBar, toQColor(kTextBarColour));
        }
    }
    return QObject::eventFilter(watched, event);
}
