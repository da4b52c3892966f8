// The grid's database file methods: List reads and writes its own table.
#include "grid/list.h"

#include "dbfile/dbreader.h"
#include "dbfile/dbwriter.h"
#include "grid/listhost.h"
#include "platform/prompts.h"
#include "qtconvert/qttext.h"

#include <filesystem>

namespace {

// Drops every trailing full stop, so "disk full.." becomes "disk full". The error then sits inside
// the longer save message, which ends with its own stop.
QString withoutFinalStop(QString text)
{
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// With no host there is no callback at all. Otherwise each report goes to the host with the
// unsigned counts cast to qint64.
dbfile::Progress progressTo(ListHost* host, bool saving)
{
    if (host == nullptr)
        return {};
    return [host, saving](std::uint64_t done, std::uint64_t total) {
        host->showFileProgress(static_cast<qint64>(done), static_cast<qint64>(total), saving);
    };
}

} // namespace

// Without a host nothing is shown; the caller's lastFileError_ is still kept.
void List::tellFileProblem(const QString& text)
{
    if (Prompts* p = host_ != nullptr ? &host_->prompts() : nullptr)
        p->message({text, {}, Prompts::Buttons::Ok, Prompts::Icon::Critical, 1});
}

// Reads the file into the grid. The grid's table and its file name stay as they were
// when the file cannot be opened, is no database, or its password was refused.
bool List::readDatabaseFile(const QString& Filename, bool buttonFile, const std::function<void(CellStore&)>& mend)
{
    // A button file skips the fileOpening signals and fileMatched.
    if (buttonFile)
        return readFile(Filename, true, mend);
    // fileOpening(true) and fileOpening(false) bracket the read even when it fails.
    emit fileOpening(true);
    const bool read = readFile(Filename, false, mend);
    emit fileOpening(false);
    // A mended open does not report the file as matching the one on disk.
    if (read && !mend)
        emit fileMatched(pathText(diskPath(Filename)));
    return read;
}

bool List::readFile(const QString& Filename, bool buttonFile, const std::function<void(CellStore&)>& mend)
{
    dbfile::ReadOptions options;
    // A button file uses the Button key and ignores any password it holds.
    options.key = buttonFile ? dbfile::Key::Button : dbfile::Key::Database;
    options.ignorePassword = buttonFile;
    // A stored password is accepted only when a host exists and confirms it; without a host the
    // answer is false.
    options.acceptPassword = [this](const std::string& stored) {
        return host_ != nullptr && host_->askDatabasePassword(toQt(stored));
    };
    if (!buttonFile) {
        // Only database files get this hook. Each typed password is converted to std::string and
        // passed to the reader's tryPassword.
        options.askSealPassword = [this](const std::function<bool(const std::string&)>& tryPassword) {
            if (host_ != nullptr)
                host_->askSealedPassword([&](const QString& typed) { return tryPassword(toStd(typed)); });
        };
    }
    options.progress = progressTo(host_, false);
    // The reader decides through beforeFill when the grid is emptied.
    options.beforeFill = [this] { ClearEntireList(); };
    const dbfile::ReadResult r = [&] {
        // Emptying the table and filling it are one transaction.
        const CellStore::Batch batch(store_);
        return dbfile::readDatabase(diskPath(Filename), store_, options);
    }();
    if (!r.opened()) {
        using Status = dbfile::ReadResult::Status;
        lastFileError_ = toQt(r.error);
        // Both password failures mark the open as refused. Every other failure is shown to the
        // user for database files only.
        lastOpenRefused_ = r.status == Status::PasswordRefused || r.status == Status::WrongPassword;
        // The password prompt has already told of every wrong password.
        if (!buttonFile && r.status != Status::PasswordRefused && r.status != Status::WrongPassword)
            tellFileProblem(lastFileError_);
        return false;
    }
    // The password is kept only for a password-format database file. A button file keeps neither a
    // password nor a seal key.
    document_.takeFile(toStd(Filename), r.passwordFormat, r.passwordFormat && !buttonFile ? r.password : std::string(),
                       buttonFile ? nullptr : r.sealKey);
    if (mend)
        mend(store_); // after the key is known: what mends an encrypted table is sealed with it
    // The selection is clamped to the new record count: record 40 selected in a file of 12 records
    // becomes 12.
    iSelected = std::min(iSelected, ListCount());
    TopOffset = 0;
    showWholeTable(); // the reader built the columns in the store
    if (!buttonFile)
        emit databaseRead();
    else
        ClearUndoRedo();
    // Even a successful open sets lastFileError_ to the damage report. It is only shown for a
    // damaged database file.
    lastFileError_ = toQt(r.damageReport(diskPath(Filename).string()));
    lastOpenRefused_ = false;
    if (!buttonFile && r.damaged())
        tellFileProblem(lastFileError_);
    return true;
}

// On success lastFileError_ is cleared. On failure the message is stored, and it is shown only
// when tellFailure is set.
bool List::writeDatabaseFile(const QString& Filename, bool passwordFormat, const QString& password, bool buttonFile,
                             bool tellFailure, std::shared_ptr<const dbfile::SealKey> key)
{
    dbfile::WriteOptions options;
    options.key = buttonFile ? dbfile::Key::Button : dbfile::Key::Database;
    options.passwordFormat = passwordFormat;
    // Scrambling follows the password format: plain files are written unscrambled.
    options.scrambled = passwordFormat;
    options.password = toStd(password);
    options.sealKey = std::move(key);
    options.progress = progressTo(host_, true);
    const std::filesystem::path path = diskPath(Filename);
    const dbfile::WriteResult w = dbfile::writeDatabase(path, store_, options);
    if (w.ok) {
        lastFileError_.clear();
        return true;
    }
    lastFileError_ = QStringLiteral("Could not save %1: %2. The file on disk has not been changed.")
                         .arg(pathText(path), withoutFinalStop(toQt(w.error)));
    if (tellFailure)
        tellFileProblem(lastFileError_);
    return false;
}

bool List::OpenFile(const QString& Filename)
{
    return readDatabaseFile(Filename, false);
}

bool List::OpenFile(const QString& Filename, const std::function<void(CellStore&)>& mend)
{
    return readDatabaseFile(Filename, false, mend);
}

bool List::OpenFileNOPASSWORD(const QString& Filename)
{
    return readDatabaseFile(Filename, true);
}

bool List::SaveFile(const QString& Filename, bool Encrypted)
{
    // Saving under another name, or encrypting for the first time, goes through SaveFileAs, which
    // asks for a new password. Otherwise an encrypted save reuses the stored password and seal
    // key.
    if (Filename != fileName() || (Encrypted && !isEncrypted()))
        return SaveFileAs(Filename, Encrypted);
    const bool saved = Encrypted ? writeDatabaseFile(Filename, true, filePassword(), false, true, sealKey())
                                 : writeDatabaseFile(Filename, false, {}, false, true);
    if (saved)
        emit fileMatched(pathText(diskPath(Filename)));
    return saved;
}

bool List::SaveFileAs(const QString& Filename, bool Encrypted)
{
    if (!Encrypted) {
        if (!writeDatabaseFile(Filename, false, {}, false, true))
            return false;
        // A plain save leaves the document with no password and no seal key.
        document_.takeFile(toStd(Filename), false, {}, nullptr);
        emit fileMatched(pathText(diskPath(Filename)));
        return true;
    }
    // The box starts ticked for a table that gets its first password or was encrypted.
    const bool firstPassword = !isEncrypted() || !dbfile::needsPassword(document_.password());
    const std::optional<ListHost::NewPassword> given =
        host_ != nullptr ? host_->askNewDatabasePassword(sealKey() != nullptr || firstPassword) : std::nullopt;
    // A cancelled prompt or a failed write returns false before fileMatched is emitted.
    if (!given || !saveNewPassword(Filename, *given))
        return false;
    emit fileMatched(pathText(diskPath(Filename)));
    // Said only once the file is safely on disk.
    if (Prompts* p = host_ != nullptr ? &host_->prompts() : nullptr)
        p->say(QStringLiteral("Saved"));
    emit savedWithNewPassword();
    return true;
}

// The no-password sentinel is never an encryption password: such a file is written classic.
bool List::saveNewPassword(const QString& Filename, const ListHost::NewPassword& given)
{
    // The file is encrypted only when the box is ticked and needsPassword accepts the typed
    // password.
    const bool encrypt = given.encrypt && dbfile::needsPassword(toStd(given.password));
    std::shared_ptr<const dbfile::SealKey> key;
    if (encrypt) {
        // A null key is reported as a lack of memory before anything is written.
        key = dbfile::SealKey::create(toStd(given.password), newKeyLimits);
        if (!key) {
            lastFileError_ = QStringLiteral("Could not save %1: there is not enough memory to derive the key. The file "
                                            "on disk has not been changed.")
                                 .arg(pathText(diskPath(Filename)));
            tellFileProblem(lastFileError_);
            return false;
        }
    }
    // An encrypted write passes an empty password with the key. A classic one passes the password
    // and no key.
    if (!writeDatabaseFile(Filename, true, encrypt ? QString() : given.password, false, true, key))
        return false;
    // The password of an encrypted table is not kept: its key is.
    document_.takeFile(toStd(Filename), true, encrypt ? std::string() : toStd(given.password), std::move(key));
    return true;
}

void List::forgetFile()
{
    // The document forgets its file before listeners hear of it.
    document_.forgetFile();
    emit fileForgotten();
}

QString List::fileName() const
{
    return toQt(document_.file());
}

QString List::filePassword() const
{
    return toQt(document_.password());
}

void List::adoptFileName(const QString& Filename)
{
    // Only the recorded name changes; the password and key stay.
    document_.renameFile(toStd(Filename));
}

bool List::SaveFileNOPASSWORD(const QString& Filename, bool /*Encrypted*/)
{
    // Written in password format with the current password under the Button key. A failure is
    // recorded but not shown, and Encrypted is ignored.
    return writeDatabaseFile(Filename, true, filePassword(), true, false);
}
