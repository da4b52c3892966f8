#pragma once

#include "grid/workbooklink.h"

#include <QString>

#include <memory>

class Prompts;
class SettingsStore;
class CommandHost;

// The Data menu's exchange with spreadsheets: To Excel Spreadsheet and From Excel Spreadsheet,
// and what the grid's workbook methods need from the main window.
class ExcelCommands : public WorkbookLink {
  public:
    static constexpr int MaxExportRows = 65000;

    ExcelCommands(CommandHost& window, Prompts& prompts, SettingsStore& settings);
    ~ExcelCommands() override;
    ExcelCommands(const ExcelCommands&) = delete;
    ExcelCommands& operator=(const ExcelCommands&) = delete;

    void exportToExcel();
    void importFromExcel();

    // WorkbookLink
    bool excelWorks() const override;
    Desktop& desktop() override;
    void setProgressMaximum(int maximum) override;
    void setProgress(int value) override;
    void importingCells() override;
    void keepPainting() override;

  private:
    void showPanel(const QString& caption);
    void hidePanel();

    CommandHost& window_;
    Prompts& prompts_;
    SettingsStore& settings_;
};

// At start-up: writes and reads back a tiny workbook in System/Temp/ and keeps the outcome in
// the settings (lblEXCELSTATUS); when it fails, says so.
void probeExcel(SettingsStore& settings, Prompts& prompts);
