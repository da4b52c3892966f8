#include "mainwindow/recoverykeeper.h"

#include "dbfile/dbformat.h"
#include "grid/list.h"
#include "mainwindow/commandhost.h"
#include "mainwindow/filecommands.h"
#include "mainwindow/openatstart.h"
#include "platform/prompts.h"
#include "qtconvert/qttext.h"

#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QLocale>

#include <chrono>

namespace {

constexpr int kKeepIntervalMs = 1000;
// After a copy or log could not be written: tried again, but not every second.
constexpr int kRetryIntervalMs = 10000;
const QString kRecoverTitle = QStringLiteral("Recover Unsaved Changes");

QString whenText(const QDateTime& local)
{
    return QLocale().toString(local.date(), QLocale::LongFormat) + " at " + local.time().toString("HH:mm:ss");
}

QString recordedAtText(std::filesystem::file_time_type when)
{
    const auto system = std::chrono::file_clock::to_sys(when);
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
    return whenText(QDateTime::fromMSecsSinceEpoch(ms));
}

} // namespace

RecoveryKeeper::RecoveryKeeper(CommandHost& window, Prompts& prompts, const std::filesystem::path& root,
                               std::filesystem::path asideRoot)
    : window_(window), prompts_(prompts), asideRoot_(std::move(asideRoot))
{
    std::string why;
    session_ = recovery::Session::begin(root, &why);
    if (!session_) {
        sessionRefused_ = toQt(why);
        return;
    }
    session_->beginWithoutBase({});
    List& grid = window_.grid();
    subscription_ = grid.store().listen(eachChange([this](const TableChange& change) { record(change); }));
    connect(&grid, &List::fileMatched, this, [this](const QString& path) { fileMatched(path); });
    connect(&grid, &List::fileForgotten, this, [this] { fileForgotten(); });
    connect(&grid, &List::fileOpening, this, [this](bool opening) { opening_ = opening; });
    connect(&timer_, &QTimer::timeout, this, [this] { keep(); });
    timer_.start(kKeepIntervalMs);
}

RecoveryKeeper::~RecoveryKeeper()
{
    if (subscription_ >= 0)
        window_.grid().store().unlisten(subscription_);
}

QString RecoveryKeeper::currentFile() const
{
    const TableDocument& document = window_.document();
    return document.hasFile() ? pathText(diskPath(toQt(document.file()))) : QString();
}

void RecoveryKeeper::fileMatched(const QString& path)
{
    if (session_) {
        logKey_ = window_.grid().sealKey();
        session_->beginFromFile(toStd(path), logKey_);
        checkFailure();
    }
    recoveredTableLeft();
}

// The table recovered last is saved or closed: the next one may come.
void RecoveryKeeper::recoveredTableLeft()
{
    if (!holdingRecovered_)
        return;
    holdingRecovered_ = false;
    QTimer::singleShot(0, this, [this] { advance(); });
}

void RecoveryKeeper::fileForgotten()
{
    if (session_) {
        logKey_.reset();
        session_->beginWithoutBase({});
    }
    recoveredTableLeft();
}

void RecoveryKeeper::record(const TableChange& change)
{
    // A table opened read-only is never written: it has nothing to lose.
    if (!session_ || opening_ || window_.document().isReadOnly())
        return;
    if (window_.grid().sealKey() != logKey_) {
        // Nothing more goes under the old key: a copy sealed with the new one carries on.
        session_->beginWithoutBase(toStd(currentFile()));
        logKey_ = window_.grid().sealKey();
    }
    session_->record(window_.grid().store(), change);
    if (flushArmed_)
        return;
    // The changes of one turn of the event loop are written together, once it ends.
    flushArmed_ = true;
    QTimer::singleShot(0, this, [this] { flushTurn(); });
}

void RecoveryKeeper::flushTurn()
{
    flushArmed_ = false;
    if (!session_)
        return;
    session_->flushChanges();
    // A table without a base, or whose log cannot go on, gets a copy at once, not in a second.
    if (session_->wantsCopy())
        keep();
    checkFailure();
}

void RecoveryKeeper::keep()
{
    if (!session_)
        return;
    session_->copyFinished();
    session_->flushChanges();
    const bool unsaved = window_.document().isChanged();
    // A reader filling the table, or a copy being written, is let finish first.
    if (unsaved && session_->wantsCopy() && !session_->copyRunning() && !opening_ &&
        !window_.grid().store().batchOpen())
        beginCopy();
    checkFailure();
}

void RecoveryKeeper::beginCopy()
{
    const List& grid = window_.grid();
    dbfile::WriteOptions options;
    options.passwordFormat = true;
    options.password = grid.isEncrypted() ? toStd(grid.filePassword()) : std::string(dbfile::NoPasswordSentinel);
    options.sealKey = grid.sealKey(); // an encrypted table's copy and log are sealed with its key
    logKey_ = options.sealKey;
    session_->beginCopy(window_.grid().store(), options);
}

void RecoveryKeeper::checkFailure()
{
    const std::string failure = session_ ? session_->failure() : std::string();
    if (failure.empty()) {
        if (failureTold_)
            timer_.setInterval(kKeepIntervalMs);
        failureTold_ = false;
        return;
    }
    if (failureTold_)
        return;
    failureTold_ = true;
    timer_.setInterval(kRetryIntervalMs);
    // Told after the turn: a change may be under way when the write fails.
    QTimer::singleShot(0, this, [this, failure] {
        prompts_.say("Unsaved changes cannot be kept safe from a crash: " + toQt(failure) + ".",
                     Prompts::Icon::Exclamation);
    });
}

void RecoveryKeeper::offerWhenShown(const QString& fileToOpen)
{
    fileToOpen_ = fileToOpen.isEmpty() ? QString() : QFileInfo(fileToOpen).absoluteFilePath();
    window_.window().installEventFilter(this);
}

bool RecoveryKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window_.window() && event->type() == QEvent::Show) {
        window_.window().removeEventFilter(this);
        whenWindowFree(window_.window(), [this] { offerLeftCopies(); });
    }
    return false;
}

void RecoveryKeeper::endCleanly()
{
    timer_.stop();
    waiting_.clear();
    putOff_.clear();
    if (session_) {
        session_->drain();
        session_->end();
    }
    session_.reset();
}

QString RecoveryKeeper::tableName(const recovery::TableInfo& info) const
{
    return info.file.empty() ? QStringLiteral("an unsaved table") : toQt(info.file);
}

void RecoveryKeeper::offerLeftCopies()
{
    if (!started_) {
        started_ = true;
        if (!sessionRefused_.isEmpty())
            prompts_.say("Unsaved changes cannot be kept safe from a crash: " + sessionRefused_ + ".",
                         Prompts::Icon::Exclamation);
    }
    const std::filesystem::path root = session_ ? session_->folder().parent_path() : std::filesystem::path();
    if (!root.empty()) {
        recovery::Found found = recovery::findRecoverable(root, asideRoot_);
        for (const std::string& note : found.notes)
            prompts_.say(toQt(note), Prompts::Icon::Exclamation, kRecoverTitle);
        for (recovery::Recoverable& left : found.recoverable)
            waiting_.push_back(std::move(left));
    }
    advance();
}

// One thing at a time: each table left behind waits until the one recovered before it is
// saved or closed, and the file given at start waits for all of them.
void RecoveryKeeper::advance()
{
    if (advancing_ || holdingRecovered_)
        return;
    advancing_ = true;
    while (!holdingRecovered_ && !waiting_.empty()) {
        recovery::Recoverable left = std::move(waiting_.front());
        waiting_.pop_front();
        offer(left);
    }
    advancing_ = false;
    // The tables still waiting may be of the file now on screen, which may be saved before
    // their turn: they are kept as copies meanwhile.
    if (holdingRecovered_) {
        for (recovery::Recoverable& left : waiting_)
            recovery::keepWithoutFile(left);
    }
    if (holdingRecovered_ || fileToOpen_.isEmpty())
        return;
    const QString file = std::exchange(fileToOpen_, QString());
    whenWindowFree(window_.window(), [this, file] { window_.files().openGiven(file); });
}

void RecoveryKeeper::offer(recovery::Recoverable& left)
{
    // Its file may have been saved while it waited for its turn.
    if (const std::optional<std::string> note = recovery::setAsideIfFileChanged(left, asideRoot_)) {
        prompts_.say(toQt(*note), Prompts::Icon::Exclamation, kRecoverTitle);
        return;
    }
    const QString name = tableName(left.info);
    QString text = Prompts::programTitle() + " ended without saving the changes to " + name +
                   ".\r\nThey were last recorded on " + recordedAtText(left.recordedAt) + ".";
    using FileState = recovery::Recoverable::FileState;
    if (left.fileState == FileState::Changed)
        text += "\r\n\r\n" + name +
                " has been changed by another program since. Recovering keeps your version; the file on disk "
                "stays as it is until you save.";
    else if (left.fileState == FileState::Deleted)
        text += "\r\n\r\n" + name +
                " has been deleted since. Recovering keeps your version; saving writes the file "
                "again.";
    text += "\r\n\r\nRecover the changes? (Cancel asks again at the next start.)";
    const Prompts::Answer answer =
        prompts_.message({text, kRecoverTitle, Prompts::Buttons::YesNoCancel, Prompts::Icon::Question, 1});
    if (answer == Prompts::Answer::Yes) {
        takeBack(left);
        return;
    }
    if (answer == Prompts::Answer::No) {
        const Prompts::Answer sure =
            prompts_.message({"The unsaved changes to " + name + " will be lost for good.\r\n\r\nDelete them?",
                              kRecoverTitle, Prompts::Buttons::YesNo, Prompts::Icon::Exclamation, 2});
        if (sure == Prompts::Answer::Yes) {
            recovery::remove(left);
            return;
        }
    }
    putOff(left);
}

// Kept for the next start, and held until this program ends so that a second program started
// meanwhile does not ask again. A table kept as its file and logs is made a copy first: the
// file may be saved before the next start, and the logs would then fit it no more.
void RecoveryKeeper::putOff(recovery::Recoverable& left)
{
    recovery::keepWithoutFile(left);
    putOff_.push_back(std::move(left));
}

void RecoveryKeeper::takeBack(recovery::Recoverable& left)
{
    // The table on screen has nothing to lose here: it was saved, closed or never changed.
    recovery::ReplayResult replayed;
    const auto replay = [&left, &replayed, this](CellStore& store) {
        replayed = left.replayChanges(store, window_.grid().sealKey());
    };
    // The grid says it is opening while it reads and replays: nothing of it is logged.
    const FileCommands::Recovered how =
        window_.files().openRecovered(pathText(left.source()), toQt(left.info.file), replay);
    if (how == FileCommands::Recovered::Refused) {
        prompts_.say("The unsaved changes to " + tableName(left.info) +
                         " were kept; they are offered again at the next start.",
                     Prompts::Icon::Information, kRecoverTitle);
        putOff_.push_back(std::move(left));
        return;
    }
    if (how == FileCommands::Recovered::Failed) {
        prompts_.say(toQt(recovery::moveAside(left, asideRoot_)), Prompts::Icon::Exclamation, kRecoverTitle);
        return;
    }
    holdingRecovered_ = true;
    afterRecovery(left, replayed);
}

// The recovered table is this program's to keep safe now: its folder carries on when every
// change came back, else a copy of what came back begins at once.
void RecoveryKeeper::afterRecovery(recovery::Recoverable& left, const recovery::ReplayResult& replayed)
{
    logKey_ = window_.grid().sealKey();
    // A log that ended at a break is followed by nothing usable: the table is kept from here.
    if (replayed.complete && session_ && session_->adopt(left, logKey_))
        return;
    const QString name = tableName(left.info);
    if (replayed.damaged) {
        const QString reach = replayed.lastTime != 0
                                  ? "those recorded up to " +
                                        whenText(QDateTime::fromMSecsSinceEpoch(replayed.lastTime)) +
                                        " are back; later ones could not be read."
                                  : QStringLiteral("the changes recorded after its last whole copy could not be read.");
        const std::string aside = recovery::moveFolderAside(
            left.folder, asideRoot_, "Its recovery data in " + left.folder.string() + " is damaged");
        left.lock.reset();
        prompts_.say("Only part of the unsaved changes to " + name + " could be recovered: " + reach + "\r\n\r\n" +
                         toQt(aside),
                     Prompts::Icon::Exclamation, kRecoverTitle);
    } else {
        recovery::remove(left);
    }
    if (session_) {
        session_->beginWithoutBase(left.info.file);
        keep();
    }
}
