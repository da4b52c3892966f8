#pragma once

class Desktop;

// What the grid's workbook methods need from the window that holds the grid: the result of
// the start-up probe, the desktop, and the progress panel.
class WorkbookLink {
  public:
    virtual ~WorkbookLink() = default;
    // False when the start-up probe could not write and read back a workbook.
    virtual bool excelWorks() const = 0;
    virtual Desktop& desktop() = 0;
    virtual void setProgressMaximum(int maximum) = 0;
    virtual void setProgress(int value) = 0;
    // The first imported cell arrived.
    virtual void importingCells() = 0;
    // Lets the window paint during long work; input waits.
    virtual void keepPainting() = 0;
};
