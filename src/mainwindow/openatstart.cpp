#include "mainwindow/openatstart.h"

#include "mainwindow/filecommands.h"
#include "mainwindow/frmitems.h"

#include <QEvent>
#include <QFileInfo>
#include <QTimer>

namespace {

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
            QTimer::singleShot(0, this, [this] {
                window_.fileCommands()->openGiven(path_);
                deleteLater();
            });
        }
        return false;
    }

  private:
    frmItems& window_;
    QString path_;
};

} // namespace

void openWhenShown(frmItems& window, const QString& path)
{
    // A relative name is taken from the folder the program was started in.
    new OpenAtFirstShow(window, QFileInfo(path).absoluteFilePath()); // owned by the window, gone after the open
}
