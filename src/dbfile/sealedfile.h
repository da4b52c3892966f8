#pragma once

// The encrypted .QEL file: the classic file's plain text (unscrambled, without the password
// lines), sealed under a key derived from the database password.
//
//   offset size
//   0      24   "QeL encrypted database\r\n"            the magic line
//   24     1    format version, 1
//   25     1    algorithms, 1: Argon2id 1.3 key, XChaCha20-Poly1305 (IETF) chunks
//   26     8    Argon2id operations limit, little-endian (8 as written; at most 32 read)
//   34     8    Argon2id memory limit in bytes, little-endian (64 MiB as written; at most
//               256 MiB read, and passes times memory at most 4 times what is written)
//   42     4    chunk size in bytes, little-endian (1 MiB as written by the program)
//   46     16   salt of the key derivation, random per password
//   62     16   nonce prefix, random per save
//   78     16   key check: the tag of an empty message sealed with chunk number 2^64 - 1
//   94          the chunks
//
// The plain text is cut into chunks of the chunk size; the last one holds the rest (0 bytes
// up to the chunk size) and there is always at least one. Chunk i is sealed with the nonce
// prefix followed by i (8 bytes, little-endian) as its nonce, and the 78 header bytes before
// the key check followed by one byte, 1 for the last chunk and 0 for the others, as its
// additional data; on disk it is its ciphertext followed by its 16-byte tag. So a chunk
// cannot be moved, repeated or dropped, nor the file cut at a chunk's end, without a tag
// failing. The key check tells a wrong password from a damaged file; the password itself is
// never stored.

#include "dbfile/linereader.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace dbfile {

inline constexpr std::string_view SealedMagic = "QeL encrypted database\r\n";
inline constexpr std::size_t SealedHeaderSize = 94;
inline constexpr std::size_t SealedTagSize = 16;
inline constexpr std::uint32_t SealedChunkSize = 1 << 20;

// Argon2id limits of the key derivation.
struct KdfLimits {
    std::uint64_t operations = 0;
    std::uint64_t memoryBytes = 0;

    // What the program uses: 8 passes over 64 MiB and, on this machine, a fifth to half of
    // a second.
    static KdfLimits interactive();
    // The least Argon2id allows: for tests, which derive many keys.
    static KdfLimits minimum();
    // Whether a file's header may ask for these: at most 4 times what the program writes,
    // so that a forged header cannot make each password tried cost minutes and gigabytes:
    // at most 32 passes, at most 256 MiB, and passes times memory at most 4 times the
    // program's (8 passes over 256 MiB, or 32 over 64 MiB).
    bool accepted() const;
};

// Why a header was refused.
enum class SealedHeaderFault {
    None,
    Damaged,      // no header of any version
    NewerVersion, // a format version after 1, written by a newer program
    TooCostly,    // a key derivation past what is accepted (KdfLimits::accepted)
};

struct SealedHeader {
    KdfLimits limits;
    std::uint32_t chunkSize = SealedChunkSize;
    std::array<unsigned char, 16> salt{};
    std::array<unsigned char, 16> noncePrefix{};
    std::array<unsigned char, 16> keyCheck{};
    std::string bytes; // the header as on disk

    // nullopt when `bytes` (the file's first bytes) hold no valid header; `fault` then says why.
    static std::optional<SealedHeader> parse(std::string_view bytes, SealedHeaderFault* fault = nullptr);
};

// The key of an encrypted table, derived from its password and salt. Held in guarded
// memory (locked, never swapped out, zeroed when freed) while the table is open.
class SealKey {
  public:
    // A key for a new password: a fresh salt. nullptr when there is not enough memory.
    static std::shared_ptr<const SealKey> create(std::string_view password, KdfLimits limits);
    // The key a file's header asks for; nullptr when the password does not fit the header.
    static std::shared_ptr<const SealKey> unlock(std::string_view password, const SealedHeader& header);
    ~SealKey();
    SealKey(const SealKey&) = delete;
    SealKey& operator=(const SealKey&) = delete;

    const unsigned char* bytes() const { return key_; }
    KdfLimits limits() const { return limits_; }
    const std::array<unsigned char, 16>& salt() const { return salt_; }

  private:
    SealKey() = default;
    static std::shared_ptr<SealKey> derive(std::string_view password, const std::array<unsigned char, 16>& salt,
                                           KdfLimits limits);
    unsigned char* key_ = nullptr;
    KdfLimits limits_;
    std::array<unsigned char, 16> salt_{};
};

// True when the bytes begin with the magic line of an encrypted file.
bool looksSealed(std::string_view head);

// One small record sealed under a table's key (an entry of a log kept beside the table): a
// random 24-byte nonce, the ciphertext, its 16-byte tag. `number` (the record's place in
// its log) is bound to it, so records cannot be moved or swapped unnoticed.
inline constexpr std::size_t SealedRecordOverhead = 24 + SealedTagSize;
std::string sealRecord(const SealKey& key, std::string_view plain, std::uint64_t number);
// The record's plain text; nullopt when it was changed, moved or sealed under another key.
std::optional<std::string> openRecord(const SealKey& key, std::string_view sealed, std::uint64_t number);

class ChunkCipher;

// Seals a stream of plain text and hands the sealed file's bytes on.
class Sealer {
  public:
    using Sink = std::function<bool(const char*, std::size_t)>;

    Sealer(std::shared_ptr<const SealKey> key, Sink sink, std::uint32_t chunkSize = SealedChunkSize);
    ~Sealer();
    Sealer(const Sealer&) = delete;
    Sealer& operator=(const Sealer&) = delete;
    // Seals the bytes, whole chunks on helper threads, and hands them to the sink in order
    // (the header first); the bytes are not changed.
    bool write(const char* data, std::size_t size);
    // Seals what is left as the last chunk and hands it on.
    bool finish();

  private:
    class Queue;
    bool sealHeld(std::uint64_t chunk, bool last);
    bool handOnQueued();
    bool handOn(const char* sealed, std::size_t size, const std::array<unsigned char, SealedTagSize>& tag);

    std::shared_ptr<const SealKey> key_;
    Sink sink_;
    std::string header_;
    std::array<unsigned char, 16> noncePrefix_{};
    std::unique_ptr<ChunkCipher> cipher_;
    std::unique_ptr<Queue> queue_;
    std::uint32_t chunkSize_;
    std::string held_; // the chunk begun, or a whole one that may be the last
    std::uint64_t chunk_ = 0;
    bool headerWritten_ = false;
};

// The plain text of an encrypted file, read from the raw file. Each chunk is checked as it
// is read, and one that fails ends the stream with an error; verifyUnread() then checks
// those no read came to, so a reader that took the whole stream without an error has read
// an authentic file. A chunk asked for whole is opened straight into the caller's buffer;
// the few that reads share in part are kept, as a block of lines usually ends in the chunk
// where the next block begins.
class SealedSource : public ByteSource {
  public:
    SealedSource(const ByteSource& raw, const SealedHeader& header, std::shared_ptr<const SealKey> key);
    ~SealedSource() override;
    SealedSource(const SealedSource&) = delete;
    SealedSource& operator=(const SealedSource&) = delete;

    // False when the file's length cannot be the header and chunks.
    bool wellShaped() const { return shapeOk_; }
    // Checks every chunk no read has opened yet (on `threads` threads); false when one fails.
    bool verifyUnread(int threads = 2) const;

    std::size_t read(char* data, std::size_t size) override;
    std::uint64_t length() const override { return length_; }
    std::string head(std::size_t count) override;
    std::size_t readAt(char* data, std::size_t size, std::uint64_t offset, std::string& error) const override;
    // A chunk failed while it was being read.
    bool failed() const { return failed_; }

  private:
    using Plain = std::shared_ptr<const std::string>;
    struct OpenedChunk;
    // Reads chunk `index` into `plain` (its plain size) and opens it there.
    bool openChunk(std::uint64_t index, char* plain, std::string& error) const;
    std::shared_ptr<OpenedChunk> keptChunk(std::uint64_t index, bool create) const;
    Plain openedChunk(std::uint64_t index, std::string& error) const;
    std::uint64_t chunkOffset(std::uint64_t index) const;
    std::uint64_t chunkPlainSize(std::uint64_t index) const;

    const ByteSource& raw_;
    SealedHeader header_;
    std::shared_ptr<const SealKey> key_;
    std::unique_ptr<ChunkCipher> cipher_;
    bool shapeOk_ = false;
    std::uint64_t chunks_ = 0;
    std::uint64_t length_ = 0;
    std::uint64_t offset_ = 0;
    std::unique_ptr<std::atomic<bool>[]> checked_; // per chunk: opened and found authentic
    mutable std::atomic<bool> failed_{false};
    mutable std::mutex mutex_;
    mutable std::deque<std::shared_ptr<OpenedChunk>> opened_;
};

} // namespace dbfile
