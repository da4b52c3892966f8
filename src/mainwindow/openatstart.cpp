#include "mainwindow/openatstart.h"

#include "mainwindow/filecommands.h"
#include "mainwindow/frmitems.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QTimer>

namespace {

class WhenWindowFree : public QObject {
  public:
    WhenWindowFree(QWidget& window, std::function<void()> step)
        : QObject(&window), window_(window), step_(std::move(step))
    {
        if (window.isVisible())
            QTimer::singleShot(0, this, [this] { tryRun(); });
        else
            window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && event->type() == QEvent::Show) {
            window_.removeEventFilter(this);
            // After the show has finished, so the step's dialogs and progress sit on a window on screen.
            QTimer::singleShot(0, this, [this] { tryRun(); });
        }
        return false;
    }

  private:
    void tryRun()
    {
        if (!window_.isVisible()) {
            window_.installEventFilter(this);
            return;
        }
        if (QApplication::activeModalWidget() != nullptr) {
            QTimer::singleShot(50, this, [this] { tryRun(); });
            return;
        }
        deleteLater();
        step_();
    }

    QWidget& window_;
    std::function<void()> step_;
};

} // namespace

void whenWindowFree(QWidget& window, std::function<void()> step)
{
    new WhenWindowFree(window, std::move(step)); // owned by the window, gone after the step
}

void openWhenShown(frmItems& window, const QString& path)
{
    // A relative name is taken from the folder the program was started in.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    whenWindowFree(window, [&window, absolute] { window.fileCommands()->openGiven(absolute); });
}
