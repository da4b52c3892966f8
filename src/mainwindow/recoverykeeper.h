#pragma once

#include "dbfile/recovery.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <filesystem>
#include <memory>

class frmItems;
class Prompts;

// Keeps a recovery copy of the main window's table for as long as it has changes not saved,
// renewed within a second of a change, and offers the copies that programs which ended
// without saving left behind, once the window shows.
class RecoveryKeeper : public QObject {
  public:
    RecoveryKeeper(frmItems& window, Prompts& prompts, std::filesystem::path root, std::filesystem::path asideRoot);
    ~RecoveryKeeper() override;

    // Asks about each copy left behind: Yes opens it, No deletes it after a second question,
    // Cancel (or Escape) keeps it for the next start.
    void offerLeftCopies();
    // The same once the window first shows (after the general password), before anything
    // else waiting for the show: call it after those are set up.
    void offerWhenShown();
    // The program ends normally: no copy of this one stays.
    void endCleanly();
    // One turn of the timer: a copy of a changed table is begun, a finished one noted, and
    // the copy of a table with nothing left to lose deleted.
    void keep();

    recovery::Session* session() const { return session_.get(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void record(const TableChange& change);
    void beginCopy();
    void offer(recovery::Recoverable& left);
    QString tableName(const recovery::TableInfo& info) const;
    QString currentFile() const;

    frmItems& window_;
    Prompts& prompts_;
    std::filesystem::path asideRoot_;
    std::unique_ptr<recovery::Session> session_;
    QTimer timer_;
    int subscription_ = -1;
    bool copyBegun_ = false;  // so one may be on disk
    bool flushArmed_ = false; // changes wait for the end of this turn
    QString describedFile_;
    bool described_ = false;
};
