#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>

class QAction;
class QWidget;

// Gives the main window's menu shortcuts precedence over the same keys in its text fields:
// Ctrl+Z, Ctrl+C, Ctrl+V, Ctrl+A... are the program's Undo, Copy Formated Text, Paste
// Formated Text and Add Record also while a cell editor or the text bar has the focus.
class MenuShortcuts : public QObject {
  public:
    MenuShortcuts(QWidget* window, const QList<QAction*>& actions);
    ~MenuShortcuts() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* window_;
    QList<QKeySequence> keys_;
};
