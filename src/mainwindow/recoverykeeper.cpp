#include "mainwindow/recoverykeeper.h"

#include "dbfile/dbformat.h"
#include "grid/list.h"
#include "grid/qttext.h"
#include "mainwindow/filecommands.h"
#include "mainwindow/frmitems.h"
#include "platform/prompts.h"

#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QLocale>

#include <chrono>

namespace {

constexpr int kKeepIntervalMs = 1000;
const QString kRecoverTitle = QStringLiteral("Recover Unsaved Changes");

QString recordedAtText(std::filesystem::file_time_type when)
{
    const auto system = std::chrono::file_clock::to_sys(when);
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
    return QLocale().toString(local.date(), QLocale::LongFormat) + " at " + local.time().toString("HH:mm:ss");
}

} // namespace

RecoveryKeeper::RecoveryKeeper(frmItems& window, Prompts& prompts, std::filesystem::path root,
                               std::filesystem::path asideRoot)
    : window_(window), prompts_(prompts), asideRoot_(std::move(asideRoot)), session_(recovery::Session::begin(root))
{
    if (!session_)
        return;
    subscription_ = window_.List1->store().subscribeEach([this](const TableChange& change) { record(change); });
    connect(&timer_, &QTimer::timeout, this, [this] { keep(); });
    timer_.start(kKeepIntervalMs);
}

RecoveryKeeper::~RecoveryKeeper()
{
    if (subscription_ >= 0)
        window_.List1->store().unsubscribeEach(subscription_);
}

QString RecoveryKeeper::currentFile() const
{
    const FileCommands* files = window_.fileCommands();
    if (window_.windowTitle() == QLatin1String("Database [ Unsaved ]") || files->NewFile.path.empty())
        return {};
    return toQt(files->NewFile.path);
}

void RecoveryKeeper::record(const TableChange& change)
{
    if (!session_)
        return;
    session_->record(window_.List1->store(), change);
    if (flushArmed_ || !session_->hasPendingChanges())
        return;
    // The changes of one turn of the event loop are written together, once it ends.
    flushArmed_ = true;
    QTimer::singleShot(0, this, [this] {
        flushArmed_ = false;
        if (!session_)
            return;
        session_->flushChanges();
        if (!session_->logBroken())
            return;
        // The log cannot go on: a new copy at once, not in a second; one begun before the
        // break would need the log it broke.
        session_->stopSnapshot();
        keep();
    });
}

void RecoveryKeeper::keep()
{
    if (!session_)
        return;
    session_->snapshotFinished(); // a finished copy's child is reaped
    const bool unsaved = window_.lblChangeStatus == QLatin1String("1") && !window_.isReadOnly();
    if (!unsaved) {
        if (copyBegun_ || session_->snapshotRunning())
            session_->discard();
        copyBegun_ = false;
        return;
    }
    session_->flushChanges();
    session_->syncSoon();
    // A copy being written is let finish: the log goes on from it.
    if (session_->snapshotRunning() || (session_->hasWholeCopy() && !session_->wantsSnapshot()))
        return;
    beginCopy();
}

void RecoveryKeeper::beginCopy()
{
    const QString file = currentFile();
    if (!described_ || file != describedFile_) {
        described_ = session_->describe(recovery::describeFile(toStd(file)));
        describedFile_ = file;
    }
    const List& grid = *window_.List1;
    dbfile::WriteOptions options;
    options.passwordFormat = true;
    options.password = grid.isEncrypted() ? toStd(grid.filePassword()) : std::string(dbfile::NoPasswordSentinel);
    if (session_->snapshot(grid.store(), options))
        copyBegun_ = true;
}

void RecoveryKeeper::offerWhenShown()
{
    window_.installEventFilter(this);
}

bool RecoveryKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window_ && event->type() == QEvent::Show) {
        window_.removeEventFilter(this);
        QTimer::singleShot(0, this, [this] { offerLeftCopies(); });
    }
    return false;
}

void RecoveryKeeper::endCleanly()
{
    timer_.stop();
    if (session_)
        session_->end();
    session_.reset();
}

QString RecoveryKeeper::tableName(const recovery::TableInfo& info) const
{
    return info.file.empty() ? QStringLiteral("an unsaved table") : QFileInfo(toQt(info.file)).fileName();
}

void RecoveryKeeper::offerLeftCopies()
{
    std::filesystem::path root = session_ ? session_->folder().parent_path() : std::filesystem::path();
    if (root.empty())
        return;
    recovery::Found found = recovery::findRecoverable(root, asideRoot_);
    for (const std::string& aside : found.movedAside)
        prompts_.say(toQt(aside), Prompts::Icon::Exclamation, kRecoverTitle);
    for (recovery::Recoverable& left : found.recoverable)
        offer(left);
}

void RecoveryKeeper::offer(recovery::Recoverable& left)
{
    const QString name = tableName(left.info);
    QString text = Prompts::programTitle() + " ended without saving the changes to " + name +
                   ".\r\nThey were last recorded on " + recordedAtText(left.recordedAt) + ".";
    if (left.fileChangedSince)
        text += "\r\n\r\n" + name +
                " has been changed by another program since. Recovering keeps your version; the file on disk "
                "stays as it is until you save.";
    text += "\r\n\r\nRecover the changes? (Cancel asks again at the next start.)";
    const Prompts::Answer answer =
        prompts_.message({text, kRecoverTitle, Prompts::Buttons::YesNoCancel, Prompts::Icon::Question, 1});
    if (answer == Prompts::Answer::Yes) {
        const auto replay = [&left](CellStore& store) { left.replayChanges(store); };
        if (window_.fileCommands()->openRecovered(pathText(left.snapshot()), toQt(left.info.file), replay)) {
            recovery::remove(left);
        } else {
            prompts_.say(toQt(recovery::moveAside(left, asideRoot_)), Prompts::Icon::Exclamation, kRecoverTitle);
        }
        return;
    }
    if (answer != Prompts::Answer::No)
        return;
    const Prompts::Answer sure =
        prompts_.message({"The unsaved changes to " + name + " will be lost for good.\r\n\r\nDelete them?",
                          kRecoverTitle, Prompts::Buttons::YesNo, Prompts::Icon::Exclamation, 2});
    if (sure == Prompts::Answer::Yes)
        recovery::remove(left);
}
