#include "mainwindow/custombuttoncommands.h"

#include "custombuttons/buttonfile.h"
#include "grid/list.h"
#include "mainwindow/buttonlook.h"
#include "mainwindow/commandhost.h"
#include "mainwindow/frmcustomize.h"
#include "mainwindow/mainmenu.h"
#include "platform/general.h"
#include "platform/programfolder.h"
#include "platform/prompts.h"
#include "qtconvert/qttext.h"
#include "settings/settingsstore.h"
#include "table/cellstore.h"

#include <QAction>
#include <QEvent>
#include <QToolButton>

using namespace custombuttons;

namespace {

QString nameOf(int number)
{
    return toQt(buttonName(number));
}

} // namespace

CustomButtonCommands::CustomButtonCommands(CommandHost& window, ListHost& gridHost, Buttons buttons, Prompts& prompts,
                                           SettingsStore& settings)
    : w_(window), buttons_(buttons), prompts_(prompts), settings_(settings)
{
    frmCustomize_ = new frmCustomize(gridHost, &w_.window());
    frmCustomize_->installEventFilter(this);
    for (int n = 1; n <= ButtonCount; ++n) {
        connect(w_.menu().editButtons[n - 1], &QAction::triggered, this, [this, n] { editButton(n); });
        connect(w_.menu().addButtons[n - 1], &QAction::triggered, this, [this, n] { showButton(n, true); });
        connect(w_.menu().deleteButtons[n - 1], &QAction::triggered, this, [this, n] { showButton(n, false); });
        connect(buttons_[n - 1], &QToolButton::clicked, this, [this, n] { runButton(n); });
        buttons_[n - 1]->setFont(QFont("Arial", 6));
    }
    connect(w_.menu().lockCustomButtons, &QAction::triggered, this, &CustomButtonCommands::lockCustomizations);
}

// The design window's grid calls back into the main window: it goes while the window is whole.
// Its events stop coming here first: a widget being destroyed is no longer a frmCustomize.
CustomButtonCommands::~CustomButtonCommands()
{
    if (frmCustomize_ != nullptr)
        frmCustomize_->removeEventFilter(this);
    delete frmCustomize_;
}

bool CustomButtonCommands::isCustomizeVisible() const
{
    return frmCustomize_ != nullptr && frmCustomize_->isVisible();
}

bool CustomButtonCommands::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == frmCustomize_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        w_.grid().setRecordsEdits(!isCustomizeVisible());
    return QObject::eventFilter(watched, event);
}

void CustomButtonCommands::LoadCustomButtons()
{
    for (int n = 1; n <= ButtonCount; ++n) {
        const std::filesystem::path file = buttonFilePath(programFolder(), buttonName(n));
        if (!General::FileExists(file.string()))
            continue;
        // A table of its own: a design window that is open keeps its unsaved functions.
        CellStore table;
        if (!readButtonFile(file, table))
            continue;
        applyLook(buttons_[n - 1], readAppearance(table));
    }
}

void CustomButtonCommands::applySettings()
{
    for (int n = 1; n <= ButtonCount; ++n)
        buttons_[n - 1]->setVisible(settings_.customButtonShown(n));
    const bool locked = settings_.customizationsLocked();
    w_.menu().lockCustomButtons->setChecked(locked);
    showSubmenus(!locked);
}

void CustomButtonCommands::showSubmenus(bool shown)
{
    const MainMenuActions& menu = w_.menu();
    for (QAction* submenu : {menu.editButtonsMenu, menu.addButtonsMenu, menu.deleteButtonsMenu})
        submenu->setVisible(shown);
}

void CustomButtonCommands::showButton(int number, bool shown)
{
    buttons_[number - 1]->setVisible(shown);
    settings_.setCustomButtonShown(number, shown);
}

void CustomButtonCommands::editButton(int number)
{
    if (isCustomizeVisible()) {
        prompts_.say("Design window is already open");
        return;
    }
    frmCustomize* design = frmCustomize_;
    design->resetValues();
    design->setWindowTitle(nameOf(number));
    design->napravikolone();
    design->LoadButton();
    const QString password = design->editPassword();
    if (!password.isEmpty()) {
        const QString answer = prompts_.password("Please enter edit password:", {}).value_or(QString());
        if (answer != password) {
            if (!answer.isEmpty())
                prompts_.say("Invalid Password");
            return;
        }
    }
    // The first time over the main window; later where the user left it.
    if (!design->property("placed").toBool()) {
        design->move(w_.window().geometry().center() - design->rect().center());
        design->setProperty("placed", true);
    }
    design->show();
    design->raise();
    design->activateWindow();
}

void CustomButtonCommands::runButton(int number)
{
    frmCustomize_->RunFunctions(nameOf(number));
}

void CustomButtonCommands::lockCustomizations()
{
    QAction* item = w_.menu().lockCustomButtons;
    const bool locked = settings_.customizationsLocked();
    if (!locked) {
        const QString answer = prompts_.input("Enter your new customization password:", {}, {}).value_or(QString());
        if (!answer.isEmpty()) {
            settings_.set("CURRENTBUTTONPASSWORD", toStd(answer));
            settings_.setCustomizationsLocked(true);
            showSubmenus(false);
        }
    } else {
        const QString answer =
            prompts_.input("Enter your existing customization password:", {}, {}).value_or(QString());
        if (!answer.isEmpty()) {
            if (toStd(answer) != settings_.get("CURRENTBUTTONPASSWORD")) {
                prompts_.say("Incorect Password!", Prompts::Icon::Critical);
            } else {
                settings_.setCustomizationsLocked(false);
                showSubmenus(true);
            }
        }
    }
    // The item's mark follows the lock, whatever the click made of it.
    item->setChecked(settings_.customizationsLocked());
}
