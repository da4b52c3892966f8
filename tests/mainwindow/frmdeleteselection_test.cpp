#include "mainwindow/editfixture.h"
#include "mainwindow/frmdeleteselection.h"
#include "mainwindow/recordcommands.h"
#include "support/shownwindow.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using Answer = Prompts::Answer;
using Icon = Prompts::Icon;

const QString kQuestion = "Permanently delete selection and all of it's contents ( undo disabled )?";

class DeleteSelectionTest : public EditCommandsTest {
  protected:
    void SetUp() override
    {
        EditCommandsTest::SetUp();
        fill({"A", "B", "C", "D"});
        trigger("deleteselection");
        dialog = window->recordCommands().deleteSelectionDialog();
        ASSERT_NE(dialog, nullptr);
    }

    QList<QLabel*> fields() const
    {
        return {dialog->lblFromColumn, dialog->lblToColumn, dialog->lblFromRow, dialog->lblToRow};
    }

    QStringList values() const
    {
        QStringList out;
        for (const QLabel* f : fields())
            out << f->text();
        return out;
    }

    // Picks a bound as the user does: a click on the field, then a click on a cell of the grid.
    void pickBound(QLabel* field, int record, int column)
    {
        QTest::mouseClick(field, Qt::LeftButton);
        focusCell(record, column);
        window->SELECTIONS();
    }

    void setBounds(int fromColumn, int toColumn, int fromRow, int toRow)
    {
        const int values[] = {fromColumn, toColumn, fromRow, toRow};
        for (int i = 0; i < 4; ++i)
            fields()[i]->setText(QString::number(values[i]));
    }

    frmDeleteSelection* dialog = nullptr;
};

} // namespace

TEST_F(DeleteSelectionTest, OpensWithFourEmptyBoundsAndMakesTheGridReportClicks)
{
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(window->isDeleteSelectionVisible());
    EXPECT_EQ(values(), (QStringList{"0", "0", "0", "0"}));
    for (const QLabel* f : fields())
        EXPECT_EQ(f->toolTip(), "Click to Select");
    dialog->close();
    EXPECT_FALSE(window->isDeleteSelectionVisible());
}

TEST_F(DeleteSelectionTest, ABoundIsPickedByClickingItAndThenACell)
{
    setBounds(0, 0, 5, 0);
    QTest::mouseClick(dialog->lblFromRow, Qt::LeftButton);
    EXPECT_EQ(dialog->lblFromRow->toolTip(), "Select");
    EXPECT_EQ(dialog->lblFromRow->text(), "0");
    // It steps aside (hidden: minimising a dialog would take its main window along) and the
    // grid keeps reporting clicks to it.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isDeleteSelectionVisible());

    focusCell(12, 3);
    window->SELECTIONS();
    EXPECT_EQ(dialog->lblFromRow->text(), "12");
    EXPECT_EQ(dialog->lblFromRow->toolTip(), "Click to Select");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isMinimized());

    // Further clicks on the grid fill nothing.
    focusCell(14, 4);
    window->SELECTIONS();
    EXPECT_EQ(values(), (QStringList{"0", "0", "12", "0"}));

    pickBound(dialog->lblToColumn, 14, 4);
    EXPECT_EQ(values(), (QStringList{"0", "4", "12", "0"}));
    // Nothing selected yet counts as the first record.
    grid->iSelected = 0;
    QTest::mouseClick(dialog->lblToRow, Qt::LeftButton);
    window->SELECTIONS();
    EXPECT_EQ(dialog->lblToRow->text(), "1");

    dialog->cmdRefresh->click();
    EXPECT_EQ(values(), (QStringList{"0", "0", "0", "0"}));
}

TEST_F(DeleteSelectionTest, OkDeletesThePickedRecordsAndColumnsInEitherOrder)
{
    struct Case {
        int fromColumn, toColumn, fromRow, toRow;
        QStringList headers;
        int records;
        QString firstKept; // cell (fromRow, 1) afterwards, when records went
    };
    const Case cases[] = {
        {0, 0, 5, 7, {"A", "B", "C", "D"}, 27, "8,1"}, {0, 0, 7, 5, {"A", "B", "C", "D"}, 27, "8,1"},
        {0, 0, 28, 30, {"A", "B", "C", "D"}, 27, {}},  {2, 3, 0, 0, {"A", "D"}, 30, {}},
        {3, 2, 10, 10, {"A", "D"}, 29, "11,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fromColumn << ".." << c.toColumn << " " << c.fromRow << ".." << c.toRow);
        SetUp();
        setBounds(c.fromColumn, c.toColumn, c.fromRow, c.toRow);
        typeIntoCell(1, 1, "1,1");
        prompts.reset();
        prompts.answers = {Answer::Yes};
        dialog->cmdOK->click();
        expectOnlyMessage(kQuestion, "QeL Desktop", Icon::None, Prompts::Buttons::YesNo);
        EXPECT_EQ(headers(), c.headers);
        EXPECT_EQ(grid->ListCount(), c.records);
        if (!c.firstKept.isEmpty()) {
            EXPECT_EQ(grid->GetItem(std::min(c.fromRow, c.toRow), 1), c.firstKept);
        }
        EXPECT_EQ(window->lblChangeStatus, "1");
        EXPECT_FALSE(window->isDeleteSelectionVisible());
        EXPECT_FALSE(undoEnabled());
    }
}

TEST_F(DeleteSelectionTest, RefusedRangesDeleteNothingAndKeepTheDialogOpen)
{
    struct Case {
        int fromColumn, toColumn, fromRow, toRow;
        QString message, title;
        QStringList valuesAfter;
    };
    const QString lastColumn = "qel-desktop Can't delete last column!";
    const Case cases[] = {
        {0,
         0,
         1,
         30,
         "You can't delete this row(s)...one row is the minimum required by QeL file format",
         lastColumn,
         {"0", "0", "0", "0"}},
        {0, 0, 0, 6, "Please select starting and ending row", "QeL Desktop", {"0", "0", "0", "6"}},
        {0, 0, 6, 0, "Please select starting and ending row", "QeL Desktop", {"0", "0", "0", "6"}},
        // The records are kept too: a second OK must not delete another block.
        {3, 0, 5, 7, " Please select starting and ending column", "QeL Desktop", {"0", "3", "5", "7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        SetUp();
        setBounds(c.fromColumn, c.toColumn, c.fromRow, c.toRow);
        typeIntoCell(1, 1, "1,1");
        window->lblChangeStatus = "0";
        prompts.reset();
        prompts.answers = {Answer::Yes};
        dialog->cmdOK->click();
        ASSERT_EQ(prompts.asked.size(), 2U);
        const auto& m = prompts.asked[1].message;
        EXPECT_EQ(m.text, c.message);
        EXPECT_EQ(m.title, c.title);
        EXPECT_EQ(m.icon, Icon::Critical);
        EXPECT_EQ(grid->ListCount(), 30);
        EXPECT_EQ(grid->ColumnCount(), 4);
        EXPECT_EQ(values(), c.valuesAfter);
        EXPECT_TRUE(window->isDeleteSelectionVisible());
        EXPECT_EQ(window->lblChangeStatus, "0");
        EXPECT_TRUE(undoEnabled());
    }
}

TEST_F(DeleteSelectionTest, AllColumnsAreRefusedButThePickedRecordsGo)
{
    setBounds(1, 4, 2, 3);
    prompts.answers = {Answer::Yes};
    dialog->cmdOK->click();
    ASSERT_EQ(prompts.asked.size(), 2U);
    EXPECT_EQ(prompts.asked[1].message.text,
              "You can't delete this column(s)...one column is the minimum required by QeL file format");
    EXPECT_EQ(prompts.asked[1].message.title, "qel-desktop Can't delete last column!");
    EXPECT_EQ(grid->ColumnCount(), 4);
    EXPECT_EQ(grid->ListCount(), 28);
    EXPECT_FALSE(window->isDeleteSelectionVisible());
}

TEST_F(DeleteSelectionTest, AnsweringNoChangesNothing)
{
    setBounds(1, 2, 1, 2);
    prompts.answers = {Answer::No};
    dialog->cmdOK->click();
    EXPECT_EQ(prompts.asked.size(), 1U);
    EXPECT_EQ(grid->ListCount(), 30);
    EXPECT_EQ(grid->ColumnCount(), 4);
    EXPECT_TRUE(window->isDeleteSelectionVisible());
}

namespace {

class DeleteSelectionShownTest : public ShownWindowTest {};

} // namespace

// The window passes a click on its grid to the Delete Selection window, which takes it only
// while it waits for a bound.
TEST_F(DeleteSelectionShownTest, AClickOnACellOfTheGridPicksTheBoundWaitedFor)
{
    window->action("deleteselection")->trigger();
    frmDeleteSelection* dialog = window->recordCommands().deleteSelectionDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->lblFromRow, Qt::LeftButton);
    QApplication::setActiveWindow(window.get());
    clickCell(3, 1);
    EXPECT_EQ(dialog->lblFromRow->text(), "3");
    EXPECT_EQ(dialog->lblToRow->text(), "0");

    clickCell(5, 1); // no bound waits: the click fills nothing
    EXPECT_EQ(dialog->lblFromRow->text(), "3");
    EXPECT_EQ(dialog->lblToRow->text(), "0");
}
