#pragma once

#include <QString>
#include <QStringList>

class Prompts;

// One use of the open or save dialog: set the properties, call ShowOpen or ShowSave,
// read the chosen name back. Shown through the prompts seam.
class cFileDialog {
  public:
    static constexpr int ReadOnlyFlag = 0x1;     // set after ShowOpen when the box was ticked
    static constexpr int HideReadOnlyFlag = 0x4; // the open dialog shows no read-only box
    static constexpr int AllowMultiSelect = 0x200;
    static constexpr int Explorer = 0x80000;

    explicit cFileDialog(Prompts& prompts) : prompts_(prompts) {}

    QString Filename;
    QString FileTitle;
    QString Filter; // "Qel Database (*.QEL)|*.QEL|": descriptions and patterns, each ended by '|'
    int FilterIndex = 1;
    QString DefaultExt;
    QString DialogTitle;
    QString InitDir;
    int flags = 0;
    int hwnd = 0;
    bool CancelError = false;

    void ShowOpen();
    void ShowSave();
    // Splits a multi-select result (folder, NUL, names separated by NULs, two NULs) or a
    // single path into the folder and the names; false for any other name.
    bool ParseMultiFileName(QString& sDir, QStringList& sFiles, int& lFileCount) const;

    // The filter as the platform's record takes it: every '|' a NUL, two NULs after.
    QString platformFilter() const;
    // The filter as the Qt dialog takes it: "Description (patterns);;...".
    QString qtFilter() const;

  private:
    Prompts& prompts_;
};
