#pragma once

#include "grid/list.h"
#include "grid/listhost.h"
#include "platform/scriptedprompts.h"

#include <QStringList>

// A host that records the grid's calls and keeps the fields the grid writes.
class FakeHost : public ListHost {
  public:
    List* grid = nullptr;
    QStringList calls;
    QString ActiveColumn = "1";
    QString lblChangeStatus = "0";
    QString cellChange, cellBeforeChange, findText, cellChangeToolTip;
    bool exact = false, customizeVisible = false, deleteSelectionVisible = false, pending = false;
    Cell shownCell;
    ScriptedPrompts scripted;

    // The host's main grid; its store's change reports mark the table changed, as in the
    // main window.
    void watch(List* g)
    {
        grid = g;
        g->store().listen(onePerTransaction([this](const TableChange&) { lblChangeStatus = "1"; }));
    }

    List* mainGrid() override { return grid; }
    Prompts& prompts() override { return scripted; }
    void SELECTIONS() override { calls << "SELECTIONS"; }
    void PamtiSirinuColone() override { calls << QString("PamtiSirinuColone %1").arg(widthOfActive()); }
    void PamtiSirinuColone2() override { calls << QString("PamtiSirinuColone2 %1").arg(widthOfActive()); }
    void PAMTITEXTCHANEUNDO() override
    {
        calls << QString("PAMTITEXTCHANEUNDO %1,%2 %3>%4")
                     .arg(cellChange, cellChangeToolTip, cellBeforeChange,
                          grid->GetItem(cellChange.toInt(), cellChangeToolTip.toInt()));
    }
    QString activeColumn() const override { return ActiveColumn; }
    void setActiveColumn(const QString& text) override { ActiveColumn = text; }
    void setChangeStatus(const QString& text) override { lblChangeStatus = text; }
    QString txtCellChange() const override { return cellChange; }
    void setTxtCellChange(const QString& text) override { cellChange = text; }
    QString txtCellBeforeChange() const override { return cellBeforeChange; }
    void setTxtCellBeforeChange(const QString& text) override { cellBeforeChange = text; }
    bool cellChangePending() const override { return pending; }
    void setCellChangePending(bool value) override { pending = value; }
    QString txtCellChangeToolTip() const override { return cellChangeToolTip; }
    void setTxtCellChangeToolTip(const QString& text) override { cellChangeToolTip = text; }
    void showCurrentCell(const Cell& cell) override { shownCell = cell; }
    QString txttoFind() const override { return findText; }
    bool exactMatch() const override { return exact; }
    bool recordsAllowed = true;
    bool mayAddRecord() override
    {
        calls << "mayAddRecord";
        return recordsAllowed;
    }
    void showWorkProgress(const QString& caption, qint64 done, qint64 total) override
    {
        calls << QString("showWorkProgress %1 %2/%3").arg(caption).arg(done).arg(total);
    }
    bool isCustomizeVisible() const override { return customizeVisible; }
    bool isDeleteSelectionVisible() const override { return deleteSelectionVisible; }

  private:
    int widthOfActive()
    {
        grid->Columnumber();
        return grid->GetWidthColumn(ActiveColumn.toInt());
    }
};
