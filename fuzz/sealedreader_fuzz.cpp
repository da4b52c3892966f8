// The reader of encrypted .QEL files. Given as stored, any bytes are opened or refused with
// a reason, and an opened table is saved and read back unchanged. Given as plain text, the
// text is sealed here: it opens exactly when the plain file opens, as the same table, and
// the same file with one byte changed or cut short opens never.
#include "sametable.h"

#include "dbfile/dbreader.h"
#include "dbfile/dbwriter.h"
#include "dbfile/sealedfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kPassword = "fuzz";

const std::shared_ptr<const dbfile::SealKey>& fuzzKey()
{
    static const auto key = dbfile::SealKey::create(kPassword, dbfile::KdfLimits::minimum());
    return key;
}

dbfile::ReadOptions withPassword()
{
    dbfile::ReadOptions options;
    options.askSealPassword = [](const std::function<bool(const std::string&)>& tryPassword) {
        tryPassword(kPassword);
    };
    return options;
}

void fail(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "%s %s\n", what, detail.c_str());
    std::abort();
}

std::string seal(const CellStore& table, std::uint32_t chunkSize)
{
    dbfile::WriteOptions write;
    write.sealKey = fuzzKey();
    write.sealChunkSize = chunkSize;
    std::string sealed;
    const dbfile::WriteResult written = dbfile::encodeDatabase(table, write, sealed);
    if (!written.ok)
        fail("an opened table could not be sealed:", written.error);
    return sealed;
}

// Stored bytes: refused with a reason, or a table that survives a sealed save.
void readStored(const std::string& bytes)
{
    CellStore table;
    const dbfile::ReadResult read = dbfile::readDatabaseBytes(bytes, table, withPassword(), "fuzz.QEL");
    if (!read.opened()) {
        if (read.error.empty())
            fail("a refused file has no reason");
        return;
    }
    if (!read.sealed || read.damaged() || dbfile::findUnstorableText(table, {}))
        return;
    CellStore reread;
    if (!dbfile::readDatabaseBytes(seal(table, dbfile::SealedChunkSize), reread, withPassword()).opened())
        fail("a sealed save does not open");
    requireSameTable(table, reread, "the sealed reader");
}

// Plain text sealed here, then read whole, with a byte flipped and cut short.
void readSealedPlain(const std::string& plain, std::uint8_t mode)
{
    CellStore expected;
    dbfile::ReadOptions classic;
    const bool plainOpens = dbfile::readDatabaseBytes(plain, expected, classic).opened();
    if (!plainOpens || dbfile::findUnstorableText(expected, {}))
        return;
    const std::uint32_t chunkSize = 1 + static_cast<std::uint32_t>(mode >> 2) * 7;
    const std::string sealed = seal(expected, chunkSize);
    CellStore table;
    const dbfile::ReadResult read = dbfile::readDatabaseBytes(sealed, table, withPassword());
    if (!read.opened())
        fail("a sealed table does not open:", read.error);
    requireSameTable(expected, table, "the sealed reader");
    const std::size_t at = plain.size() * 7919 % sealed.size();
    std::string flipped = sealed;
    flipped[at] = static_cast<char>(flipped[at] ^ (1 << (mode & 7)));
    CellStore untouched;
    if (dbfile::readDatabaseBytes(flipped, untouched, withPassword()).opened())
        fail("a changed byte went unnoticed at", std::to_string(at));
    if (dbfile::readDatabaseBytes(sealed.substr(0, at), untouched, withPassword()).opened())
        fail("a cut went unnoticed at", std::to_string(at));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks how the rest is taken: bit 0 as a stored file, else as plain text
    // to seal, its high bits the chunk size.
    const std::uint8_t mode = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((mode & 1) != 0)
        readStored(bytes);
    else
        readSealedPlain(bytes, mode);
    return 0;
}
