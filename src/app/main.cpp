#include "app/program.h"
#include "mainwindow/frmitems.h"
#include "platform/qtprompts.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("QeL Desktop");
    QApplication::setQuitOnLastWindowClosed(false);
    // Lets the desktop match the window to its entry (icon, file type).
    QGuiApplication::setDesktopFileName(QStringLiteral("qel-desktop"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/qel-desktop.png")));

    QtPrompts prompts;
    // `qel-desktop FILE`: a file manager's double-click.
    const QStringList args = QApplication::arguments();
    return runProgram(prompts, args.size() > 1 ? args.at(1) : QString(),
                      [&prompts](frmItems& window, RecoveryKeeper&) { prompts.setParent(&window); });
}
