#pragma once

#include <QString>

#include <optional>

class CellStore;
class Prompts;
class CommandHost;
class SettingsStore;

namespace formats {
struct TableFormat;
}

// Tables in and out of other programs' files, through the format registry: the File menu's
// open of a CSV file, a workbook or an SQLite table as a new table, and the Data menu's exports
// (one for each format the registry gives an export entry).
class ExchangeCommands {
  public:
    ExchangeCommands(CommandHost& window, Prompts& prompts, SettingsStore& settings);

    void openTable();
    // A file of another kind taken in as a new table without its dialog (a recent entry).
    void openTableFile(const QString& path);
    void exportTo(const formats::TableFormat& format);

    static const QString OpenTitle;

  private:
    struct ReadOutcome {
        QString error; // for a person; empty when the table was read
        QString warning;
        bool cancelled = false; // the user chose no table
    };

    // The table of `path`, or nothing when it was not read (said why) or the choice was cancelled.
    std::optional<CellStore> readTable(const QString& path);
    ReadOutcome readInto(const QString& path, CellStore& table);
    void takeIn(const QString& path);
    void showTable(CellStore&& table, const QString& source);
    std::optional<QString> askExportFile(const formats::TableFormat& format);
    // Where a dialog starts: the folder last used with it (kept in the settings under `key`),
    // else the table's folder, else the documents folder.
    QString startFolder(const std::string& key) const;
    void rememberFolder(const std::string& key, const QString& chosenFile);
    // Nothing when the person said No; else whether a table of the same name is replaced.
    std::optional<bool> mayReplace(const formats::TableFormat& format, const QString& chosen);

    CommandHost& window_;
    Prompts& prompts_;
    SettingsStore& settings_;
};
