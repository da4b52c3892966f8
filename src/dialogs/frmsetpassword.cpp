#include "dialogs/frmsetpassword.h"

#include "dbfile/dbformat.h"
#include "dialogs/clicklabel.h"
#include "platform/prompts.h"
#include "platform/qtprompts.h"
#include "qtconvert/qttext.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

// A title and a close box, nothing to minimise or maximise.
frmSetPassword::frmSetPassword(Prompts& prompts, bool passwordEnabled, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      prompts_(prompts), passwordEnabled_(passwordEnabled)
{
    setObjectName("frmSetPassword");
    setWindowTitle("Database Security ");
    setModal(true);
    setMouseTracking(true);
    Text1 = new QLineEdit(this);
    Text1->setObjectName("Text1");
    Text2 = new QLineEdit(this);
    Text2->setObjectName("Text2");
    for (QLineEdit* t : {Text1, Text2})
        t->setEchoMode(QLineEdit::Password);
    lblSaveSetup = new ClickLabel("Save", this);
    lblSaveSetup->setObjectName("lblSaveSetup");
    lblCancelSetup = new ClickLabel(" Cancel", this);
    lblCancelSetup->setObjectName("lblCancelSetup");
    chkEncrypt = new QCheckBox("Encrypt the file with this password", this);
    chkEncrypt->setObjectName("chkEncrypt");
    lblEncryptNote = new QLabel(this);
    lblEncryptNote->setWordWrap(true);
    showEncryptNote();
    connect(chkEncrypt, &QCheckBox::toggled, this, &frmSetPassword::showEncryptNote);
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel("Enter Database Password :", this), 0, 0);
    layout->addWidget(Text1, 0, 1);
    layout->addWidget(new QLabel("Verify Database Password:", this), 1, 0);
    layout->addWidget(Text2, 1, 1);
    layout->addWidget(chkEncrypt, 2, 0, 1, 2);
    layout->addWidget(lblEncryptNote, 3, 0, 1, 2);
    layout->addWidget(lblSaveSetup, 4, 0);
    layout->addWidget(lblCancelSetup, 4, 1);
    QtPrompts::fitTitle(*this);
    connect(Text1, &QLineEdit::returnPressed, Text2, [this] { Text2->setFocus(); });
    connect(Text2, &QLineEdit::returnPressed, this, &frmSetPassword::Save);
    connect(lblSaveSetup, &ClickLabel::clicked, this, &frmSetPassword::Save);
    connect(lblCancelSetup, &ClickLabel::clicked, this, &frmSetPassword::Cancel);
    for (ClickLabel* l : {lblSaveSetup, lblCancelSetup}) {
        connect(l, &ClickLabel::hovered, this, [this, l] {
            lblSaveSetup->setHighlighted(l == lblSaveSetup);
            lblCancelSetup->setHighlighted(l == lblCancelSetup);
        });
    }
}

void frmSetPassword::showEncryptNote()
{
    lblEncryptNote->setText(chkEncrypt->isChecked()
                                ? "An encrypted table opens only in QeL Desktop and its qel tool."
                                : "Not encrypted: the password only keeps the table from opening in QeL Desktop.");
}

bool frmSetPassword::begin()
{
    Text1->clear();
    Text2->clear();
    password.clear();
    result_ = false;
    encrypt = false;
    chkEncrypt->setChecked(encryptByDefault);
    if (passwordEnabled_)
        return true;
    // The preference is off: the table is stored with the no-password sentinel.
    const QString sentinel = toQt(dbfile::NoPasswordSentinel);
    Text1->setText(sentinel);
    Text2->setText(sentinel);
    password = sentinel;
    result_ = true;
    return false;
}

bool frmSetPassword::ShowForm()
{
    if (begin()) {
        Text1->setFocus();
        exec();
    }
    return result_;
}

void frmSetPassword::Save()
{
    if (Text1->text() != Text2->text()) {
        prompts_.say("Passwords are not the same. Please try again!");
        Text1->setFocus();
        Text1->selectAll();
        return;
    }
    if (Text1->text().isEmpty()) {
        prompts_.say("You must setup database password");
        return;
    }
    result_ = true;
    password = Text1->text();
    encrypt = chkEncrypt->isChecked();
    accept();
}

void frmSetPassword::Cancel()
{
    result_ = false;
    reject();
    const QString caption = mainCaption ? mainCaption() : QString();
    prompts_.message({caption + "was not saved", {}, Prompts::Buttons::Ok, Prompts::Icon::Critical, 1});
    if (markChanged)
        markChanged();
}

void frmSetPassword::mouseMoveEvent(QMouseEvent* event)
{
    lblSaveSetup->setHighlighted(false);
    lblCancelSetup->setHighlighted(false);
    QDialog::mouseMoveEvent(event);
}
