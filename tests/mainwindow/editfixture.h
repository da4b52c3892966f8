#pragma once

#include "grid/list.h"
#include "mainwindow/frmitems.h"
#include "platform/clipboard.h"
#include "platform/scriptedprompts.h"
#include "settings/settingsstore.h"

#include <QAction>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable failure output for texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// A headless main window on the default table (column "A", thirty records), with the
// prompts answered from a script.
class EditCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        clipboard::clear();
        window = std::make_unique<frmItems>(prompts, settings);
        window->activate();
        grid = window->List1;
    }

    // Back to the default table, clean, with nothing asked yet.
    void freshTable()
    {
        window->lblChangeStatus = "0";
        window->NEWLIST();
        prompts.reset();
    }

    // The current cell, as a click on it leaves it.
    void focusCell(int record, int column)
    {
        grid->SelectItem(record, 1);
        grid->QuorlActivateColumn(column);
        grid->Columnumber();
    }

    // Typing into a cell and leaving it, with the bookkeeping the grid's cell editor does:
    // the text before is noted on focus, the position at the first change, and the change
    // is recorded when the focus leaves.
    void typeIntoCell(int record, int column, const QString& text)
    {
        focusCell(record, column);
        window->setTxtCellBeforeChange(grid->GetItem(record, column));
        grid->ChangeItem(record, column, text);
        window->setTxtCellChange(QString::number(record));
        window->PAMTITEXTCHANEUNDO();
        window->setTxtCellChange(QString());
    }

    // Columns headed by `headers` (the first renames "A"); cell (r, c) holds "r,c" in the first `rows` records.
    void fill(const QStringList& headers, int rows = 30)
    {
        grid->SetColumnHeader(1, headers[0]);
        for (int i = 1; i < headers.size(); ++i)
            grid->AddColumn(0, 100, headers[i]);
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= grid->ColumnCount(); ++c)
                grid->ChangeItem(r, c, QString("%1,%2").arg(r).arg(c));
        }
    }

    QStringList headers() const
    {
        QStringList out;
        for (int c = 1; c <= grid->ColumnCount(); ++c)
            out << grid->GetColumnHeader(c);
        return out;
    }

    void trigger(const char* entry) { window->action(entry)->trigger(); }
    bool undoEnabled() const { return window->cmdUndo->isEnabled(); }
    bool redoEnabled() const { return window->cmdRedo->isEnabled(); }

    // The one message shown since the last reset, checked in full.
    void expectOnlyMessage(const QString& text, const QString& title, Prompts::Icon icon,
                           Prompts::Buttons buttons = Prompts::Buttons::Ok)
    {
        ASSERT_EQ(prompts.asked.size(), 1U);
        const auto& m = prompts.asked[0].message;
        EXPECT_EQ(prompts.asked[0].kind, ScriptedPrompts::Asked::Kind::Message);
        EXPECT_EQ(m.text, text);
        EXPECT_EQ(m.title, title);
        EXPECT_EQ(m.icon, icon);
        EXPECT_EQ(m.buttons, buttons);
    }

    ScriptedPrompts prompts;
    SettingsStore settings;
    std::unique_ptr<frmItems> window;
    List* grid = nullptr;
};
