#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>

class QAction;
class QWidget;

// Gives the main window's menu shortcuts precedence over the same keys in its text fields:
// Ctrl+Z, Ctrl+C, Ctrl+V, Ctrl+A... are the program's Undo, Copy Formated Text, Paste
// Formated Text and Add Record also while a cell editor has the focus. In the plain text
// boxes (the text bar, the find bar's boxes) the usual editing keys Ctrl+C, Ctrl+X, Ctrl+V
// and Ctrl+A edit the box instead, so that they never write over a cell or add a record.
class MenuShortcuts : public QObject {
  public:
    MenuShortcuts(QWidget* window, const QList<QAction*>& actions, const QList<QWidget*>& textBoxes);
    ~MenuShortcuts() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* window_;
    QList<QKeySequence> keys_;
    QList<QWidget*> textBoxes_;
};
