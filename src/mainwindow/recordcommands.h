#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class CommandHost;
class frmDeleteSelection;
class Prompts;
class FormatCommands;
class UndoCommands;

// The commands that change the table's shape: records, columns, column names and the
// Delete Selection dialog.
class RecordCommands : public QObject {
    Q_OBJECT

  public:
    RecordCommands(CommandHost& window, Prompts& prompts, UndoCommands& undo, FormatCommands& format);
    ~RecordCommands() override;

    void addRecord(); // AddRow
    void DODARED();
    void insertRecord(); // InserRow
    void deleteRecord(); // deleterow
    void addColumn();    // AddColumn
    void insertColumn(); // insertcolumn
    void deleteColumn(); // deletecolumn
    void columnName();   // columnname
    void deleteSelection();
    void sortAscending();  // Sort A to Z
    void sortDescending(); // Sort Z to A

    void SELECTIONS();
    bool isDeleteSelectionVisible() const;
    frmDeleteSelection* deleteSelectionDialog() const;

    // False, after telling the user, when the table holds as many records as it may.
    bool mayAddRecord();

  private:
    std::optional<QString> askColumnName(const QString& question);
    void focusGridAgain();
    void sortRecords(bool descending);

    CommandHost& w_;
    Prompts& prompts_;
    UndoCommands& undo_;
    FormatCommands& format_;
    QPointer<frmDeleteSelection> deleteSelection_;
};
