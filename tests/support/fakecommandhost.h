#pragma once

#include "grid/list.h"
#include "mainwindow/commandhost.h"
#include "mainwindow/filecommands.h"
#include "mainwindow/mainmenu.h"
#include "settings/settingsstore.h"
#include "support/fakedesktop.h"
#include "support/fakehost.h"

#include <QMenuBar>
#include <QStringList>
#include <QWidget>

// The main window as its commands see it: a real grid on a FakeHost, whose change flag shows
// the grid's document (the grid's store marks it changed, as in the main window), a fake
// desktop, and a progress panel that records what it was told, in order.
class FakeCommandHost : public CommandHost {
  public:
    FakeCommandHost() : list(new List(&host, &frame)), menuBar(new QMenuBar(&frame)), actions(buildMainMenu(menuBar))
    {
        host.watch(list);
    }

    FakeHost host;
    QWidget frame; // the grid's parent, never shown
    List* list;
    QMenuBar* menuBar;
    MainMenuActions actions;
    SettingsStore settings;
    FileCommands fileCommands{*this, host.scripted, settings};
    mutable FakeDesktop fakeDesktop; // handed out by the const desktop(), as the main window does
    QString windowTitle = QStringLiteral("Stock [/home/anna/Stock.QEL]");
    int saves = 0;
    // The answers "Save Changes?" gives, in order, when the table has changes.
    QList<Prompts::Answer> saveChangesAnswers;
    QStringList workProgress; // "caption done/total"
    int activeColumn = 1;
    Cell shownCell;
    int historyClears = 0;
    int changeMarks = 0;
    int recordsShownAgain = 0;
    QStringList fileTitles;
    bool editEnabled = true;
    QString columnName;
    Cell clipboard;
    // "begin" and "end" of the history's cells steps, in order.
    QStringList cellsSteps;
    bool panelShown = false;
    QString caption;
    int maximum = 0;
    int value = 0;
    // "caption <text>", "maximum <n>", "value <n>", "show", "hide".
    QStringList panel;

    List& grid() override { return *list; }
    TableDocument& document() override { return list->document(); }
    QWidget& window() override { return frame; }
    const MainMenuActions& menu() const override { return actions; }
    FileCommands& files() override { return fileCommands; }
    QString title() const override { return windowTitle; }
    void showFileTitle(const QString& name) override { fileTitles << name; }
    void showRecentFiles() override {}
    void applySettings() override {}
    void setEditEnabled(bool enabled) override { editEnabled = enabled; }
    void markTableChanged() override
    {
        ++changeMarks;
        document().markChanged();
    }
    void showCurrentRecordAgain() override { ++recordsShownAgain; }
    QString& newColumnName() override { return columnName; }
    Cell& formattedClipboard() override { return clipboard; }
    void saveNow() override { ++saves; }
    Prompts::Answer askSaveChanges() override
    {
        if (!document().isChanged() || saveChangesAnswers.isEmpty())
            return Prompts::Answer::Ok;
        return saveChangesAnswers.takeFirst();
    }
    void showCurrentCell(const Cell& cell) override { shownCell = cell; }
    int activeColumnNumber() const override { return activeColumn; }
    void showWorkProgress(const QString& text, qint64 done, qint64 total) override
    {
        workProgress << QString("%1 %2/%3").arg(text).arg(done).arg(total);
    }
    bool keepWorking(const QString& text, qint64 done, qint64 total) override
    {
        showWorkProgress(text, done, total);
        return true;
    }
    void ClearUndoRedo() override { ++historyClears; }
    void cellsStep(const std::function<void()>& work) override
    {
        cellsSteps << "begin";
        work();
        cellsSteps << "end";
    }
    Desktop& desktop() const override { return fakeDesktop; }

    void showProgressPanel() override
    {
        panelShown = true;
        panel << "show";
    }
    void hideProgressPanel() override
    {
        panelShown = false;
        panel << "hide";
    }
    bool progressPanelShown() const override { return panelShown; }
    QString progressCaption() const override { return caption; }
    void setProgressCaption(const QString& text) override
    {
        caption = text;
        panel << "caption " + text;
    }
    int progressMaximum() const override { return maximum; }
    void setProgressMaximum(int n) override
    {
        maximum = n;
        panel << QString("maximum %1").arg(n);
    }
    void setProgressValue(int n) override
    {
        value = n;
        panel << QString("value %1").arg(n);
    }
};
