#pragma once

#include "dbfile/dbformat.h"
#include "table/textcodec.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class CellStore;

namespace dbfile {

class ByteSource;
class SealKey;

// Called now and then during long reads and writes (about every 50 ms): work done of total.
using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// How the cell lines of a file are cut into blocks and read on threads. Tests cut them
// small to put block ends everywhere.
struct BlockSplit {
    std::size_t blockSize = 1 << 20;
    int threads = -1; // -1: one per core (at most 4) for a file of several blocks; 0: none
};

struct ReadOptions {
    Key key = Key::Database;
    // Asked with the stored password of a protected file (never for none or the sentinel);
    // false refuses the file. Without it a protected file is refused.
    std::function<bool(const std::string& stored)> acceptPassword;
    bool ignorePassword = false; // button files: the password line is not asked for
    Progress progress;
    // Called once the file is accepted, just before the store is emptied and filled.
    std::function<void()> beforeFill;
    BlockSplit split;
    // An encrypted file: given a function that tries a password (true when it opens the
    // file), returns once one did or the user gave up. Without it the file is refused as
    // needing its password.
    std::function<void(const std::function<bool(const std::string& password)>& tryPassword)> askSealPassword;
};

struct ReadResult {
    // NeedsPassword: encrypted, and no way to ask for its password. WrongPassword: every
    // password tried was wrong. Damaged: an encrypted file whose bytes were changed.
    // NewerVersion: an encrypted file of a later format. TooCostly: an encrypted file whose
    // key derivation asks for more than is accepted. NotDatabase also for an encrypted file
    // that opened with its password but holds no table.
    enum class Status {
        Opened,
        CannotOpen,
        NotDatabase,
        TooLarge,
        PasswordRefused,
        NeedsPassword,
        WrongPassword,
        Damaged,
        NewerVersion,
        TooCostly
    };

    Status status = Status::CannotOpen;
    std::string error; // why it was not opened, for a person
    bool scrambled = false;
    bool passwordFormat = false;
    bool sealed = false;                    // the file is encrypted
    std::shared_ptr<const SealKey> sealKey; // its key, to save it again
    std::string password;                   // the stored password line, decoded
    Encoding encoding = Encoding::Windows1252;
    std::int64_t cells = 0;        // cells stored
    std::int64_t damagedLines = 0; // lines (or values) that could not be read
    std::int64_t cellsOutside = 0; // cells whose record or column lies outside the table
    bool truncated = false;        // the file ends in the middle of a line
    // Cells of the table read that hold a text, counted as they are read (a cell given
    // twice counts once).
    std::int64_t cellsWithText = 0;

    bool opened() const { return status == Status::Opened; }
    bool damaged() const { return damagedLines > 0 || cellsOutside > 0 || truncated; }
    // One sentence on what was left out of an opened file; empty when nothing was.
    std::string damageReport(const std::string& name) const;
};

// Reads a database file into `store`. The store is emptied only once the file has shown a
// valid header and its password was accepted; before that a failure leaves it untouched.
ReadResult readDatabase(const std::filesystem::path& file, CellStore& store, const ReadOptions& options = {});
// The same from bytes in memory (as stored on disk, scrambled or not).
ReadResult readDatabaseBytes(std::string_view bytes, CellStore& store, const ReadOptions& options = {},
                             const std::string& name = "The file");
// The same from any source of the file's bytes, each of which is read once.
ReadResult readDatabaseFrom(ByteSource& source, CellStore& store, const ReadOptions& options, const std::string& name);

} // namespace dbfile
