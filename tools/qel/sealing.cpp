/*
 * Opens a source table for the encrypt and decrypt commands and for info, and turns the reader's
 * statuses into an exit code with a one-line message. Every password comes from one
 * PasswordSource, drawn in turn. readSource installs two callbacks: one checks a classic password
 * against the stored one, and one hands an encrypted file's password to the reader. convert then
 * draws the new password for encryption from the same source. sealedRefusal is checked before the
 * classic password status, so that encrypted files get their own messages.
 */
#include "sealing.h"

#include "dbfile/dbwriter.h"
#include "dbfile/sealedfile.h"
#include "table/cellstore.h"

namespace qeltool {

namespace {

constexpr int kBadInput = 1;
constexpr int kPasswordRefused = 2;
constexpr int kReadWithWarning = 3;

// Reads IN for a conversion: a classic password or an encrypted file's, from `next`.
std::optional<Outcome> readSource(const std::string& in, CellStore& store, dbfile::ReadResult& r,
                                  const PasswordSource& next)
{
    dbfile::ReadOptions options;
    bool asked = false;
    // Records that a password was requested, so that a refusal can say "wrong" rather than
    // "protected". When standard input has no password left, this returns false.
    options.acceptPassword = [&](const std::string& stored) {
        asked = true;
        const std::optional<std::string> given = next();
        return given && *given == stored;
    };
    askSealedPassword(options, next);
    r = dbfile::readDatabase(in, store, options);
    // Encrypted files are judged first. Only a refused classic file falls through to the message
    // below.
    if (auto refusal = sealedRefusal(r, in))
        return refusal;
    if (r.status == dbfile::ReadResult::Status::PasswordRefused)
        return Outcome{kPasswordRefused, asked ? "wrong database password for " + in
                                               : in + " is protected by a database password; give it on standard "
                                                      "input"};
    if (!r.opened())
        return Outcome{kBadInput, r.error};
    return std::nullopt;
}

} // namespace

void askSealedPassword(dbfile::ReadOptions& options, PasswordSource next)
{
    // The reader's try function is called at most once, with one password. When `next` yields
    // nothing, it is not called at all.
    options.askSealPassword = [next = std::move(next)](const std::function<bool(const std::string&)>& tryPassword) {
        if (const std::optional<std::string> given = next())
            tryPassword(*given);
    };
}

std::optional<Outcome> sealedRefusal(const dbfile::ReadResult& r, const std::string& file)
{
    using Status = dbfile::ReadResult::Status;
    // Files that are not encrypted, and encrypted files that did open, are no refusal. The caller
    // handles them.
    if (!r.sealed || r.opened())
        return std::nullopt;
    switch (r.status) {
    case Status::NeedsPassword:
    case Status::PasswordRefused:
        return Outcome{kPasswordRefused, file + " is encrypted and needs its password; give it with --password-stdin"};
    case Status::WrongPassword:
        return Outcome{kPasswordRefused, file + ": " + r.error};
    case Status::NotDatabase:
    case Status::TooLarge:
    case Status::NewerVersion:
    case Status::TooCostly:
        return Outcome{kBadInput, r.error}; // these name the file themselves
    default:
        // Any other status gets the file name as a prefix.
        return Outcome{kBadInput, file + ": " + r.error};
    }
}

std::string formatLine(const dbfile::ReadResult& r)
{
    // A file that is not sealed, or has no key, counts as classic. A scrambled classic file gets
    // the " (scrambled)" suffix.
    if (!r.sealed || !r.sealKey)
        return std::string("format: classic") + (r.scrambled ? " (scrambled)" : "");
    const dbfile::KdfLimits limits = r.sealKey->limits();
    // Whole mebibytes print as MiB, anything else as KiB. For example, 67108864 bytes gives "64
    // MiB", and 1572864 bytes gives "1536 KiB".
    const bool mebibytes = limits.memoryBytes % (1 << 20) == 0;
    const std::string memory = mebibytes ? std::to_string(limits.memoryBytes >> 20) + " MiB"
                                         : std::to_string(limits.memoryBytes >> 10) + " KiB";
    return "format: encrypted (Argon2id: " + std::to_string(limits.operations) + " passes, " + memory +
           "; XChaCha20-Poly1305)";
}

Outcome convert(bool encrypt, const std::string& in, const std::string& out, const PasswordSource& next)
{
    CellStore store;
    dbfile::ReadResult r;
    if (auto refusal = readSource(in, store, r, next))
        return *refusal;
    dbfile::WriteOptions options;
    // The output is neither scrambled nor protected by a classic password. Its only protection is
    // sealKey, so decrypt writes an unprotected file.
    options.scrambled = false;
    options.passwordFormat = false;
    if (encrypt) {
        // The new password is drawn after any password the source file consumed. A missing or
        // empty password is refused.
        const std::optional<std::string> password = next();
        if (!password || password->empty())
            return {kPasswordRefused, "give the new password on standard input, after " + in + "'s own if it has one"};
        options.sealKey = dbfile::SealKey::create(*password, dbfile::KdfLimits::interactive());
        // A null key is reported as a lack of memory for key derivation.
        if (!options.sealKey)
            return {kBadInput, "not enough memory to derive the key"};
    }
    const dbfile::WriteResult w = dbfile::writeDatabase(out, store, options);
    if (!w.ok)
        return {kBadInput, "could not write " + out + ": " + w.error};
    // A damaged source is still written, but the command exits with 3. The report is cut before
    // its " What could" part, which keeps only the description of the damage.
    if (r.damaged()) {
        const std::string report = r.damageReport(in);
        return {kReadWithWarning, report.substr(0, report.find(" What could"))};
    }
    return {};
}

} // namespace qeltool
