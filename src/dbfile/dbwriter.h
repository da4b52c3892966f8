#pragma once

#include "dbfile/dbreader.h"
#include "dbfile/sealedfile.h"

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

class CellStore;

namespace dbfile {

// How the records are cut into batches that are turned into text on threads. Tests cut
// them small to put batch ends everywhere.
struct WriteSplit {
    int records = 0;  // records a batch holds; 0: about 2 MiB of text each
    int threads = -1; // -1: one per core (at most 4) for a table of several batches; 0: none
};

struct WriteOptions {
    Key key = Key::Database;
    bool scrambled = true;      // a scrambled file always has the password lines
    bool passwordFormat = true; // write "#@#" and the password line
    std::string password;
    // Set: the file is encrypted with this key (neither scrambled nor with the password
    // lines, which the flags above then do not ask for).
    std::shared_ptr<const SealKey> sealKey;
    std::uint32_t sealChunkSize = SealedChunkSize; // tests cut chunks small
    Progress progress;                             // records written of all records
    WriteSplit split;
    // Set from another thread: the write stops at its next batch and the old file stays.
    const std::atomic<bool>* cancel = nullptr;
};

struct WriteResult {
    bool ok = false;
    std::string error;   // why nothing was written
    int errorNumber = 0; // the system's, when the disk refused the file
    Encoding encoding = Encoding::Windows1252;
};

// Text a database file cannot carry: a line feed anywhere (a CR alone reads back as it
// was), and in a caption also "||" or a final '|' (they would cut the header apart).
// Everything else is written, so every table the reader opened can be saved again.
bool isStorableCellText(std::string_view text);
bool isStorableCaption(std::string_view text);

// The first text of the table that cannot be written, described for a person.
std::optional<std::string> findUnstorableText(const CellStore& store, const std::string& password);

// Writes the table to `file` through a temporary file beside it; on failure the old
// file is left as it was and the result names the reason.
WriteResult writeDatabase(const std::filesystem::path& file, const CellStore& store, const WriteOptions& options);
// The file's bytes in memory (tests and small tables).
WriteResult encodeDatabase(const CellStore& store, const WriteOptions& options, std::string& bytes);

} // namespace dbfile
