// Any bytes given to the .QEL reader: it opens them or refuses them with a reason, the
// same however its lines are cut into blocks and threads, and a table it opened whole is
// saved and read back unchanged.
#include "sametable.h"

#include "dbfile/dbreader.h"
#include "dbfile/dbwriter.h"
#include "dbfile/scrambler.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks how the rest is read; the rest is a file's plain text, scrambled
    // here unless bit 0 says it is given as stored, so mutations land on the lines themselves.
    const std::uint8_t mode = data[0];
    const bool asStored = (mode & 1) != 0;
    const bool acceptPassword = (mode & 2) != 0;
    const dbfile::Key key = (mode & 4) != 0 ? dbfile::Key::Button : dbfile::Key::Database;
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!asStored)
        dbfile::scrambleAll(bytes, key);

    dbfile::ReadOptions options;
    options.key = key;
    options.ignorePassword = (mode & 8) != 0;
    options.acceptPassword = [acceptPassword](const std::string&) { return acceptPassword; };
    CellStore table;
    const dbfile::ReadResult read = dbfile::readDatabaseBytes(bytes, table, options, "fuzz.QEL");
    if (!read.opened()) {
        if (read.error.empty()) {
            std::fprintf(stderr, "a refused file has no reason\n");
            std::abort();
        }
        return 0;
    }
    // The high bits pick small blocks, so that block ends fall inside lines and records.
    dbfile::ReadOptions split = options;
    split.split = dbfile::BlockSplit{1 + static_cast<std::size_t>(mode >> 4) * 3, (mode & 16) != 0 ? 2 : 0};
    CellStore splitTable;
    const dbfile::ReadResult splitRead = dbfile::readDatabaseBytes(bytes, splitTable, split, "fuzz.QEL");
    if (!splitRead.opened() || splitRead.cells != read.cells || splitRead.damagedLines != read.damagedLines ||
        splitRead.cellsOutside != read.cellsOutside || splitRead.truncated != read.truncated ||
        splitRead.encoding != read.encoding) {
        std::fprintf(stderr, "reading in blocks of %zu gives another result\n", split.split.blockSize);
        std::abort();
    }
    requireSameTable(table, splitTable, "the .QEL reader in small blocks", true);
    if (read.damaged() || dbfile::findUnstorableText(table, read.password))
        return 0;

    dbfile::WriteOptions write;
    write.key = key;
    write.scrambled = read.scrambled;
    write.passwordFormat = read.passwordFormat;
    write.password = read.password;
    std::string saved;
    const dbfile::WriteResult written = dbfile::encodeDatabase(table, write, saved);
    if (!written.ok) {
        std::fprintf(stderr, "an opened table could not be saved: %s\n", written.error.c_str());
        std::abort();
    }
    dbfile::ReadOptions again;
    again.key = key;
    again.ignorePassword = options.ignorePassword;
    again.acceptPassword = [](const std::string&) { return true; };
    CellStore reread;
    const dbfile::ReadResult back = dbfile::readDatabaseBytes(saved, reread, again, "fuzz.QEL");
    if (!back.opened() || back.damaged()) {
        std::fprintf(stderr, "a saved table does not open whole: %s\n", back.error.c_str());
        std::abort();
    }
    requireSameTable(table, reread, "the .QEL reader");
    return 0;
}
