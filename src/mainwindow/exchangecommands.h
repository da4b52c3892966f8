#pragma once

#include <QString>

#include <optional>

class CellStore;
class Prompts;
class CommandHost;

// Tables in and out of other programs' files: the File menu's open of a CSV file, a workbook
// or an SQLite table as a new table, and the Data menu's exports to CSV and to SQLite.
class ExchangeCommands {
  public:
    ExchangeCommands(CommandHost& window, Prompts& prompts);

    void openTable();
    void exportToCsv();
    void exportToSqlite();

    static const QString OpenTitle;

  private:
    enum class Format { Csv, Sqlite };

    struct ReadOutcome {
        QString error; // for a person; empty when the table was read
        int shortened = 0;
        int unplaced = 0;
        bool cancelled = false; // the user chose no table
    };

    // The table of `path`, or nothing when it was not read (said why) or the choice was cancelled.
    std::optional<CellStore> readTable(const QString& path);
    ReadOutcome readInto(const QString& path, CellStore& table);
    std::optional<CellStore> readSqlite(const QString& path, QString& error, int& shortened);
    void showTable(CellStore&& table);
    void exportTo(Format format);
    std::optional<QString> askExportFile(Format format);

    CommandHost& window_;
    Prompts& prompts_;
};
