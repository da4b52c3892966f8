#include "mainwindow/frmitems.h"

#include "mainwindow/filecommands.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>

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
    if (workPanelShown_ && workClock_.elapsed() - lastWorkPaint_ >= kWorkPaintIntervalMs) {
        lastWorkPaint_ = workClock_.elapsed();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    if (finished) {
        if (workPanelShown_) {
            hideProgressPanel();
            setProgressCaption(workCaptionBefore_);
        }
        workPanelShown_ = false;
        lastWorkPaint_ = 0;
        workClock_.invalidate();
    }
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
