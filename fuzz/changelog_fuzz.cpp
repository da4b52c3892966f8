// Any change log replayed onto a table: it never crashes, hangs or grows the table past what its
// bytes can describe; it stops at the first entry that is torn, damaged or a break, and an entry
// goes in whole or not at all, so the table after a replay is the table after its whole entries.
#include "basetable.h"
#include "sametable.h"
#include "scratchfolder.h"

#include "dbfile/changelog.h"
#include "dbfile/logentries.h"
#include "dbfile/sealedfile.h"
#include "table/cellstore.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint64_t kLogId = 0x51654c21;

const std::shared_ptr<const dbfile::SealKey>& fuzzKey()
{
    static const auto key = dbfile::SealKey::create("fuzz", dbfile::KdfLimits::minimum());
    return key;
}

void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// A log of ours around the given ops, one entry each, as the writer makes them.
std::string makeLog(const std::vector<std::string_view>& entries, std::size_t count, bool sealed)
{
    std::string log(sealed ? recovery::SealedHeaders[1] : recovery::PlainHeaders[1]);
    if (sealed)
        recovery::putU32(log, static_cast<std::uint32_t>(kLogId));
    for (std::size_t i = 0; i < count; ++i) {
        const recovery::EntrySeal seal{sealed ? fuzzKey().get() : nullptr, kLogId, i};
        log += recovery::makeEntry(seal, 1'700'000'000'000 + static_cast<std::int64_t>(i), entries[i]);
    }
    return log;
}

// Ops of one entry after another, each after its size (2 bytes, little-endian).
std::vector<std::string_view> splitEntries(std::string_view bytes)
{
    std::vector<std::string_view> entries;
    while (bytes.size() >= 2) {
        const std::size_t size = static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8U;
        bytes.remove_prefix(2);
        entries.push_back(bytes.substr(0, size));
        bytes.remove_prefix(std::min(size, bytes.size()));
    }
    return entries;
}

struct Replayed {
    CellStore table;
    recovery::ReplayResult result;
};

Replayed replayBytes(const std::string& log, const CellStore& base, bool sealed)
{
    static const ScratchFolder scratch;
    const std::string file = scratch.file("fuzz.log");
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(log.data(), static_cast<std::streamsize>(log.size()));
    Replayed replayed{base, {}};
    replayed.result = recovery::replay(file, replayed.table, sealed ? fuzzKey() : nullptr);
    return replayed;
}

void checkShape(const Replayed& replayed, const CellStore& base, std::size_t logBytes)
{
    const recovery::ReplayResult& r = replayed.result;
    if (r.complete && r.damaged)
        fail("a replay that ended cleanly says it met damage");
    const CellStore& table = replayed.table;
    if (table.listCount() < 1 || table.columnCount() < 1 || table.columnCount() > CellStore::MaxColumns)
        fail("a replay left a table without records or columns, or with too many columns");
    // Every record a replay adds was described by one byte of the log at least.
    if (static_cast<std::size_t>(table.listCount()) > static_cast<std::size_t>(base.listCount()) + logBytes)
        fail("a replay added more records than its log describes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // Byte 0: bit 0 gives the rest as the log's bytes themselves, else as the ops of entries that
    // are wrapped here as the writer wraps them (so mutations reach the ops past the checksums);
    // bit 1 seals them; byte 1 is the table's shape.
    const bool raw = (data[0] & 1U) != 0;
    const bool sealed = (data[0] & 2U) != 0;
    const CellStore base = baseTable(data[1]);
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);

    const std::vector<std::string_view> entries = raw ? std::vector<std::string_view>{} : splitEntries(rest);
    const std::string log = raw ? std::string(rest) : makeLog(entries, entries.size(), sealed);
    const Replayed replayed = replayBytes(log, base, sealed);
    checkShape(replayed, base, log.size());

    const Replayed again = replayBytes(log, base, sealed);
    if (again.result.entries != replayed.result.entries || again.result.complete != replayed.result.complete ||
        again.result.damaged != replayed.result.damaged || again.result.lastTime != replayed.result.lastTime)
        fail("the same log replayed twice gives two results");
    requireSameTable(replayed.table, again.table, "the same log replayed twice", true);
    if (raw)
        return 0;

    const recovery::ReplayResult& r = replayed.result;
    if (r.entries > static_cast<int>(entries.size()) || r.complete != (r.entries == static_cast<int>(entries.size())))
        fail("a replay counts other entries than the log holds");
    if (r.damaged && r.entries == static_cast<int>(entries.size()))
        fail("a replay met damage after the last entry");
    // Its whole entries alone give the same table: the entry it stopped at left nothing behind.
    const Replayed whole = replayBytes(makeLog(entries, static_cast<std::size_t>(r.entries), sealed), base, sealed);
    if (!whole.result.complete || whole.result.entries != r.entries || whole.result.lastTime != r.lastTime)
        fail("the entries a replay applied do not replay whole on their own");
    requireSameTable(whole.table, replayed.table, "the entries applied before the one refused", true);
    return 0;
}
