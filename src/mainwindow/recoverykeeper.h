#pragma once

#include "dbfile/recovery.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <memory>
#include <vector>

class CommandHost;
class Prompts;

// Keeps the main window's table safe from a crash for as long as it has changes not saved:
// a table opened or saved is its file plus a log of the changes made since, written at the
// end of every turn that made one; a table without a file (or whose log cannot go on) gets a
// whole copy, written on a thread. At start it offers what programs that ended without
// saving left behind, one table at a time, before the file given on the command line.
class RecoveryKeeper : public QObject {
  public:
    RecoveryKeeper(CommandHost& window, Prompts& prompts, const std::filesystem::path& root,
                   std::filesystem::path asideRoot);
    ~RecoveryKeeper() override;

    // Once the window first shows (after the general password): the tables left behind are
    // offered one after another, each once the table before it is saved or closed, and then
    // `fileToOpen` (empty: none) is opened as File > Open would.
    void offerWhenShown(const QString& fileToOpen = {});
    // Asks about the tables left behind now, one after another as above.
    void offerLeftCopies();
    // The program ends normally: no copy of this one stays.
    void endCleanly();
    // One turn of the timer: a copy is begun when the table needs one, a finished one noted.
    void keep();

    recovery::Session* session() const { return session_.get(); }
    // Tables found at start still waiting for their turn.
    std::size_t waitingOffers() const { return waiting_.size(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void record(const TableChange& change);
    void flushTurn();
    void fileMatched(const QString& path);
    void fileForgotten();
    void beginCopy();
    void checkFailure();
    void advance();
    void offer(recovery::Recoverable& left);
    void takeBack(recovery::Recoverable& left);
    void putOff(recovery::Recoverable& left);
    void recoveredTableLeft();
    void afterRecovery(recovery::Recoverable& left, const recovery::ReplayResult& replayed);
    QString currentFile() const;
    QString tableName(const recovery::TableInfo& info) const;

    CommandHost& window_;
    Prompts& prompts_;
    std::filesystem::path asideRoot_;
    std::unique_ptr<recovery::Session> session_;
    QString sessionRefused_; // why no session could be made
    QTimer timer_;
    int subscription_ = -1;
    bool flushArmed_ = false;                       // changes wait for the end of this turn
    bool opening_ = false;                          // a file is being read: its filling is no change of the user's
    bool failureTold_ = false;                      // the user knows the table is not safe
    std::shared_ptr<const dbfile::SealKey> logKey_; // the log and copies are sealed with it

    // The start: tables left behind, each offered once the table before is saved or closed,
    // then the file named on the command line.
    std::deque<recovery::Recoverable> waiting_;
    // Tables the user put off: held until this program ends, so that a second program
    // started meanwhile does not ask about them again.
    std::vector<recovery::Recoverable> putOff_;
    QString fileToOpen_;
    bool started_ = false;
    bool holdingRecovered_ = false; // a recovered table is on screen, not yet saved or closed
    bool advancing_ = false;
};
