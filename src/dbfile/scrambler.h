#pragma once

#include "dbfile/dbformat.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace dbfile {

std::string_view keyText(Key key);
// The first three bytes of every scrambled file (the same for both keys).
std::string scrambledMarker();

// The XOR scrambler of database and button files, applied to a stream piece by piece.
// Only the stream's very last byte depends on the stream's length (it belongs to an
// oversized last chunk when the length is 1 MiB * k + 1), so a writer that does not yet
// know the length keeps its last byte back until it does.
class Scrambler {
  public:
    static constexpr std::size_t ChunkSize = 1048576;
    static constexpr std::uint64_t UnknownLength = std::numeric_limits<std::uint64_t>::max();

    explicit Scrambler(Key key);

    // XORs `size` bytes that stand at `offset` of a stream of `length` bytes.
    void apply(char* data, std::size_t size, std::uint64_t offset, std::uint64_t length = UnknownLength) const;

  private:
    // pattern_[i]: the key byte for position i + 1 of a chunk, for i up to ChunkSize;
    // built once per key and shared.
    const std::vector<unsigned char>* pattern_;
};

// Scrambles (or unscrambles) a whole stream held in memory.
void scrambleAll(std::string& bytes, Key key);

} // namespace dbfile
