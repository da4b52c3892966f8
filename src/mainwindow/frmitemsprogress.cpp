#include "mainwindow/frmitems.h"

#include "mainwindow/filecommands.h"
#include "mainwindow/workinputfilter.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

// The progress panel PleaseWait over the grid, and what long work shows on it.

void frmItems::showFileProgress(qint64 done, qint64 total, bool saving)
{
    fileCommands_->showProgress(done, total, saving);
}

// Work that ends within a moment shows nothing; longer work puts the panel up, repaints now
// and then, and takes it down with the last report, its caption as it was.
void frmItems::showWorkProgress(const QString& caption, qint64 done, qint64 total)
{
    if (!workClock_.isValid())
        workClock_.start();
    const bool finished = done >= total;
    if (PleaseWait->isHidden() && !finished && workClock_.elapsed() >= workPanelDelayMs) {
        workCaptionBefore_ = progressCaption();
        setProgressCaption(caption);
        setProgressMaximum(100);
        showProgressPanel();
        workPanelShown_ = true;
        lastWorkPaint_ = -kWorkPaintIntervalMs; // painted at once
    }
    if (workPanelShown_)
        setProgressValue(total > 0 ? static_cast<int>(done * 100 / total) : 100);
    if (workPanelShown_ && workCancellable_ && !workInput_)
        offerWorkCancel(true);
    if (workPanelShown_ && workClock_.elapsed() - lastWorkPaint_ >= kWorkPaintIntervalMs) {
        lastWorkPaint_ = workClock_.elapsed();
        // With Cancel offered, input reaches the window, which lets only the button take it.
        QCoreApplication::processEvents(workInput_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    }
    if (finished) {
        if (workPanelShown_) {
            hideProgressPanel();
            setProgressCaption(workCaptionBefore_);
        }
        offerWorkCancel(false);
        workPanelShown_ = false;
        workCancellable_ = false;
        workCancelled_ = false;
        lastWorkPaint_ = 0;
        workClock_.invalidate();
    }
}

bool frmItems::keepWorking(const QString& caption, qint64 done, qint64 total)
{
    workCancellable_ = true;
    showWorkProgress(caption, done, total);
    return !workCancelled_;
}

// The bar makes room for the Cancel button beside it while the button shows.
void frmItems::offerWorkCancel(bool offered)
{
    const int room = offered ? cmdCancelWork->width() + 6 : 0;
    ProgressBar1->setGeometry(6, 22, PleaseWait->width() - 12 - room, 14);
    cmdCancelWork->setVisible(offered);
    if (offered)
        workInput_ = std::make_unique<WorkInputFilter>(cmdCancelWork);
    else
        workInput_.reset();
}

void frmItems::showProgressPanel()
{
    PleaseWait->show();
    PleaseWait->raise();
}

void frmItems::hideProgressPanel()
{
    PleaseWait->hide();
}

bool frmItems::progressPanelShown() const
{
    return !PleaseWait->isHidden();
}

QString frmItems::progressCaption() const
{
    return PleaseWaitCaption->text();
}

void frmItems::setProgressCaption(const QString& caption)
{
    PleaseWaitCaption->setText(caption);
    PleaseWait->repaint();
}

int frmItems::progressMaximum() const
{
    return ProgressBar1->maximum();
}

void frmItems::setProgressMaximum(int maximum)
{
    ProgressBar1->setRange(0, maximum);
}

void frmItems::setProgressValue(int value)
{
    ProgressBar1->setValue(value);
}
