#include "mainwindow/frmbalance.h"

#include "platform/prompts.h"
#include "platform/qtprompts.h"
#include "qtconvert/qttext.h"
#include "settings/settingsfile.h"
#include "settings/settingsstore.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

QLineEdit* passwordField(const char* name, int maxLength, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setEchoMode(QLineEdit::Password);
    // Shown as stars, as the password prompts of the program are.
    field->setStyleSheet("lineedit-password-character: 42");
    if (maxLength > 0)
        field->setMaxLength(maxLength);
    return field;
}

QString currentPassword(const SettingsStore& settings)
{
    return toQt(settings.get("CURRENTPASSWORD"));
}

} // namespace

frmBalance::frmBalance(Prompts& prompts, SettingsStore& settings, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), prompts_(prompts), settings_(settings)
{
    setObjectName("frmBalance");
    setWindowTitle("Edit General Password");
    OldPassword = passwordField("OldPassword", 0, this);
    NewPassword = passwordField("NewPassword", 10, this);
    ConfirmNewPassword = passwordField("ConfirmNewPassword", 10, this);
    cmdSavePassword = new QPushButton("Save", this);
    cmdSavePassword->setObjectName("cmdSavePassword");
    cmdPasswordON = new QPushButton(this);
    cmdPasswordON->setObjectName("cmdPasswordON");
    Close = new QPushButton("X", this);
    Close->setObjectName("Close");
    Close->setToolTip("Close");
    Close->setFixedWidth(28);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel("Old General Password", this), 0, 0);
    layout->addWidget(Close, 0, 1, Qt::AlignRight);
    layout->addWidget(OldPassword, 1, 0, 1, 2);
    layout->addWidget(new QLabel("New General Password", this), 2, 0, 1, 2);
    layout->addWidget(NewPassword, 3, 0, 1, 2);
    layout->addWidget(new QLabel("Confirm Password", this), 4, 0, 1, 2);
    layout->addWidget(ConfirmNewPassword, 5, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdSavePassword);
    buttons->addWidget(cmdPasswordON);
    layout->addLayout(buttons, 6, 0, 1, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    QtPrompts::fitTitle(*this);

    connect(cmdSavePassword, &QPushButton::clicked, this, &frmBalance::savePassword);
    connect(cmdPasswordON, &QPushButton::clicked, this, &frmBalance::turnOff);
    connect(Close, &QPushButton::clicked, this, &QWidget::hide);
    refreshPasswordButton();
}

void frmBalance::showInFront()
{
    if (isVisible())
        hide();
    refreshPasswordButton();
    adjustSize();
    if (const QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    show();
    raise();
    activateWindow();
}

void frmBalance::refreshPasswordButton()
{
    cmdPasswordON->setText(currentPassword(settings_).isEmpty() ? "Security OFF" : "Security ON");
}

bool frmBalance::oldPasswordRight()
{
    if (OldPassword->text() == currentPassword(settings_))
        return true;
    prompts_.say("Your Old Password is not correct", Prompts::Icon::Critical);
    OldPassword->setFocus();
    return false;
}

// Keeps the new password and writes the settings file at once. A file that cannot be
// written keeps the old password, so what the next start asks for is what was said.
bool frmBalance::store(const QString& password)
{
    const std::string before = settings_.get("CURRENTPASSWORD");
    settings_.set("CURRENTPASSWORD", toStd(password));
    std::string error;
    if (!General::WriteSettingsFile(settings_, settingsFilePath(), &error)) {
        settings_.set("CURRENTPASSWORD", before);
        prompts_.say("The general password was not changed: the settings could not be saved (" + toQt(error) + ").",
                     Prompts::Icon::Critical);
        return false;
    }
    prompts_.say("Changes are successfully saved", Prompts::Icon::Information);
    refreshPasswordButton();
    OldPassword->clear();
    NewPassword->clear();
    ConfirmNewPassword->clear();
    return true;
}

void frmBalance::savePassword()
{
    if (!oldPasswordRight())
        return;
    if (ConfirmNewPassword->text() != NewPassword->text()) {
        prompts_.say("Your New Password is not confirmed ", Prompts::Icon::Critical);
        ConfirmNewPassword->setFocus();
        return;
    }
    if (NewPassword->text().isEmpty()) {
        const auto answer =
            prompts_.message({"Your New Password is empty. Disable general password ?", "Password Security Warning!",
                              Prompts::Buttons::YesNo, Prompts::Icon::None, 1});
        if (answer != Prompts::Answer::Yes) {
            NewPassword->setFocus();
            return;
        }
    }
    if (store(NewPassword->text()))
        hide();
}

void frmBalance::turnOff()
{
    if (!oldPasswordRight())
        return;
    const auto answer = prompts_.message(
        {"Disable general password ?", "Password Security Warning!", Prompts::Buttons::YesNo, Prompts::Icon::None, 1});
    if (answer != Prompts::Answer::Yes)
        return;
    NewPassword->clear();
    if (store(QString()))
        hide();
}
