#include "mainwindow/workinputfilter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace {

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

} // namespace

WorkInputFilter::WorkInputFilter(QWidget* cancel) : cancel_(cancel)
{
    QCoreApplication::instance()->installEventFilter(this);
}

WorkInputFilter::~WorkInputFilter()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool WorkInputFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (!isUserInput(event->type()) || watched == cancel_)
        return false;
    // Escape cancels, as it does in a dialog.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        QMetaObject::invokeMethod(cancel_, "click", Qt::QueuedConnection);
    }
    return true;
}
