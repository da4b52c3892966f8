#pragma once

#include <QFrame>

class List;
class Prompts;
class QCheckBox;
class QLabel;
class QLineEdit;

// The find panel of the main window: a text to find, a text to replace it with, the
// Exact Match and Replace all boxes, and three labels that act as buttons.
class FindBar : public QFrame {
    Q_OBJECT

  public:
    FindBar(List& grid, Prompts& prompts, QWidget* parent);

    QCheckBox* ExactMatch = nullptr;
    QLineEdit* txttoFind = nullptr;
    QLabel* FindInList = nullptr;
    QCheckBox* ReplaceAll = nullptr;
    QLineEdit* txttoReplace = nullptr;
    QLabel* ReplaceInList = nullptr;
    QLabel* Label1 = nullptr;

    void find();
    void replace();

  signals:
    // The "X" was clicked.
    void closeRequested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLabel* addLabel(const QString& name, const QString& text, const QString& tip, const QRect& twipsRect);
    void place(QWidget* w, const QRect& twipsRect);

    List& grid_;
    Prompts& prompts_;
};
