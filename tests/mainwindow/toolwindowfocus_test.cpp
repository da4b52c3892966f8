// A warning raised by a tool window of the main window, shown as a real message box: once
// it is answered, the tool window is active again with the focus on its control, so that
// the next key typed does not land in a cell of the main table.
#include "grid/list.h"
#include "mainwindow/custombuttoncommands.h"
#include "mainwindow/frmbalance.h"
#include "mainwindow/frmcustomize.h"
#include "mainwindow/frmitems.h"
#include "platform/programfolder.h"
#include "platform/qtprompts.h"
#include "settings/settingsfile.h"
#include "settings/settingsstore.h"
#include "support/modaldialogs.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace {

class ToolWindowFocusTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        std::error_code ec;
        std::filesystem::remove_all(customButtonFolder(), ec);
        std::filesystem::remove(settingsFilePath(), ec);
        settings.set("DatabasePassword", "Disabled");
        window = std::make_unique<frmItems>(prompts, settings);
        prompts.setParent(window.get());
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // A cell editor of the table had the focus before the tool window was opened.
        window->List1->SelectItem(1, 1, 1);
    }

    void TearDown() override
    {
        window.reset();
        std::error_code ec;
        std::filesystem::remove(settingsFilePath(), ec);
    }

    QtPrompts prompts;
    SettingsStore settings;
    std::unique_ptr<frmItems> window;
};

struct ToolCase {
    const char* name;
    // Opens the tool window and makes it ask; returns the window and the control that should have the focus.
    std::function<std::pair<QWidget*, QWidget*>(frmItems&)> warn;
    QString text;
};

void activate(QWidget* w)
{
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

const ToolCase kCases[] = {
    {"button designer",
     [](frmItems& w) -> std::pair<QWidget*, QWidget*> {
         w.action("editbutton1")->trigger();
         frmCustomize* design = w.customButtons().designWindow();
         activate(design);
         design->TextFromRow->setText("abc");
         QTest::mouseClick(design->cmdAddFunction, Qt::LeftButton);
         return {design, design->TextFromRow}; // the field that was wrong
     },
     "From Row should be number only!"},
    {"general password",
     [](frmItems& w) -> std::pair<QWidget*, QWidget*> {
         w.action("generalpassword")->trigger();
         frmBalance& dialog = w.generalPasswordDialog();
         activate(&dialog);
         dialog.OldPassword->setText("wrong");
         QTest::mouseClick(dialog.cmdSavePassword, Qt::LeftButton);
         return {&dialog, dialog.OldPassword};
     },
     "Your Old Password is not correct"},
};

} // namespace

TEST_F(ToolWindowFocusTest, AfterAWarningTheToolWindowThatRaisedItHasTheFocus)
{
    for (const ToolCase& c : kCases) {
        SCOPED_TRACE(c.name);
        QString shown;
        QWidget* over = nullptr;
        whenModalShown<QMessageBox>([&](QMessageBox& box) {
            shown = box.text();
            over = box.parentWidget();
            box.button(QMessageBox::Ok)->click();
        });
        const auto [tool, control] = c.warn(*window);
        QApplication::processEvents();
        EXPECT_EQ(shown, c.text);
        EXPECT_EQ(over, tool);
        EXPECT_EQ(QApplication::activeWindow(), tool);
        EXPECT_EQ(QApplication::focusWidget(), control);
        tool->close();
        activate(window.get());
    }
}
