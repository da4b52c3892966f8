#include "dbfile/logentries.h"

#include "dbfile/scrambler.h"

#include <zlib.h>

namespace recovery {

namespace {

// The number a sealed entry is bound to: its log's id and its place in the log.
std::uint64_t entryNumber(const EntrySeal& seal)
{
    return (seal.logId << 32U) | seal.index;
}

void putU64(std::string& out, std::uint64_t v)
{
    putU32(out, static_cast<std::uint32_t>(v));
    putU32(out, static_cast<std::uint32_t>(v >> 32U));
}

void putHead(std::string& entry, std::string_view payload)
{
    std::string head;
    putU32(head, static_cast<std::uint32_t>(payload.size()));
    putU32(head, checksum(payload));
    entry.replace(0, EntryHeadBytes, head);
}

} // namespace

std::uint32_t checksum(std::string_view bytes)
{
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::size_t entrySize(bool sealed, std::size_t opsSize)
{
    return EntryHeadBytes + TimeBytes + opsSize + (sealed ? dbfile::SealedRecordOverhead : 0);
}

std::string makeEntry(const EntrySeal& seal, std::int64_t time, std::string_view ops)
{
    std::string entry(EntryHeadBytes, '\0');
    entry.reserve(entrySize(seal.key != nullptr, ops.size()));
    if (seal.key != nullptr) {
        std::string plain;
        plain.reserve(TimeBytes + ops.size());
        putU64(plain, static_cast<std::uint64_t>(time));
        plain += ops;
        entry += dbfile::sealRecord(*seal.key, plain, entryNumber(seal));
    } else {
        putU64(entry, static_cast<std::uint64_t>(time));
        entry += ops;
        dbfile::Scrambler(dbfile::Key::Database).apply(entry.data() + EntryHeadBytes, entry.size() - EntryHeadBytes, 0);
    }
    putHead(entry, std::string_view(entry).substr(EntryHeadBytes));
    return entry;
}

std::optional<OpenedEntry> openEntry(std::string& payload, const EntrySeal& seal, int version, std::string& opened)
{
    std::string_view plain;
    if (seal.key != nullptr) {
        std::optional<std::string> unsealed = dbfile::openRecord(*seal.key, payload, entryNumber(seal));
        if (!unsealed)
            return std::nullopt;
        opened = std::move(*unsealed);
        plain = opened;
    } else {
        dbfile::Scrambler(dbfile::Key::Database).apply(payload.data(), payload.size(), 0);
        plain = payload;
    }
    OpenedEntry entry;
    if (version >= 2) {
        if (plain.size() < TimeBytes)
            return std::nullopt;
        entry.time = static_cast<std::int64_t>(getLittleEndian(plain.substr(0, TimeBytes)));
        plain.remove_prefix(TimeBytes);
    }
    entry.ops = plain;
    return entry;
}

} // namespace recovery
