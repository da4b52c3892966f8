#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

class FolderWalk;
class Prompts;
class SettingsStore;
class CommandHost;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

// The database file search window beside the main window. Search mode walks a chosen drive
// for "*.QEL" files, List mode lists those under System/Qel/; a double-click (or a
// character key) on a found file opens it in the main window.
class frmFileSearch : public QWidget {
    Q_OBJECT

  public:
    frmFileSearch(CommandHost& window, Prompts& prompts, SettingsStore& settings);

    void openSearch(); // cmdFindFiles
    void openList();   // cmdList
    void find();       // the Find button
    void stopSearch(); // the Stop button, and a change of drive
    void selectEntry(int row);
    void openEntry(int row);
    // True while a walk is on its way.
    bool walking() const { return walksRunning_ > 0; }

    QLabel* Label1 = nullptr;
    QLabel* lblDrive = nullptr; // Label1's last word, after a drive list wider than its gap
    QLabel* Files = nullptr;    // the pattern; empty is the stop mark
    QComboBox* Drives = nullptr;
    QLabel* Status = nullptr;
    QListWidget* FileList = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* FileNumber = nullptr;
    QLabel* FundFileNumber = nullptr;
    QLabel* LastFoundFile = nullptr;
    QPushButton* Find = nullptr;
    QPushButton* StopSearch = nullptr;

    // Set to "Cancel" when the user cancels the main window's "Save Changes?" meanwhile.
    QString cancelMark;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void placeDriveWord();

  private:
    void reset(bool searchMode);
    void fillDrives();
    void applyStoredGeometry();
    void storeGeometry();
    void placeMainWindowBeside();
    void layoutControls();
    struct CaptionLine {
        int margin = 0;
        int filesAt = 0;
        int drivesAt = 0;
        int drives = 0; // the drive list's width
        int word = 0;   // the width of lblDrive
    };
    CaptionLine captionLine() const;
    int captionLineWidth() const;
    void layoutCaption();
    void clearResults();
    // Walks `folder` for the pattern in Files; false when the walk was ended by a close
    // or by a newer walk before it was done.
    bool walkFolder(const QString& folder);
    void showWalk(const FolderWalk& walk);
    void showUnreadableDrive();

    CommandHost& window_;
    Prompts& prompts_;
    SettingsStore& settings_;
    // Each walk knows its number; closing the window or starting another walk ends it.
    std::uint64_t walkNumber_ = 0;
    int walksRunning_ = 0;
};
