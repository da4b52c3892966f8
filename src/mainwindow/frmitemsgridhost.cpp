#include "mainwindow/frmitems.h"

#include "dialogs/frmpassword.h"
#include "grid/list.h"
#include "mainwindow/custombuttoncommands.h"
#include "mainwindow/filecommands.h"
#include "mainwindow/formatcommands.h"
#include "mainwindow/recordcommands.h"
#include "mainwindow/undocommands.h"
#include "qtconvert/qttext.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>

#include <chrono>
#include <future>

// The window as its grid's host: the grid's reports go to the history, the format
// indicators and the Delete Selection window; the grid's questions to the file commands.
// Also the edit under way, seen through the text fields it used to be kept in.

bool frmItems::askDatabasePassword(const QString& stored)
{
    return fileCommands_->askDatabasePassword(stored);
}

// Deriving a key from a password takes a moment and much memory, more from a file that asks
// for more: it runs beside the window, which keeps painting with the panel saying why.
bool frmItems::askSealedPassword(const std::function<bool(const QString&)>& tryPassword)
{
    const auto tryAside = [this, &tryPassword](const QString& typed) {
        const QString captionBefore = progressCaption();
        setProgressCaption(QStringLiteral("Checking the password..."));
        std::future<bool> attempt =
            std::async(std::launch::async, [&tryPassword, typed] { return tryPassword(typed); });
        while (attempt.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        setProgressCaption(captionBefore);
        return attempt.get();
    };
    return fileCommands_->passwordForm().ShowFormFor(tryAside);
}

std::optional<ListHost::NewPassword> frmItems::askNewDatabasePassword(bool encryptByDefault)
{
    return fileCommands_->askNewDatabasePassword(encryptByDefault);
}

void frmItems::cellEdited(const CellEdit& edit)
{
    undo_->recordEdit(edit);
}

void frmItems::activeColumnChanged(int column)
{
    setActiveColumn(QString::number(column));
}

void frmItems::setActiveColumn(const QString& text)
{
    if (text == ActiveColumn)
        return;
    bool numeric = false;
    const double value = text.trimmed().toDouble(&numeric);
    if (!numeric) {
        prompts_.message({"YOU CAN ENTER ONLY NUMBERS!", {}, Prompts::Buttons::Ok, Prompts::Icon::None, 1});
        ActiveColumn = QStringLiteral("1");
    } else {
        ActiveColumn = value < 1 ? QStringLiteral("1") : text;
    }
}

void frmItems::PamtiSirinuColone()
{
    undo_->PamtiSirinuColone();
}

void frmItems::PamtiSirinuColone2()
{
    undo_->PamtiSirinuColone2();
}

void frmItems::showCurrentCell(const Cell& cell)
{
    format_->showCurrentCell(cell);
}

void frmItems::showCurrentText(const QString& text)
{
    format_->showCurrentText(text);
}

// The editors show a record's cells as they were when it was selected. Selecting it again
// fills them from the table and gives the focus back to the current one, which notes the
// text an edit now starts from and shows it in the text bar and the B/I/U indicators.
// With the editors put away (the text bar has the focus) the text bar alone shows the
// current cell as it is now.
void frmItems::showCurrentRecordAgain()
{
    if (List1->editorsShown())
        List1->SelectItem(List1->iSelected, 1, List1->currentColumn());
    else
        showCurrentText(List1->GetItem(List1->iSelected, activeColumnNumber()));
}

FindBoxRule frmItems::findBox() const
{
    return {Find->ExactMatch->isChecked(), toStd(Find->txttoFind->text())};
}

bool frmItems::mayAddRecord()
{
    return records_->mayAddRecord();
}

void frmItems::SELECTIONS()
{
    records_->SELECTIONS();
}

bool frmItems::isDeleteSelectionVisible() const
{
    return records_->isDeleteSelectionVisible();
}

bool frmItems::isCustomizeVisible() const
{
    return customButtons_ != nullptr && customButtons_->isCustomizeVisible();
}

void frmItems::PAMTITEXTCHANEUNDO()
{
    if (const auto edit = List1->pendingEdit())
        cellEdited(*edit);
}

QString frmItems::txtCellChange() const
{
    const auto& at = List1->editSession().changedAt();
    return at ? QString::number(at->record) : QString();
}

// A record number notes a change there, in the active column; an empty text forgets it.
void frmItems::setTxtCellChange(const QString& text)
{
    if (text.isEmpty()) {
        List1->editSession().forgetChange();
        return;
    }
    List1->Columnumber();
    List1->editSession().noteChangeAt(text.toInt(), activeColumnNumber());
}

QString frmItems::txtCellBeforeChange() const
{
    return List1->editSession().before();
}

void frmItems::setTxtCellBeforeChange(const QString& text)
{
    List1->editSession().setBefore(text);
}

bool frmItems::cellChangePending() const
{
    return List1->editSession().keyPending();
}
