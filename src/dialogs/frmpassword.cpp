#include "dialogs/frmpassword.h"

#include "dbfile/dbformat.h"
#include "dialogs/clicklabel.h"
#include "platform/prompts.h"
#include "platform/qtprompts.h"
#include "qtconvert/qttext.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

// A title and a close box, nothing to minimise or maximise.
frmPassword::frmPassword(Prompts& prompts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      prompts_(prompts)
{
    setObjectName("frmPassword");
    setWindowTitle("Database Security");
    setModal(true);
    setMouseTracking(true);
    Label1 = new QLabel("Enter Database Password:", this);
    Text1 = new QLineEdit(this);
    Text1->setObjectName("Text1");
    Text1->setEchoMode(QLineEdit::Password);
    lblSaveSetup = new ClickLabel("Open", this);
    lblSaveSetup->setObjectName("lblSaveSetup");
    lblCancelSetup = new ClickLabel(" Cancel", this);
    lblCancelSetup->setObjectName("lblCancelSetup");
    auto* layout = new QGridLayout(this);
    layout->addWidget(Label1, 0, 0, 1, 2);
    layout->addWidget(Text1, 1, 0, 1, 2);
    layout->addWidget(lblSaveSetup, 2, 0);
    layout->addWidget(lblCancelSetup, 2, 1);
    QtPrompts::fitTitle(*this);
    connect(Text1, &QLineEdit::returnPressed, this, &frmPassword::Open);
    connect(lblSaveSetup, &ClickLabel::clicked, this, &frmPassword::Open);
    connect(lblCancelSetup, &ClickLabel::clicked, this, &frmPassword::Cancel);
    for (ClickLabel* l : {lblSaveSetup, lblCancelSetup}) {
        connect(l, &ClickLabel::hovered, this, [this, l] {
            lblSaveSetup->setHighlighted(l == lblSaveSetup);
            lblCancelSetup->setHighlighted(l == lblCancelSetup);
        });
    }
}

void frmPassword::begin(const QString& iPassword)
{
    Text1->clear();
    stored_ = iPassword;
    check_ = nullptr;
    result_ = false;
    finishing_ = false;
}

bool frmPassword::ShowForm(const QString& iPassword)
{
    begin(iPassword);
    if (!dbfile::needsPassword(toStd(iPassword))) {
        result_ = true;
        return true;
    }
    Text1->setFocus();
    exec();
    return result_;
}

bool frmPassword::ShowFormFor(std::function<bool(const QString&)> check)
{
    begin(QString());
    check_ = std::move(check);
    Text1->setFocus();
    exec();
    check_ = nullptr;
    return result_;
}

void frmPassword::showGeneralPasswordMode(const QString& generalPassword)
{
    GeneralPasswordMode = QStringLiteral("ON");
    Label1->setText("Please enter General Password:");
    lblSaveSetup->setText("Enter");
    setWindowTitle("QeL Database");
    begin(generalPassword);
    setModal(false);
    show();
    raise();
    activateWindow();
    Text1->setFocus();
}

void frmPassword::setDatabaseMode()
{
    GeneralPasswordMode = QStringLiteral("off");
    Label1->setText("Enter Database Password:");
    lblSaveSetup->setText("Open");
    setWindowTitle("Database Security");
    setModal(true);
}

// Hides the dialog, shown modeless or modal, without passing through Cancel again.
void frmPassword::finish(bool accepted)
{
    finishing_ = true;
    done(accepted ? QDialog::Accepted : QDialog::Rejected);
}

// The attempt counter is the one database mode goes on counting with.
void frmPassword::openGeneral()
{
    if (failedAttempts_ > 3) {
        prompts_.say("Your password was incorrect several times!");
        finish(false);
        if (endProgram)
            endProgram();
        return;
    }
    if (Text1->text() == stored_) {
        setDatabaseMode();
        Text1->clear();
        finish(true);
        if (generalPasswordAccepted)
            generalPasswordAccepted();
        return;
    }
    prompts_.say("Your password is incorrect. Please try again!");
    Text1->clear();
    ++failedAttempts_;
}

void frmPassword::Open() // NOLINT(bugprone-virtual-near-miss): the form's command, see the header
{
    if (generalMode()) {
        openGeneral();
        return;
    }
    if (failedAttempts_ > 3) {
        prompts_.say("Your password was incorrect several times!");
        if (closeMainWindow && closeMainWindow()) {
            finishing_ = true;
            reject();
            return;
        }
    }
    if (check_ ? check_(Text1->text()) : Text1->text() == stored_) {
        result_ = true;
        finishing_ = true;
        accept();
        return;
    }
    prompts_.say(check_ ? "The password is not right." : "Your password is incorrect. Please try again!");
    Text1->clear();
    ++failedAttempts_;
}

void frmPassword::Cancel()
{
    if (generalMode()) {
        finish(false);
        if (endProgram)
            endProgram();
        return;
    }
    if (restoreCaption)
        restoreCaption(captionToRestore);
    result_ = false;
    // Released: the next use starts counting afresh.
    failedAttempts_ = 0;
    finishing_ = true;
    reject();
}

void frmPassword::reject()
{
    if (!finishing_) {
        Cancel();
        return;
    }
    QDialog::reject();
}

void frmPassword::closeEvent(QCloseEvent* event)
{
    if (!finishing_)
        Cancel();
    QDialog::closeEvent(event);
}

void frmPassword::mouseMoveEvent(QMouseEvent* event)
{
    lblSaveSetup->setHighlighted(false);
    lblCancelSetup->setHighlighted(false);
    QDialog::mouseMoveEvent(event);
}
