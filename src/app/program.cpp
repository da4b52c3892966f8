#include "app/program.h"

#include "mainwindow/excelcommands.h"
#include "mainwindow/frmitems.h"
#include "mainwindow/recoverykeeper.h"
#include "platform/general.h"
#include "platform/programfolder.h"
#include "platform/prompts.h"
#include "qtconvert/qttext.h"
#include "settings/settingsfile.h"
#include "settings/settingsstore.h"

#include <QApplication>

int runProgram(Prompts& prompts, const QString& fileToOpen, const std::function<void(frmItems&, RecoveryKeeper&)>& made)
{
    // The launch: the program folder and its System folders, and an empty Temp folder.
    if (!General::CreateProgramFolders()) {
        const QString maker = pathText(programFolder().parent_path());
        prompts.message({"You do not have read- write access to " + maker +
                             "\r\n\r\nTo be able to run Kavrin products, enable with read-write access and start again",
                         Prompts::programTitle() + "      Insufficient Access     Err 1298", Prompts::Buttons::Ok,
                         Prompts::Icon::Critical, 1});
        return 1;
    }
    General::CleanTempFolder();
    SettingsStore settings;
    probeExcel(settings, prompts);
    frmItems window(prompts, settings);
    RecoveryKeeper recovery(window, prompts, systemFolder() / "Recovery", systemFolder() / "Recovery Damaged");
    if (made)
        made(window, recovery);
    QObject::connect(&window, &frmItems::closed, qApp, [&settings, &recovery] {
        General::WriteSettingsFile(settings);
        recovery.endCleanly();
        QApplication::quit();
    });
    // `qel-desktop FILE` (a file manager's double-click) opens FILE as Open would, once the
    // window shows: after the general password, when one is set, and after the tables a crash
    // left behind have been offered and the one recovered is saved or closed.
    recovery.offerWhenShown(fileToOpen);
    window.start();
    return QApplication::exec();
}
