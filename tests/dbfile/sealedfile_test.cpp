/*
 * Tests the password-encrypted ("sealed") database format from writer to reader. Tables are
 * encoded with a seal key derived from a password, read back through a password callback, and
 * compared cell by cell with tableDifference. Helpers decrypt a sealed file directly through
 * SealedHeader, SealKey::unlock and SealedSource, so its plain text can be compared byte for byte
 * with the classic unsealed encoding of the same table. The tests vary chunk sizes and thread
 * splits, check chunks against libsodium itself, flip, cut and reorder bytes, bound the header's
 * key-derivation cost, and cover the on-disk writer, single sealed records and the recovery copy.
 */
#include "dbfile/dbreader.h"
#include "dbfile/dbwriter.h"
#include "dbfile/recovery.h"
#include "dbfile/sealedfile.h"
#include "support/sametable.h"
#include "support/tempfolder.h"
#include "table/cellstore.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <cstring>

#include <fstream>
#include <iterator>
#include <random>

using namespace dbfile;

namespace {

// The one right password: testKey derives from it by default and every trying() list that should
// succeed contains it.
constexpr std::string_view kPassword = "correct horse";
// Exact message expected for any change past the header, so a test can tell real damage from a
// refused password.
constexpr std::string_view kDamaged = "The file is damaged or was altered; nothing was opened.";

// Deterministic for a given rng, so a failing seed reproduces. Roughly one cell in three (rng() %
// 3 == 0) stays empty; the others get a word from the list plus a number 0..999. The words include
// '#', a lone carriage return, surrounding spaces and non-ASCII text, which the encoding must
// carry through unchanged.
CellStore randomTable(std::mt19937& rng, int records, int columns)
{
    static const char* const words[] = {"Anna", "555-0101", "a#b#c", "Zoë", "€ 12,50", "x", "  spaced  ", "\r"};
    CellStore s;
    s.setHeader(1, "First");
    for (int c = 2; c <= columns; ++c)
        s.appendColumn(50 + c, "Col " + std::to_string(c));
    // Rows 1..records are filled below, so the table is taken to hold one row before this call;
    // with records == 1 nothing is added.
    s.addRows(records - 1);
    for (int r = 1; r <= records; ++r) {
        for (int c = 1; c <= columns; ++c) {
            if (rng() % 3 == 0)
                continue;
            std::string text = std::string(words[rng() % std::size(words)]) + std::to_string(rng() % 1000);
            s.setCell(r, c, Cell{text, static_cast<std::uint32_t>(rng() % 0xffffff), rng() % 2 == 0, false, true});
        }
    }
    return s;
}

// Three rows and two columns with row 2 left empty; its strings are the ones the test for leaked
// plain text searches the sealed bytes for.
CellStore smallTable()
{
    CellStore s;
    s.setHeader(1, "Secret caption");
    s.appendColumn(90, "Phone");
    s.addRows(2);
    s.setCell(1, 1, Cell{"Confidential text", 255, true, false, false});
    s.setCell(3, 2, Cell{"555-0199", 0, false, true, false});
    return s;
}

// KdfLimits::minimum keeps each derivation cheap enough to call many times per test. Two calls
// with the same password still give keys that cannot open each other's data, as the record test
// checks with openRecord(*testKey(), ...).
std::shared_ptr<const SealKey> testKey(std::string_view password = kPassword)
{
    return SealKey::create(password, KdfLimits::minimum());
}

// The default chunk size of 64 bytes makes even the small table span several chunks. A failed
// encode is only an EXPECT, so the test goes on with whatever bytes were produced.
std::string sealed(const CellStore& s, std::shared_ptr<const SealKey> key, std::uint32_t chunkSize = 64)
{
    WriteOptions o;
    o.sealKey = std::move(key);
    o.sealChunkSize = chunkSize;
    std::string bytes;
    EXPECT_TRUE(encodeDatabase(s, o, bytes).ok);
    return bytes;
}

// The reference text: neither scrambled nor in the password format, it is what a sealed file's
// decrypted content must equal exactly.
std::string classicPlain(const CellStore& s)
{
    WriteOptions o;
    o.scrambled = false;
    o.passwordFormat = false;
    std::string bytes;
    EXPECT_TRUE(encodeDatabase(s, o, bytes).ok);
    return bytes;
}

// Tries each password in turn, as a person typing until one is right or giving up.
ReadOptions trying(std::vector<std::string> passwords)
{
    ReadOptions o;
    // The list is copied into the callback. Passwords are offered in order until tryPassword
    // accepts one; if none does the reader sees WrongPassword, and an empty list acts as a
    // cancelled prompt (PasswordRefused in the refusal test).
    o.askSealPassword = [passwords](const std::function<bool(const std::string&)>& tryPassword) {
        for (const std::string& p : passwords) {
            if (tryPassword(p))
                return;
        }
    };
    return o;
}

ReadResult readInto(std::string_view bytes, CellStore& store, const ReadOptions& options)
{
    // "f" is the name the reader quotes in its error messages, e.g. "f is encrypted and needs its
    // password."
    return readDatabaseBytes(bytes, store, options, "f");
}

// The plain text an encrypted file holds, read back through its key.
std::string plainTextOf(const std::string& bytes, std::string_view password)
{
    // Decrypts the whole plain length in one readAt from offset 0, then requires verifyUnread as
    // well, so every chunk of the file has been through its key before the text is trusted for
    // comparison.
    const MemorySource raw(bytes);
    const auto header = SealedHeader::parse(bytes);
    EXPECT_TRUE(header.has_value());
    SealedSource source(raw, *header, SealKey::unlock(password, *header));
    EXPECT_TRUE(source.wellShaped());
    std::string plain(source.length(), '\0');
    std::string error;
    EXPECT_EQ(source.readAt(plain.data(), plain.size(), 0, error), plain.size());
    EXPECT_TRUE(source.verifyUnread());
    return plain;
}

TEST(SealedFileTest, RandomTablesComeBackExactlyWithTheRightPassword)
{
    // seed % 5 picks the chunk size, so seeds 1..10 use each size twice, from one-byte chunks up
    // to SealedChunkSize.
    const std::uint32_t chunkSizes[] = {1, 7, 64, 4096, SealedChunkSize};
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        std::mt19937 rng(seed);
        const CellStore table = randomTable(rng, 1 + static_cast<int>(rng() % 60), 1 + static_cast<int>(rng() % 8));
        const std::uint32_t chunk = chunkSizes[seed % std::size(chunkSizes)];
        const std::string bytes = sealed(table, testKey(), chunk);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", chunk " + std::to_string(chunk));
        // Sealing must wrap exactly the classic encoding, byte for byte, not a variant of it.
        EXPECT_EQ(plainTextOf(bytes, kPassword), classicPlain(table));
        // Blocks of lines read on two threads, cut at chunk edges, inside chunks, across them.
        for (const std::size_t block : {std::size_t{0}, std::size_t{chunk}, std::size_t{37}, std::size_t{300}}) {
            SCOPED_TRACE("block " + std::to_string(block));
            // The first offer is wrong, so every read also goes through a refused password before
            // the right one.
            ReadOptions options = trying({"wrong", std::string(kPassword)});
            // Block 0 leaves options.split as it is; the others cut lines into blocks of that size
            // read on two threads, one of them aligned with the chunk edges.
            if (block > 0)
                options.split = {block, 2};
            CellStore back;
            const ReadResult r = readInto(bytes, back, options);
            ASSERT_TRUE(r.opened()) << r.error;
            EXPECT_TRUE(r.sealed);
            EXPECT_FALSE(r.damaged());
            EXPECT_EQ(tableDifference(table, back, {EmptyCells::AsStored}), "");
        }
    }
}

// Where the threads meet: records turned into text by the writer's workers, chunks sealed
// on the sealer's threads, read back in blocks on the reader's; seeded, every shape at once.
TEST(SealedFileTest, WriterBatchesSealedChunksAndReaderBlocksMeetOnEveryThread)
{
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        // Multiplying by 7919 keeps these tables different from the first test's seeds 1..10.
        std::mt19937 rng(seed * 7919);
        const CellStore table = randomTable(rng, 1 + static_cast<int>(rng() % 400), 1 + static_cast<int>(rng() % 6));
        WriteOptions o;
        o.sealKey = testKey();
        o.sealChunkSize = 1 + static_cast<std::uint32_t>(rng() % 300);
        // Writer batches of 1..40 records with 0..3 threads; the reader below uses blocks of
        // 1..500 bytes with 0..2 threads, so every combination of the two splits meets over the
        // seeds.
        o.split = {1 + static_cast<int>(rng() % 40), static_cast<int>(rng() % 4)};
        std::string bytes;
        ASSERT_TRUE(encodeDatabase(table, o, bytes).ok);
        ReadOptions r = trying({std::string(kPassword)});
        r.split = {1 + rng() % 500, static_cast<int>(rng() % 3)};
        SCOPED_TRACE("seed " + std::to_string(seed) + ", chunk " + std::to_string(o.sealChunkSize) + ", batch " +
                     std::to_string(o.split.records) + "x" + std::to_string(o.split.threads) + ", block " +
                     std::to_string(r.split.blockSize) + "x" + std::to_string(r.split.threads));
        EXPECT_EQ(plainTextOf(bytes, kPassword), classicPlain(table));
        CellStore back;
        const ReadResult result = readInto(bytes, back, r);
        ASSERT_TRUE(result.opened()) << result.error;
        EXPECT_EQ(tableDifference(table, back, {EmptyCells::AsStored}), "");
    }
}

// The chunks are libsodium's XChaCha20-Poly1305 as the format says (nonce: the prefix and
// the chunk's number; additional data: the header before the key check and the last mark),
// both ways: what the program writes opens with libsodium, and what libsodium seals opens.
TEST(SealedFileTest, ChunksAreXChaCha20Poly1305AsTheFormatSays)
{
    constexpr std::size_t kChunk = 40;
    const auto key = testKey();
    std::mt19937 rng(7);
    const CellStore table = randomTable(rng, 12, 3);
    const std::string bytes = sealed(table, key, kChunk);
    const auto header = SealedHeader::parse(bytes);
    ASSERT_TRUE(header.has_value());
    const std::string plain = classicPlain(table);
    // Example: a 100-byte plain text gives 100 / 40 + 1 = 3 chunks of 40, 40 and 20 bytes; an
    // 80-byte text also gives 3, the last one empty.
    const std::size_t chunks = plain.size() / kChunk + 1; // the last holds the rest, maybe nothing
    // Sealing adds only the header and one tag per chunk, with no other framing.
    ASSERT_EQ(bytes.size(), SealedHeaderSize + plain.size() + chunks * SealedTagSize);
    // A 24-byte XChaCha nonce: 16 bytes of the header's prefix, then the chunk number
    // little-endian; chunk 1 gives n[16] = 1 and zeros after it.
    const auto nonceOf = [&](std::uint64_t i) {
        std::array<unsigned char, 24> n{};
        std::memcpy(n.data(), header->noncePrefix.data(), 16);
        for (int b = 0; b < 8; ++b)
            n[16 + b] = static_cast<unsigned char>(i >> (8 * b));
        return n;
    };
    // The last-chunk byte in the additional data means a file that stops at an earlier chunk
    // boundary fails authentication instead of reading as a shorter table.
    const auto adOf = [&](bool last) { return bytes.substr(0, 78) + (last ? '\1' : '\0'); };
    std::string opened;
    std::string resealed = bytes.substr(0, SealedHeaderSize);
    for (std::size_t i = 0; i < chunks; ++i) {
        const std::size_t size = std::min(kChunk, plain.size() - i * kChunk);
        // Chunk i starts after the header at i * (40 + tag size): its ciphertext comes first and
        // its detached tag follows at in + size.
        const auto* in =
            reinterpret_cast<const unsigned char*>(bytes.data()) + SealedHeaderSize + i * (kChunk + SealedTagSize);
        const std::string ad = adOf(i + 1 == chunks);
        const auto* adBytes = reinterpret_cast<const unsigned char*>(ad.data());
        std::string part(size, '\0');
        auto* out = reinterpret_cast<unsigned char*>(part.data());
        // libsodium returns 0 only if the tag matches this key, nonce and additional data.
        ASSERT_EQ(crypto_aead_xchacha20poly1305_ietf_decrypt_detached(out, nullptr, in, size, in + size, adBytes,
                                                                      ad.size(), nonceOf(i).data(), key->bytes()),
                  0)
            << "chunk " << i;
        opened += part;
        std::array<unsigned char, SealedTagSize> tag{};
        // Re-encrypts the opened part in place with the same key and nonce; since that is
        // deterministic, the rebuilt file must equal the program's bytes exactly.
        crypto_aead_xchacha20poly1305_ietf_encrypt_detached(out, tag.data(), nullptr, out, size, adBytes, ad.size(),
                                                            nullptr, nonceOf(i).data(), key->bytes());
        resealed += part;
        resealed.append(reinterpret_cast<const char*>(tag.data()), tag.size());
    }
    EXPECT_EQ(opened, plain);
    EXPECT_EQ(resealed, bytes); // same nonces and key: the same bytes
    // "Fyrst" has the same length as "First", so the altered text splits into the same number of
    // chunks.
    std::string altered = plain;
    altered.replace(altered.find("First"), 5, "Fyrst");
    // Keeps the program's header, so the reader derives the same key, but every chunk is sealed by
    // libsodium; opening it shows the reader accepts standard XChaCha20-Poly1305 output, not only
    // its own writer's.
    std::string libsodiumFile = bytes.substr(0, SealedHeaderSize);
    for (std::size_t i = 0; i < chunks; ++i) {
        std::string part = altered.substr(i * kChunk, std::min(kChunk, altered.size() - i * kChunk));
        auto* out = reinterpret_cast<unsigned char*>(part.data());
        const std::string ad = adOf(i + 1 == chunks);
        std::array<unsigned char, SealedTagSize> tag{};
        crypto_aead_xchacha20poly1305_ietf_encrypt_detached(out, tag.data(), nullptr, out, part.size(),
                                                            reinterpret_cast<const unsigned char*>(ad.data()),
                                                            ad.size(), nullptr, nonceOf(i).data(), key->bytes());
        libsodiumFile += part;
        libsodiumFile.append(reinterpret_cast<const char*>(tag.data()), tag.size());
    }
    CellStore back;
    ASSERT_TRUE(readInto(libsodiumFile, back, trying({std::string(kPassword)})).opened());
    CellStore expected = table;
    expected.setHeader(1, "Fyrst");
    EXPECT_EQ(tableDifference(expected, back, {EmptyCells::AsStored}), "");
}

// Pieces of every size, across and along chunk edges, seal to the same plain text; a sink
// that fails anywhere fails the writing and nothing waits for ever.
TEST(SealedFileTest, TheSealerTakesPiecesOfAnySizeAndStopsWhenTheSinkFails)
{
    std::mt19937 rng(11);
    // 20000 random lowercase letters, over 300 chunks of 64 bytes.
    std::string plain(20000, '\0');
    for (char& c : plain)
        c = static_cast<char>('a' + rng() % 26);
    const auto key = testKey();
    // The sink refuses any write that would take the total past failAfter and keeps what came
    // before. Pieces are 0..699 bytes one time in three and 0..69 otherwise, so writes may be
    // empty, smaller than a chunk or span many. Writing stops at the first refusal, and success
    // needs finish() too.
    const auto sealWith = [&](std::size_t failAfter, std::string& out) {
        Sealer sealer(
            key,
            [&](const char* data, std::size_t size) {
                if (out.size() + size > failAfter)
                    return false;
                out.append(data, size);
                return true;
            },
            64);
        bool ok = true;
        for (std::size_t at = 0; at < plain.size() && ok;) {
            const std::size_t n = std::min<std::size_t>(plain.size() - at, rng() % 3 == 0 ? rng() % 700 : rng() % 70);
            ok = sealer.write(plain.data() + at, n);
            at += n;
        }
        return ok && sealer.finish();
    };
    std::string whole;
    // npos is never exceeded, so this sealing must succeed and serve as the reference.
    ASSERT_TRUE(sealWith(std::string::npos, whole));
    EXPECT_EQ(plainTextOf(whole, kPassword), plain);
    for (const std::size_t failAfter :
         {std::size_t{0}, std::size_t{93}, std::size_t{200}, std::size_t{5000}, whole.size() - 17, whole.size() - 1}) {
        std::string cut;
        EXPECT_FALSE(sealWith(failAfter, cut)) << failAfter;
        // The sink never appends past its limit, so a failed run leaves at most failAfter bytes.
        EXPECT_LE(cut.size(), failAfter);
    }
}

TEST(SealedFileTest, SavingAgainWithTheOpenedKeyKeepsThePasswordButNotTheBytes)
{
    const CellStore table = smallTable();
    const std::string first = sealed(table, testKey());
    CellStore back;
    const ReadResult r = readInto(first, back, trying({std::string(kPassword)}));
    ASSERT_TRUE(r.opened());
    ASSERT_TRUE(r.sealKey);
    // Saves with the key the reader returned, without asking for the password again; the plain
    // text must still open with the original password.
    const std::string second = sealed(back, r.sealKey);
    EXPECT_NE(first, second); // a fresh nonce per save
    EXPECT_EQ(first.substr(0, 62), second.substr(0, 62)) << "same limits, chunk size and salt";
    EXPECT_EQ(plainTextOf(second, kPassword), classicPlain(table));
}

TEST(SealedFileTest, TheHeaderNamesTheFormatAndTheKeyDerivation)
{
    const std::string bytes = sealed(smallTable(), testKey(), 4096);
    // The file opens with a readable text line naming the format, checked before any parsing.
    EXPECT_TRUE(bytes.starts_with("QeL encrypted database\r\n"));
    const auto header = SealedHeader::parse(bytes);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->limits.operations, KdfLimits::minimum().operations);
    EXPECT_EQ(header->limits.memoryBytes, KdfLimits::minimum().memoryBytes);
    EXPECT_EQ(header->chunkSize, 4096u);
    // The interactive setting asks for 64 MiB, while every key in these tests uses the cheaper
    // minimum.
    EXPECT_EQ(KdfLimits::interactive().memoryBytes, 64u << 20);
}

TEST(SealedFileTest, NeitherThePlainTextNorThePasswordIsInTheFile)
{
    const CellStore table = smallTable();
    // Checked at a small chunk size and at the default, for table text, captions, the password and
    // fragments of the classic encoding.
    for (const std::uint32_t chunk : {64u, SealedChunkSize}) {
        const std::string bytes = sealed(table, testKey(), chunk);
        for (const std::string_view secret :
             {"Confidential", "Secret caption", "555-0199", "Phone", "correct horse", "horse", "\\\\2|#", "#255#100"})
            EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    }
}

TEST(SealedFileTest, RefusalsSayWhyAndLeaveTheOpenTableAlone)
{
    const std::string bytes = sealed(smallTable(), testKey());
    struct Case {
        const char* what;
        ReadOptions options;
        ReadResult::Status status;
        std::string error;
    };
    const Case cases[] = {
        {"nobody to ask", ReadOptions{}, ReadResult::Status::NeedsPassword, "f is encrypted and needs its password."},
        {"wrong passwords", trying({"", "Correct horse", "correct horse "}), ReadResult::Status::WrongPassword,
         "The password is not right."},
        {"cancelled", trying({}), ReadResult::Status::PasswordRefused, "The database password was not accepted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The store already holds a table with one extra cell; comparing with `before` shows that
        // a refused read changes nothing in it.
        CellStore open = smallTable();
        open.setCell(1, 2, Cell{"kept", 0, false, false, false});
        const CellStore before = open;
        const ReadResult r = readInto(bytes, open, c.options);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.error, c.error);
        EXPECT_FALSE(r.sealKey);
        EXPECT_EQ(tableDifference(before, open), "");
    }
}

// A header may ask for at most 4 times the key derivation the program writes; past that,
// and for a later format version, the file is refused at once with what is true of it.
TEST(SealedFileTest, AHeaderAskingTooMuchOrOfANewerVersionIsRefusedSayingSo)
{
    const std::string bytes = sealed(smallTable(), testKey());
    // Writes the two limits little-endian into bytes 26..33 and 34..41 of the header; only the
    // parsed limits matter here, since each changed file is parsed or refused before any key is
    // derived.
    const auto withLimits = [&](std::uint64_t operations, std::uint64_t memory) {
        std::string changed = bytes;
        for (std::size_t i = 0; i < 8; ++i) {
            changed[26 + i] = static_cast<char>(operations >> (8 * i));
            changed[34 + i] = static_cast<char>(memory >> (8 * i));
        }
        return changed;
    };
    constexpr std::uint64_t MiB = 1 << 20;
    const struct {
        std::uint64_t operations, memory;
        bool accepted;
    } limits[] = {{8, 64 * MiB, true},   {32, 64 * MiB, true},  {8, 256 * MiB, true},   {16, 128 * MiB, true},
                  {33, 64 * MiB, false}, {8, 257 * MiB, false}, {16, 256 * MiB, false}, {64, 1024 * MiB, false},
                  {33, 8192, false},     {~0ULL, ~0ULL, false}};
    for (const auto& l : limits) {
        SCOPED_TRACE(std::to_string(l.operations) + " passes, " + std::to_string(l.memory) + " bytes");
        EXPECT_EQ((KdfLimits{l.operations, l.memory}.accepted()), l.accepted);
        // Starts as Damaged so that a parse which never sets the fault cannot pass; an accepted
        // header must report None.
        SealedHeaderFault fault = SealedHeaderFault::Damaged;
        EXPECT_EQ(SealedHeader::parse(withLimits(l.operations, l.memory), &fault).has_value(), l.accepted);
        EXPECT_EQ(fault, l.accepted ? SealedHeaderFault::None : SealedHeaderFault::TooCostly);
    }
    EXPECT_TRUE(KdfLimits::interactive().accepted());
    bool asked = false;
    ReadOptions options;
    // Records whether the reader asked for a password, to show a header that costs too much or is
    // of a newer version is refused before any prompt.
    options.askSealPassword = [&](const auto&) { asked = true; };
    CellStore open = smallTable();
    ReadResult r = readDatabaseBytes(withLimits(64, 1024 * MiB), open, options, "f");
    EXPECT_EQ(r.status, ReadResult::Status::TooCostly);
    EXPECT_EQ(r.error, "f asks for a costlier key derivation than this program accepts (at most 32 passes, 256 MiB, "
                       "and 4 times the work of its own); nothing was opened.");
    std::string newer = bytes;
    // Byte 24 set to 2 must read as a later format version, not as damage.
    newer[24] = 2;
    r = readDatabaseBytes(newer, open, options, "f");
    EXPECT_EQ(r.status, ReadResult::Status::NewerVersion);
    EXPECT_EQ(r.error, "f was made by a newer version of QeL Desktop; this version cannot open it.");
    EXPECT_FALSE(asked);
    EXPECT_EQ(tableDifference(smallTable(), open), "");
}

// An authentic file whose plain text is no table (sealed that way) says so, not that it
// was altered or needs its password.
TEST(SealedFileTest, AnAuthenticFileHoldingNoTableSaysSo)
{
    // Three texts that the sealer accepts but that hold no table; the sealer here uses its default
    // chunk size.
    for (const std::string plain : {"", "hello\r\n", "\\\\2|#||A|1\r\n"}) {
        SCOPED_TRACE(plain);
        std::string bytes;
        Sealer sealer(testKey(), [&](const char* data, std::size_t size) {
            bytes.append(data, size);
            return true;
        });
        ASSERT_TRUE(sealer.write(plain.data(), plain.size()));
        ASSERT_TRUE(sealer.finish());
        CellStore open = smallTable();
        const ReadResult r = readDatabaseBytes(bytes, open, trying({std::string(kPassword)}), "f");
        EXPECT_EQ(r.status, ReadResult::Status::NotDatabase);
        EXPECT_EQ(r.error, "f opened with its password but holds no table: it is empty or damaged.");
        EXPECT_EQ(tableDifference(smallTable(), open), "");
    }
}

// Every byte flipped and every cut is refused; only the header's key check (or anything it
// covers) can make the file look like one for another password.
TEST(SealedFileTest, EveryFlippedByteAndEveryCutIsRefused)
{
    // 24-byte chunks give at least three full chunks after the header, so flips and cuts reach
    // several chunk edges.
    const std::string bytes = sealed(smallTable(), testKey(), 24);
    ASSERT_GT(bytes.size(), SealedHeaderSize + 3 * (24 + SealedTagSize));
    const auto refused = [](const std::string& changed, const std::string& what) {
        CellStore open = smallTable();
        const ReadResult r = readInto(changed, open, trying({std::string(kPassword)}));
        EXPECT_FALSE(r.opened()) << what;
        EXPECT_EQ(tableDifference(smallTable(), open), "") << what;
        return r;
    };
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string changed = bytes;
        // Flips one bit, moving through the eight bit positions as `at` advances. Inside the
        // header a flip need only be refused, since it may appear as a wrong password or a bad
        // header; past the header it must be Damaged with the exact message.
        changed[at] = static_cast<char>(changed[at] ^ (1 << (at % 8)));
        const ReadResult r = refused(changed, "flip at " + std::to_string(at));
        if (at >= SealedHeaderSize) {
            EXPECT_EQ(r.status, ReadResult::Status::Damaged) << at;
            EXPECT_EQ(r.error, kDamaged);
        }
    }
    // Every prefix, the empty file included, must be refused; cuts at or past the header must read
    // as damage.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        const ReadResult r = refused(bytes.substr(0, size), "cut at " + std::to_string(size));
        if (size >= SealedHeaderSize) {
            EXPECT_EQ(r.status, ReadResult::Status::Damaged) << size;
        }
    }
}

TEST(SealedFileTest, ChunksCannotBeMovedRepeatedOrDropped)
{
    const std::string bytes = sealed(smallTable(), testKey(), 16);
    // Each stored chunk is 16 plain bytes plus its tag; with a small table the last piece may be
    // shorter.
    const std::size_t chunk = 16 + SealedTagSize;
    const std::string header = bytes.substr(0, SealedHeaderSize);
    std::vector<std::string> chunks;
    for (std::size_t at = SealedHeaderSize; at < bytes.size(); at += chunk)
        chunks.push_back(bytes.substr(at, chunk));
    ASSERT_GE(chunks.size(), 4u);
    const auto join = [&](std::vector<std::string> parts) {
        std::string out = header;
        for (const std::string& p : parts)
            out += p;
        return out;
    };
    auto swapped = chunks;
    std::swap(swapped[0], swapped[1]);
    auto repeated = chunks;
    repeated.insert(repeated.begin() + 1, chunks[1]);
    auto dropped = chunks;
    dropped.erase(dropped.begin() + 1);
    auto lastDropped = chunks;
    lastDropped.pop_back();
    // A body sealed with another key and nonce prefix, put behind this header, must fail as well.
    const std::string other = sealed(smallTable(), testKey());
    const std::string cases[] = {join(swapped), join(repeated), join(dropped), join(lastDropped),
                                 header + other.substr(SealedHeaderSize)};
    // Swapped, repeated and dropped chunks fail because each nonce holds the chunk's number;
    // dropping the last chunk leaves an earlier chunk that was sealed as not being the last.
    for (const std::string& changed : cases) {
        CellStore open;
        const ReadResult r = readInto(changed, open, trying({std::string(kPassword)}));
        EXPECT_EQ(r.status, ReadResult::Status::Damaged);
    }
}

TEST(SealedFileTest, AnEncryptedFileOnDiskIsWrittenAtomicallyAndReadBack)
{
    TempFolder folder("qel-sealed-");
    const auto path = folder.path() / "t.qel";
    std::mt19937 rng(7);
    const CellStore table = randomTable(rng, 3000, 12);
    WriteOptions o;
    o.sealKey = testKey();
    o.sealChunkSize = 50000;
    ASSERT_TRUE(writeDatabase(path, table, o).ok);
    CellStore back;
    ReadOptions ro = trying({std::string(kPassword)});
    // 4096-byte blocks do not line up with 50000-byte chunks, so most blocks are read across a
    // chunk end.
    ro.split.blockSize = 4096; // blocks of lines that straddle chunk ends, read on threads
    ro.split.threads = 2;
    const ReadResult r = readDatabase(path, back, ro);
    ASSERT_TRUE(r.opened()) << r.error;
    EXPECT_EQ(tableDifference(table, back, {EmptyCells::AsStored}), "");
}

TEST(SealedFileTest, ARecordOpensOnlyWithItsKeyAndNumberAndUnchanged)
{
    const auto key = testKey();
    const std::string plain = "record 5, column 2: Confidential";
    // The number 7 is bound into the sealed record: opening under any other number fails, as does
    // opening with another key.
    const std::string sealed = sealRecord(*key, plain, 7);
    EXPECT_EQ(sealed.size(), plain.size() + SealedRecordOverhead);
    EXPECT_EQ(sealed.find("Confidential"), std::string::npos);
    EXPECT_EQ(openRecord(*key, sealed, 7), plain);
    EXPECT_NE(sealRecord(*key, plain, 7), sealed) << "a fresh nonce each time";
    // An empty record with number 0 still seals and opens back to the empty string.
    EXPECT_EQ(openRecord(*key, sealRecord(*key, "", 0), 0), "");
    EXPECT_FALSE(openRecord(*key, sealed, 8)) << "moved";
    EXPECT_FALSE(openRecord(*testKey(), sealed, 7)) << "another key";
    // Every one-bit change and every shorter prefix of the record must fail to open.
    for (std::size_t at = 0; at < sealed.size(); ++at) {
        std::string changed = sealed;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        EXPECT_FALSE(openRecord(*key, changed, 7)) << at;
        EXPECT_FALSE(openRecord(*key, sealed.substr(0, at), 7)) << at;
    }
}

TEST(SealedFileTest, TheRecoveryCopyOfAnEncryptedTableIsSealedWithItsKey)
{
    TempFolder root("qel-sealed-recovery-");
    const auto session = recovery::Session::begin(root.path());
    ASSERT_TRUE(session);
    CellStore table = smallTable();
    WriteOptions o;
    o.passwordFormat = true;
    o.sealKey = testKey();
    // No file base, so the session needs a copy; the copy is written with the table's seal key.
    ASSERT_TRUE(session->beginWithoutBase(""));
    ASSERT_TRUE(session->beginCopy(table, o));
    ASSERT_TRUE(session->finishCopy());
    std::ifstream in(session->copyPath(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The copy begins with the sealed format's magic line and holds no plain text, and it opens
    // with the table's own password.
    EXPECT_TRUE(bytes.starts_with(SealedMagic));
    EXPECT_EQ(bytes.find("Confidential"), std::string::npos);
    CellStore back;
    ASSERT_TRUE(readInto(bytes, back, trying({std::string(kPassword)})).opened());
    EXPECT_EQ(tableDifference(table, back, {EmptyCells::AsStored}), "");
    session->end();
}

} // namespace
