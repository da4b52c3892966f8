#include "mainwindow/openatstart.h"

#include "mainwindow/filecommands.h"
#include "mainwindow/frmitems.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QTimer>

namespace {

// Waits for the window to be on screen with nothing asked over it: a start-up prompt may
// hide the window, or stand modal in front of it, before or after it first shows.
class OpenAtFirstShow : public QObject {
  public:
    OpenAtFirstShow(frmItems& window, QString path) : QObject(&window), window_(window), path_(std::move(path))
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && event->type() == QEvent::Show) {
            window_.removeEventFilter(this);
            // After the show has finished, so the open's dialogs and progress sit on a window on screen.
            QTimer::singleShot(0, this, [this] { tryOpen(); });
        }
        return false;
    }

  private:
    void tryOpen()
    {
        if (!window_.isVisible()) {
            window_.installEventFilter(this);
            return;
        }
        if (QApplication::activeModalWidget() != nullptr) {
            QTimer::singleShot(50, this, [this] { tryOpen(); });
            return;
        }
        window_.fileCommands()->openGiven(path_);
        deleteLater();
    }

    frmItems& window_;
    QString path_;
};

} // namespace

void openWhenShown(frmItems& window, const QString& path)
{
    // A relative name is taken from the folder the program was started in.
    new OpenAtFirstShow(window, QFileInfo(path).absoluteFilePath()); // owned by the window, gone after the open
}
