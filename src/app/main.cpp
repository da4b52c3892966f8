#include "mainwindow/frmitems.h"
#include "platform/qtprompts.h"
#include "settings/settingsstore.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("QeL Desktop");
    QApplication::setQuitOnLastWindowClosed(false);

    QtPrompts prompts;
    SettingsStore settings;
    frmItems window(prompts, settings);
    prompts.setParent(&window);
    QObject::connect(&window, &frmItems::closed, &app, &QApplication::quit);
    window.show();
    return QApplication::exec();
}
