/*
 * Tests that menu actions are looked up by exact name, and that the window title and
 * lblChangeStatus mirror the document's read-only flag, file and changed state. SetUp shows the
 * window, turns password checking off if it is on, and writes a one-cell database holding "stored"
 * to t.QEL. open() scripts the file dialog's answer, with its read-only flag, and clicks Open.
 */
#include "dbfile/dbreader.h"
#include "grid/list.h"
#include "mainwindow/frmitems.h"
#include "qtconvert/qttext.h"
#include "support/itemswindowtest.h"

#include <QAction>
#include <QToolButton>

#include <stdexcept>

namespace {

class WindowStateTest : public ItemsWindowTest {
  protected:
    void SetUp() override
    {
        window = std::make_unique<frmItems>(prompts, settings);
        window->activate();
        if (window->menu().password->isChecked())
            window->menu().password->trigger();
        file = dir.filePath("t.QEL");
        ASSERT_TRUE(writeOneCellDatabase(toPath(file), "stored"));
    }

    void open(bool readOnly)
    {
        // Resetting before and after keeps scripted answers from leaking between steps.
        prompts.reset();
        prompts.files = {Prompts::FileResult{{file}, readOnly, 0}};
        window->cmdOpen->click();
        prompts.reset();
    }

    TableDocument& document() { return window->document(); }

    QString file;
};

} // namespace

TEST_F(WindowStateTest, AMenuNameTheMenuDoesNotHaveIsRefusedLoudly)
{
    EXPECT_EQ(window->action("saveas"), window->menu().saveAs);
    EXPECT_EQ(window->action("file10"), window->menu().recentFiles[9]);
    EXPECT_EQ(window->action("deletecustombuttons"), window->menu().deleteButtonsMenu);
    // Lookup is case-sensitive, and an unknown or empty name throws std::out_of_range.
    EXPECT_THROW(window->action("saveAs"), std::out_of_range);
    EXPECT_THROW(window->action(""), std::out_of_range);
}

// The state lives in the document; the title and lblChangeStatus only show it.
TEST_F(WindowStateTest, TheTitleAndTheChangeLabelShowTheDocument)
{
    open(true);
    ASSERT_EQ(window->windowTitle(), "Qel READ-ONLY [t.QEL ]");
    EXPECT_TRUE(document().isReadOnly());
    EXPECT_EQ(toQt(document().file()), file);
    // Writing "1" into the label does not mark the document changed; reading the state writes the
    // label back to "0".
    window->lblChangeStatus = "1";
    EXPECT_FALSE(document().isChanged());
    EXPECT_EQ(window->lblChangeStatus, "0");

    open(false);
    ASSERT_EQ(window->windowTitle(), "Database [ t.QEL ]");
    EXPECT_FALSE(document().isReadOnly());
    window->List1->ChangeItem(1, 1, "edited");
    EXPECT_TRUE(document().isChanged());
    EXPECT_EQ(window->lblChangeStatus, "1");
    window->lblChangeStatus = "0";
    EXPECT_FALSE(document().isChanged());

    // A title written by hand changes nothing the program decides by.
    window->setWindowTitle("Qel READ-ONLY [t.QEL ]");
    EXPECT_FALSE(window->isReadOnly());
    window->setWindowTitle("Database [ Unsaved ]");
    window->List1->ChangeItem(1, 1, "saved where it came from");
    window->cmdSave->click();
    // Save must write the document's own file without asking for a file name, whatever the title
    // says.
    for (const auto& asked : prompts.asked)
        EXPECT_NE(asked.kind, ScriptedPrompts::Asked::Kind::SaveFile) << "Save writes the document's file";
    EXPECT_FALSE(document().isChanged());
    CellStore onDisk;
    ASSERT_TRUE(dbfile::readDatabase(toPath(file), onDisk, {}).opened());
    EXPECT_EQ(onDisk.cell(1, 1).Text, "saved where it came from");

    window->cmdNew->click();
    // New resets the title, drops the file and clears the changed flag.
    EXPECT_EQ(window->windowTitle(), "Database [ Unsaved ]");
    EXPECT_FALSE(document().hasFile());
    EXPECT_FALSE(document().isChanged());
}
