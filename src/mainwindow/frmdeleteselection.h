#pragma once

#include <QDialog>
#include <QPointer>

class CommandHost;
class Prompts;
class QLabel;
class QPushButton;
class QShortcut;

// Deletes a block of records and/or columns whose bounds the user picks by clicking
// cells of the grid: a click on a bound marks it "Select", and the next mouse release
// over the grid (SELECTIONS) fills it with the clicked record or column.
class frmDeleteSelection : public QDialog {
    Q_OBJECT

  public:
    // `restingFocus` (the text bar) takes the focus off the grid while the user picks.
    frmDeleteSelection(CommandHost& window, Prompts& prompts, QWidget& restingFocus);
    ~frmDeleteSelection() override;

    QLabel* lblFromColumn = nullptr;
    QLabel* lblToColumn = nullptr;
    QLabel* lblFromRow = nullptr;
    QLabel* lblToRow = nullptr;
    QPushButton* cmdRefresh = nullptr;
    QPushButton* cmdOK = nullptr;

    void pick(QLabel* field); // a click on a bound
    void SELECTIONS();
    // Escape while the user picks: the dialog comes back with the bound as it was.
    void cancelPick();
    // Stepped aside while the user clicks the cell for a bound; the grid reports clicks meanwhile.
    bool isPicking() const { return picking_; }
    void refresh(); // cmdRefresh
    void ok();      // cmdOK

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Range {
        int from;
        int to;
        bool picked() const { return from != 0 || to != 0; }
    };

    QLabel* addBound(const QString& name, const QString& caption, int top, int width);
    QLabel* waitingField() const;
    void comeBack();
    Range range(QLabel* from, QLabel* to);
    bool refuseRows(const Range& rows);
    bool refuseColumns(const Range& columns);
    void deleteColumns(const Range& columns);
    void setAll(int value);

    CommandHost& w_;
    Prompts& prompts_;
    QWidget& restingFocus_;
    bool picking_ = false;
    int valueBeforePick_ = 0;
    // On the main window, where the keys go while the user picks; it goes with the dialog.
    QPointer<QShortcut> escape_;
};
