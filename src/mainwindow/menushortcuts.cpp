/*
 * Watches every event in the application while it exists and, for a ShortcutOverride aimed at a
 * widget of window_, decides whether a menu shortcut beats the focused widget's own use of the
 * key. The shortcuts are read once, in the constructor.
 */
#include "mainwindow/menushortcuts.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

MenuShortcuts::MenuShortcuts(QWidget* window, const QList<QAction*>& actions, const QList<QWidget*>& textBoxes)
    : QObject(window), window_(window), textBoxes_(textBoxes)
{
    for (const QAction* a : actions) {
        if (!a->shortcut().isEmpty())
            keys_ << a->shortcut();
    }
    // Installed on qApp, so it also sees events for editors created after construction; the
    // destructor removes it.
    qApp->installEventFilter(this);
}

MenuShortcuts::~MenuShortcuts()
{
    qApp->removeEventFilter(this);
}

bool MenuShortcuts::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != window_)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    if (!keys_.contains(pressed))
        return false;
    if (textBoxes_.contains(widget)) {
        for (const auto editing :
             {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste, QKeySequence::SelectAll}) {
            if (key->matches(editing))
                return false; // the box takes it
        }
    }
    // Not taken by the field: the key goes on to the menu entry's shortcut.
    event->ignore();
    // With the event ignored, the widget does not claim the key, and Qt delivers it to the menu
    // shortcut.
    return true;
}
