#include "dialogs/colourshade.h"
#include "dialogs/frmselectcolor.h"
#include "mainwindow/editfixture.h"
#include "mainwindow/formatcommands.h"

#include "qtconvert/qtcolour.h"

#include <QFocusEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

class FormatTest : public EditCommandsTest {
  protected:
    FormatCommands& format() const { return window->formatCommands(); }
    QFont font(const QToolButton* b) const { return b->font(); }

    // The cell (2, 1) with the given state, shown in the indicators as its editor's focus shows it.
    void currentCell(const Cell& c)
    {
        grid->ChangeItem(2, 1, QString::fromStdString(c.Text));
        grid->SetBold(2, 1, c.Bold);
        grid->SetItallic(2, 1, c.Itallic);
        grid->SetUnderlined(2, 1, c.Underlined);
        grid->SetColor(2, 1, c.Color);
        focusCell(2, 1);
        window->showCurrentCell(c);
    }

    Cell cellAt(int record, int column) const { return grid->store().cell(record, column); }
};

} // namespace

TEST_F(FormatTest, IndicatorsStartWithItalicAndUnderlineShownAsSet)
{
    EXPECT_EQ(font(window->cmdBold).family(), "Book Antiqua");
    EXPECT_FALSE(font(window->cmdBold).bold());
    EXPECT_EQ(font(window->cmdItalic).family(), "Times New Roman");
    EXPECT_TRUE(font(window->cmdItalic).bold());
    EXPECT_TRUE(font(window->cmdItalic).italic());
    EXPECT_TRUE(font(window->cmdUnderlined).underline());
    EXPECT_DOUBLE_EQ(font(window->cmdUnderlined).pointSizeF(), 9.75);
    EXPECT_EQ(format().picture1Colour(), 0U);
    EXPECT_EQ(window->txtUndoMemory, (Cell{"", 0x80000008U, false, false, false}));
}

TEST_F(FormatTest, StyleButtonsToggleTheCurrentCellFromTheIndicatorState)
{
    currentCell({"text", 0, false, false, false});
    window->lblChangeStatus = "0";
    window->cmdBold->click();
    EXPECT_TRUE(cellAt(2, 1).Bold);
    EXPECT_TRUE(format().boldShown());
    window->cmdBold->click();
    EXPECT_FALSE(cellAt(2, 1).Bold);
    EXPECT_FALSE(format().boldShown());

    // The indicator, not the cell, decides: shown as set, the first press clears.
    window->showCurrentCell({"text", 0, false, true, true});
    window->cmdItalic->click();
    window->cmdUnderlined->click();
    EXPECT_FALSE(cellAt(2, 1).Itallic);
    EXPECT_FALSE(cellAt(2, 1).Underlined);
    window->cmdItalic->click();
    window->cmdUnderlined->click();
    EXPECT_TRUE(cellAt(2, 1).Itallic);
    EXPECT_TRUE(cellAt(2, 1).Underlined);
    EXPECT_TRUE(format().italicShown());
    EXPECT_TRUE(format().underlineShown());
    EXPECT_EQ(window->lblChangeStatus, "1"); // formatting is saved: closing must ask
    EXPECT_FALSE(undoEnabled());
}

TEST_F(FormatTest, CopyCarriesTheTextOnTheClipboardAndTheFormattingInMemory)
{
    currentCell({"copied", 0x00336699, true, false, true});
    trigger("Copy");
    EXPECT_EQ(clipboard::text(), "copied");
    EXPECT_EQ(window->txtUndoMemory, (Cell{"copied", 0x00336699, true, false, true}));

    // An empty cell leaves the clipboard alone, so Paste writes the older text with its formatting.
    grid->ChangeItem(7, 1, "");
    focusCell(7, 1);
    window->showCurrentCell({"", 0x000000FF, false, true, false});
    trigger("Copy");
    EXPECT_EQ(clipboard::text(), "copied");
    focusCell(9, 1);
    trigger("paste");
    EXPECT_EQ(cellAt(9, 1), (Cell{"copied", 0x000000FF, false, true, false}));
}

TEST_F(FormatTest, PasteTakesTheClipboardTextWithoutLineBreaksAndTheRememberedFormatting)
{
    struct Case {
        QString clipboard;
        std::string text;
    };
    for (const Case& c :
         {Case{"", "kept"}, Case{"from elsewhere", "from elsewhere"}, Case{"a\r\nb\n", "a b"}, Case{"\r\n", "kept"}}) {
        SCOPED_TRACE(c.clipboard.toStdString());
        currentCell({"kept", 0x00112233, true, false, false});
        window->lblChangeStatus = "0";
        window->txtUndoMemory = Cell{"ignored", 0x00445566, false, true, false};
        if (c.clipboard.isEmpty())
            clipboard::clear();
        else
            clipboard::setText(c.clipboard);
        trigger("paste");
        EXPECT_EQ(cellAt(2, 1), (Cell{c.text, 0x00445566, false, true, false}));
        // Only the italic indicator shows set.
        EXPECT_FALSE(format().boldShown());
        EXPECT_TRUE(format().italicShown());
        EXPECT_FALSE(format().underlineShown());
        EXPECT_EQ(format().picture1Colour(), 0x00445566U);
        EXPECT_EQ(window->lblChangeStatus, "1");
        EXPECT_TRUE(undoEnabled());
    }
}

TEST_F(FormatTest, TextBarEditsTheCurrentCellAndEnterEmptiesIt)
{
    currentCell({"start", 0, false, false, false});
    window->lblChangeStatus = "0";
    window->TextText->setFocus();
    window->TextText->selectAll();
    QTest::keyClicks(window->TextText, "typed");
    EXPECT_EQ(grid->GetItem(2, 1), "typed");
    EXPECT_EQ(window->lblChangeStatus, "1");
    EXPECT_FALSE(undoEnabled());
    QTest::keyClick(window->TextText, Qt::Key_Return);
    EXPECT_EQ(window->TextText->text(), "");
    EXPECT_EQ(grid->GetItem(2, 1), "");
}

TEST_F(FormatTest, ShowingALongCellInTheTextBarDoesNotCutTheCell)
{
    const std::string longText(120, 'x');
    currentCell({longText, 0, false, false, false});
    EXPECT_EQ(window->TextText->text().toStdString(), longText); // shown whole, as the cell editor does
    EXPECT_EQ(cellAt(2, 1).Text, longText);
}

TEST_F(FormatTest, TextBarIsTintedWhileItHasTheFocus)
{
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(window->TextText, &in);
    EXPECT_EQ(fromQColor(window->TextText->palette().color(QPalette::Base)), 0x00F1E1D5U);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(window->TextText, &out);
    EXPECT_EQ(fromQColor(window->TextText->palette().color(QPalette::Base)), 0x00E0E0E0U);
}

TEST_F(FormatTest, ColourDialogColoursTheCurrentCellOnOk)
{
    currentCell({"paint me", 0x00000000, false, false, false});
    window->lblChangeStatus = "0";
    window->cmdFontColor->click();
    frmSelectColor* dialog = format().colourDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Select Color");
    EXPECT_EQ(dialog->WhatFormIsActive, "Items");

    // OK with nothing picked changes nothing.
    dialog->Command3->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(cellAt(2, 1).Color, 0U);

    window->cmdFontColor->click();
    QTest::mouseClick(dialog->selected, Qt::LeftButton);
    EXPECT_EQ(dialog->decimalText(), "1250067");
    EXPECT_EQ(dialog->hexText(), "131313");
    EXPECT_FALSE(dialog->isPictureEnabled());
    EXPECT_EQ(window->lblChangeStatus, "0"); // OK without a colour changed nothing
    dialog->Command3->click();
    EXPECT_EQ(cellAt(2, 1).Color, 0x00131313U);
    EXPECT_EQ(format().picture1Colour(), 0x00131313U);
    EXPECT_EQ(window->lblChangeStatus, "1");
    EXPECT_FALSE(undoEnabled());
}

TEST_F(FormatTest, ShadePictureFollowsTheMouseUntilPressedAndNewFreesIt)
{
    currentCell({"x", 0, false, false, false});
    window->cmdFontColor->click();
    frmSelectColor* dialog = format().colourDialog();
    QTest::mouseMove(dialog->colshade, QPoint(20, 30));
    EXPECT_EQ(dialog->currentColour(), colourshade::at(20, 30));
    QTest::mousePress(dialog->colshade, Qt::LeftButton, {}, QPoint(100, 60));
    const Colour picked = colourshade::at(100, 60);
    EXPECT_EQ(dialog->currentColour(), picked);
    EXPECT_EQ(dialog->decimalText(), QString::number(picked));
    EXPECT_EQ(dialog->hexText(), QString::number(picked, 16).toUpper());
    QTest::mouseMove(dialog->colshade, QPoint(5, 5));
    EXPECT_EQ(dialog->currentColour(), picked);

    dialog->Command1->click();
    EXPECT_TRUE(dialog->isPictureEnabled());
    QTest::mouseMove(dialog->colshade, QPoint(70, 0));
    EXPECT_EQ(dialog->currentColour(), 0x000000FFU);

    // Cancel applies nothing and the next showing starts afresh.
    dialog->Command2->click();
    EXPECT_EQ(cellAt(2, 1).Color, 0U);
    window->cmdFontColor->click();
    EXPECT_TRUE(dialog->isPictureEnabled());
    EXPECT_EQ(dialog->decimalText(), "");
}

TEST_F(FormatTest, ColourForTheButtonDesignerIsLeftToIt)
{
    currentCell({"x", 0, false, false, false});
    window->cmdFontColor->click();
    frmSelectColor* dialog = format().colourDialog();
    dialog->WhatFormIsActive = "Customize";
    Colour sent = 0;
    QString caller;
    QObject::connect(dialog, &frmSelectColor::colourChosen, [&](Colour c, const QString& who) {
        sent = c;
        caller = who;
    });
    QTest::mouseClick(dialog->selected, Qt::LeftButton);
    dialog->Command3->click();
    EXPECT_EQ(sent, frmSelectColor::PreviewColour);
    EXPECT_EQ(caller, "Customize");
    EXPECT_EQ(cellAt(2, 1).Color, 0U);
}
