#pragma once

// A change log on disk, as ChangeLog writes it and replay() reads it:
//
//   header    "QeL Desktop change log 2\n", or for an encrypted table's log
//             "QeL Desktop sealed change log 2\n" followed by the log's id (4 bytes)
//   entries   one after another up to the end of the file, each:
//               4  payload size, 1 up to maxPayload()
//               4  CRC-32 of the payload
//                  the payload
//
// A payload is the time the entry was recorded (8 bytes, milliseconds since 1970) followed by
// the ops of one turn. It is scrambled like a table's file, from its first byte; in a sealed
// log it is sealed as one record numbered by the log's id and the entry's place (sealedfile.h),
// so that entries cannot be moved or swapped. A version 1 log is the same without the times.
// Numbers are little-endian.
//
// An op is its code (one byte, see Op) and its fields. A text is its length (4) and its bytes;
// a cell is its text, colour (4) and flags (1: bold 1, italic 2, underlined 4); a record is the
// number of its cells that are not empty (1) and each of them as its column (1) and cell.

#include "dbfile/changelog.h"
#include "dbfile/sealedfile.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace recovery {

enum class Op : std::uint8_t {
    CellSet = 1,      // record (4), column (1), cell
    RecordSet,        // record (4), the record
    RecordsInserted,  // first (4), count (4), the records
    RecordsRemoved,   // first (4), count (4)
    ColumnInserted,   // column (1), caption (text), width (4)
    ColumnsRemoved,   // first (1), count (1)
    ColumnSet,        // column (1), caption (text), width (4)
    Break,            // a change the log could not carry: it ends here
    RecordsReordered, // count (4), then for each place from the first the record (4) that came to it
};

// Index i: version i + 1.
inline constexpr std::array<std::string_view, 2> PlainHeaders = {"QeL Desktop change log 1\n",
                                                                 "QeL Desktop change log 2\n"};
inline constexpr std::array<std::string_view, 2> SealedHeaders = {"QeL Desktop sealed change log 1\n",
                                                                  "QeL Desktop sealed change log 2\n"};
inline constexpr int LogVersion = 2; // the one written
inline constexpr std::size_t LogIdBytes = 4;
inline constexpr std::size_t EntryHeadBytes = 8;
inline constexpr std::size_t TimeBytes = 8;

// The largest payload the writer makes; anything larger is damage, never read.
constexpr std::size_t maxPayload(bool sealed)
{
    return ChangeLog::MaxEntryBytes + TimeBytes + (sealed ? dbfile::SealedRecordOverhead : 0);
}

inline void putU32(std::string& out, std::uint32_t v)
{
    for (unsigned shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFFU));
}

inline std::uint64_t getLittleEndian(std::string_view bytes)
{
    std::uint64_t v = 0;
    for (std::size_t i = bytes.size(); i > 0; --i)
        v = (v << 8U) | static_cast<unsigned char>(bytes[i - 1]);
    return v;
}

std::uint32_t checksum(std::string_view bytes);

// How an entry is kept from prying eyes: sealed with `key` as record `index` of log `logId`,
// or scrambled when there is no key.
struct EntrySeal {
    const dbfile::SealKey* key = nullptr;
    std::uint64_t logId = 0;
    std::uint64_t index = 0;
};

// The bytes of one entry of the version written, head and payload.
std::string makeEntry(const EntrySeal& seal, std::int64_t time, std::string_view ops);
std::size_t entrySize(bool sealed, std::size_t opsSize);

struct OpenedEntry {
    std::int64_t time = 0; // 0 in a version 1 log
    std::string_view ops;
};
// The time and ops of an entry's checked payload, unscrambled in place or unsealed into
// `opened`; nullopt when the seal does not open or the payload cannot hold the time.
std::optional<OpenedEntry> openEntry(std::string& payload, const EntrySeal& seal, int version, std::string& opened);

} // namespace recovery
