// Any bytes given to the .QEL reader: it opens them or refuses them with a reason, and a
// table it opened whole is saved and read back unchanged.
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
