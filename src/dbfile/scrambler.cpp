/*
 * XORs database and button files with a repeating pattern built from a per-key text, one chunk of
 * ChunkSize bytes at a time. makePattern() turns the key text into a table of ChunkSize + 1 bytes,
 * built once per key as statics in the constructor and shared by every Scrambler. apply() works on
 * any slice of a stream given its offset, so a stream can be handled piece by piece, and
 * scrambleAll() runs it over a whole buffer.
 */
#include "dbfile/scrambler.h"

#include <algorithm>

namespace dbfile {

std::string_view keyText(Key key)
{
    return key == Key::Button ? std::string_view("qv%47!kwTRM3816XQ") : std::string_view("qv%47!kwTRM3816");
}

std::string scrambledMarker()
{
    // Each marker byte i is XORed with key byte (i + 1) mod key length, the same rule
    // makePattern() follows.
    const std::string_view key = keyText(Key::Database);
    std::string marker(PasswordMarker);
    for (std::size_t i = 0; i < marker.size(); ++i)
        marker[i] = static_cast<char>(marker[i] ^ key[(i + 1) % key.size()]);
    return marker;
}

namespace {

std::vector<unsigned char> makePattern(Key key)
{
    const std::string_view k = keyText(key);
    std::vector<unsigned char> pattern(Scrambler::ChunkSize + 1);
    // Position i takes key byte (i + 1) mod key length, so the pattern begins at the key's second
    // byte and wraps; the extra entry at ChunkSize serves an oversized last byte.
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<unsigned char>(k[(i + 1) % k.size()]);
    return pattern;
}

} // namespace

Scrambler::Scrambler(Key key)
{
    // Function-local statics: each pattern is built once, safely across threads, on first use.
    static const std::vector<unsigned char> database = makePattern(Key::Database);
    static const std::vector<unsigned char> button = makePattern(Key::Button);
    pattern_ = key == Key::Button ? &button : &database;
}

void Scrambler::apply(char* data, std::size_t size, std::uint64_t offset, std::uint64_t length) const
{
    // A stream of k MiB + 1 bytes ends in one chunk of 1 MiB + 1: its last byte takes
    // position ChunkSize + 1 of the chunk before instead of starting a new chunk.
    const bool oversizedTail = length != UnknownLength && length > ChunkSize && length % ChunkSize == 1;
    std::size_t done = 0;
    while (done < size) {
        const std::uint64_t at = offset + done;
        // With length 2097153, that is two chunks plus one, position 2097152 takes
        // pattern[ChunkSize] rather than pattern[0].
        if (oversizedTail && at == length - 1) {
            data[done] = static_cast<char>(static_cast<unsigned char>(data[done]) ^ (*pattern_)[ChunkSize]);
            ++done;
            continue;
        }
        const std::size_t inChunk = static_cast<std::size_t>(at % ChunkSize);
        std::size_t run = std::min(size - done, ChunkSize - inChunk);
        // Stops a run short of the last byte, which the branch above handles.
        if (oversizedTail && at + run > length - 1)
            run = static_cast<std::size_t>(length - 1 - at);
        char* p = data + done;
        const unsigned char* key = pattern_->data() + inChunk;
        for (std::size_t i = 0; i < run; ++i)
            p[i] = static_cast<char>(static_cast<unsigned char>(p[i]) ^ key[i]);
        done += run;
    }
}

void scrambleAll(std::string& bytes, Key key)
{
    // XOR undoes itself, so the same call scrambles and unscrambles.
    Scrambler(key).apply(bytes.data(), bytes.size(), 0, bytes.size());
}

} // namespace dbfile
