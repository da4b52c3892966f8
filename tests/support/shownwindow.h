#pragma once

#include "grid/list.h"
#include "mainwindow/frmitems.h"
#include "platform/scriptedprompts.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// The main window shown and active, as a person sees it: wide enough for the text bar,
// the database password off, prompts answered from a script, clicks and keys real.
class ShownWindowTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        settings.set("DatabasePassword", "Disabled");
        settings.set("frmItemsWidth", "9000");
        settings.set("frmItemsHeight", "7000");
        window = std::make_unique<frmItems>(prompts, settings);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        grid = window->List1;
    }

    // The middle of a cell at the current scroll position, in the grid's coordinates.
    QPoint cellPoint(int record, int column) const
    {
        const int x = grid->dataLeft() + grid->columnLeft(column) + grid->GetWidthColumn(column) / 2;
        const int y = 20 + 16 * (record - 1) + grid->topOffset() + 8;
        return {x, y};
    }

    void clickCell(int record, int column)
    {
        QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, cellPoint(record, column));
    }

    QLineEdit* focusedBox() const { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }

    ScriptedPrompts prompts;
    SettingsStore settings;
    std::unique_ptr<frmItems> window;
    List* grid = nullptr;
};
