/*
 * Seals and opens password-protected files and single records with XChaCha20-Poly1305, keyed by an
 * Argon2id hash of the password. A sealed file is a header (magic, version, KDF limits, chunk
 * size, salt, nonce prefix, then a key-check tag) followed by chunks of chunkSize bytes, each
 * followed by its tag; a chunk's nonce is the prefix plus its index and its additional data is the
 * header start plus a flag for the last chunk, so a chunk opened at another index or with the
 * wrong flag fails. Sealer writes such a file through a sink, holding the current chunk back until
 * more bytes show it is not the last, with whole chunks sealed on two helper threads by Queue.
 * SealedSource reads one at any offset, opening and checking chunks on demand, keeping a few
 * opened ones, and can check the unread rest on several threads.
 */
#include "dbfile/sealedfile.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace dbfile {

namespace {

// parse() refuses any other version or algorithm byte.
constexpr unsigned char kVersion = 1;
constexpr unsigned char kAlgorithms = 1;
// Where the key check starts: the fields from the magic to the nonce prefix end here, and its 16
// bytes follow.
constexpr std::size_t kKeyCheckAt = 78;
// The key check's nonce uses chunk number 2^64 - 1, apart from data chunks, which count up from 0.
constexpr std::uint64_t kKeyCheckChunk = ~std::uint64_t{0};
constexpr std::size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
static_assert(crypto_aead_xchacha20poly1305_ietf_ABYTES == SealedTagSize);
static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == 24);
static_assert(crypto_pwhash_SALTBYTES == 16);
// A header may ask for at most this many times what the program writes: a forged one must
// not make every password tried take a minute and a gigabyte.
constexpr std::uint64_t kAcceptedMultiple = 4;

void initSodium()
{
    // sodium_init runs once; a failure is remembered and every later call throws.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("The cryptography library could not start.");
}

template <typename T> void putLittle(std::string& out, T value)
{
    // Little-endian: a std::uint32_t 0x01020304 is appended as 04 03 02 01, and getLittle reads it
    // back the same way.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

template <typename T> T getLittle(std::string_view in, std::size_t at)
{
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<T>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return value;
}

template <std::size_t N> void putBytes(std::string& out, const std::array<unsigned char, N>& bytes)
{
    out.append(reinterpret_cast<const char*>(bytes.data()), N);
}

template <std::size_t N> std::array<unsigned char, N> getBytes(std::string_view in, std::size_t at)
{
    std::array<unsigned char, N> bytes{};
    std::memcpy(bytes.data(), in.data() + at, N);
    return bytes;
}

// The header up to the key check: it is the additional data of every chunk.
std::string headerStart(KdfLimits limits, std::uint32_t chunkSize, const std::array<unsigned char, 16>& salt,
                        const std::array<unsigned char, 16>& noncePrefix)
{
    std::string h(SealedMagic);
    h += static_cast<char>(kVersion);
    h += static_cast<char>(kAlgorithms);
    putLittle(h, limits.operations);
    putLittle(h, limits.memoryBytes);
    putLittle(h, chunkSize);
    putBytes(h, salt);
    putBytes(h, noncePrefix);
    return h;
}

std::array<unsigned char, 24> nonceOf(const std::array<unsigned char, 16>& prefix, std::uint64_t chunk)
{
    // The 24-byte nonce is the file's 16-byte prefix followed by the chunk number, little-endian,
    // so each chunk of one file gets its own nonce.
    std::array<unsigned char, 24> nonce{};
    std::memcpy(nonce.data(), prefix.data(), prefix.size());
    for (std::size_t i = 0; i < 8; ++i)
        nonce[16 + i] = static_cast<unsigned char>(chunk >> (8 * i));
    return nonce;
}

std::string additionalData(std::string_view headerStart, bool last)
{
    // The header up to the key check plus one byte, 1 for the last chunk and 0 otherwise: a file
    // cut after a chunk not sealed as last fails on it.
    std::string ad(headerStart.substr(0, kKeyCheckAt));
    ad += last ? '\1' : '\0';
    return ad;
}

std::array<unsigned char, 16> keyCheckOf(const SealKey& key, std::string_view headerStart,
                                         const std::array<unsigned char, 16>& noncePrefix)
{
    std::array<unsigned char, 16> tag{};
    unsigned char none = 0; // the empty message's ciphertext
    const auto nonce = nonceOf(noncePrefix, kKeyCheckChunk);
    const std::string ad = additionalData(headerStart, true);
    // Sealing an empty message gives only a tag, which depends on the key, the header start and
    // the nonce prefix; unlock() recomputes it to tell a wrong password.
    crypto_aead_xchacha20poly1305_ietf_encrypt_detached(&none, tag.data(), nullptr, &none, 0,
                                                        reinterpret_cast<const unsigned char*>(ad.data()), ad.size(),
                                                        nullptr, nonce.data(), key.bytes());
    return tag;
}

// How many opened chunks SealedSource keeps for reads that take only part of a chunk.
constexpr std::size_t kKeptChunks = 8;

std::array<unsigned char, 12> ietfNonceOf(std::uint64_t chunk)
{
    std::array<unsigned char, 12> nonce{};
    // Four zero bytes then the chunk number, the 12-byte nonce that libsodium's XChaCha20
    // construction uses with the HChaCha20 subkey.
    for (std::size_t i = 0; i < 8; ++i)
        nonce[4 + i] = static_cast<unsigned char>(chunk >> (8 * i));
    return nonce;
}

// One OpenSSL context per call; ctx is null if allocation failed, which seal() and open() test
// first.
struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
    CipherContext() = default;
    CipherContext(const CipherContext&) = delete;
    CipherContext& operator=(const CipherContext&) = delete;
};

} // namespace

// XChaCha20-Poly1305 exactly as libsodium defines it (an HChaCha20 subkey from the key and
// the nonce's first 16 bytes, then the IETF ChaCha20-Poly1305 with the nonce's last 8), but
// the chunks run through OpenSSL, whose ChaCha20-Poly1305 is two to three times faster here.
// The file's 16-byte nonce prefix is the same for every chunk, so one subkey serves them all.
class ChunkCipher {
  public:
    ChunkCipher(const SealKey& key, const std::array<unsigned char, 16>& noncePrefix)
        : subkey_(static_cast<unsigned char*>(sodium_malloc(crypto_core_hchacha20_OUTPUTBYTES)))
    {
        if (subkey_ == nullptr)
            throw std::bad_alloc();
        // The subkey sits in sodium_malloc memory, which sodium_free zeroes in the destructor.
        crypto_core_hchacha20(subkey_, noncePrefix.data(), key.bytes(), nullptr);
    }
    ~ChunkCipher() { sodium_free(subkey_); }
    ChunkCipher(const ChunkCipher&) = delete;
    ChunkCipher& operator=(const ChunkCipher&) = delete;

    // Seals `size` bytes in place and writes their tag.
    // Seals `size` bytes from `plain` into `sealed` (which may be the same) and writes their tag.
    bool seal(const char* plain, char* sealed, std::size_t size, std::uint64_t chunk, std::string_view ad,
              unsigned char* tag) const
    {
        CipherContext c;
        int n = 0;
        const auto nonce = ietfNonceOf(chunk);
        auto* out = reinterpret_cast<unsigned char*>(sealed);
        // The additional data goes in through an update with no output before the text; the chain
        // stops at the first failing call and returns false.
        return c.ctx != nullptr &&
               EVP_EncryptInit_ex(c.ctx, EVP_chacha20_poly1305(), nullptr, subkey_, nonce.data()) == 1 &&
               addData(c.ctx, ad, true) &&
               EVP_EncryptUpdate(c.ctx, out, &n, reinterpret_cast<const unsigned char*>(plain),
                                 static_cast<int>(size)) == 1 &&
               EVP_EncryptFinal_ex(c.ctx, out + n, &n) == 1 &&
               EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_AEAD_GET_TAG, SealedTagSize, tag) == 1;
    }

    // Opens `size` bytes in place; on a wrong tag they are zeroed, as nothing unchecked may
    // be passed on.
    bool open(unsigned char* data, std::size_t size, std::uint64_t chunk, std::string_view ad,
              const unsigned char* tag) const
    {
        CipherContext c;
        int n = 0;
        const auto nonce = ietfNonceOf(chunk);
        // The tag is set before the final call, which checks it; only then are the opened bytes
        // known good.
        const bool ok =
            c.ctx != nullptr &&
            EVP_DecryptInit_ex(c.ctx, EVP_chacha20_poly1305(), nullptr, subkey_, nonce.data()) == 1 &&
            addData(c.ctx, ad, false) && EVP_DecryptUpdate(c.ctx, data, &n, data, static_cast<int>(size)) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_AEAD_SET_TAG, SealedTagSize, const_cast<unsigned char*>(tag)) == 1 &&
            EVP_DecryptFinal_ex(c.ctx, data + n, &n) == 1;
        if (!ok)
            sodium_memzero(data, size);
        return ok;
    }

  private:
    static bool addData(EVP_CIPHER_CTX* ctx, std::string_view ad, bool sealing)
    {
        int n = 0;
        const auto* bytes = reinterpret_cast<const unsigned char*>(ad.data());
        const int size = static_cast<int>(ad.size());
        return (sealing ? EVP_EncryptUpdate(ctx, nullptr, &n, bytes, size)
                        : EVP_DecryptUpdate(ctx, nullptr, &n, bytes, size)) == 1;
    }

    unsigned char* subkey_;
};

KdfLimits KdfLimits::interactive()
{
    // accepted() allows a header up to four times these costs.
    return {8, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

KdfLimits KdfLimits::minimum()
{
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

bool KdfLimits::accepted() const
{
    const KdfLimits own = interactive();
    // least: at or above libsodium's minimums for both costs.
    const bool least = operations >= crypto_pwhash_OPSLIMIT_MIN && memoryBytes >= crypto_pwhash_MEMLIMIT_MIN;
    // Passes times memory only once both are known small enough for it to fit.
    const bool most = operations <= kAcceptedMultiple * own.operations &&
                      memoryBytes <= kAcceptedMultiple * own.memoryBytes &&
                      operations * memoryBytes <= kAcceptedMultiple * own.operations * own.memoryBytes;
    return least && most;
}

std::optional<SealedHeader> SealedHeader::parse(std::string_view bytes, SealedHeaderFault* fault)
{
    const auto refuse = [&](SealedHeaderFault why) {
        if (fault != nullptr)
            *fault = why;
        return std::nullopt;
    };
    // Length first, so every fixed offset read below lies within bytes.
    if (bytes.size() < SealedHeaderSize || !bytes.starts_with(SealedMagic))
        return refuse(SealedHeaderFault::Damaged);
    std::size_t at = SealedMagic.size();
    const auto version = static_cast<unsigned char>(bytes[at]);
    // A version above ours is NewerVersion; version 0 or another algorithm byte is Damaged.
    if (version > kVersion)
        return refuse(SealedHeaderFault::NewerVersion);
    if (version != kVersion || static_cast<unsigned char>(bytes[at + 1]) != kAlgorithms)
        return refuse(SealedHeaderFault::Damaged);
    SealedHeader h;
    h.limits.operations = getLittle<std::uint64_t>(bytes, at + 2);
    h.limits.memoryBytes = getLittle<std::uint64_t>(bytes, at + 10);
    h.chunkSize = getLittle<std::uint32_t>(bytes, at + 18);
    h.salt = getBytes<16>(bytes, at + 22);
    h.noncePrefix = getBytes<16>(bytes, at + 38);
    h.keyCheck = getBytes<16>(bytes, kKeyCheckAt);
    // Chunk sizes from 1 byte to 64 MiB pass; SealedSource divides by this size.
    if (h.chunkSize < 1 || h.chunkSize > (64u << 20))
        return refuse(SealedHeaderFault::Damaged);
    if (!h.limits.accepted()) {
        // Limits below the minimums count as damage, limits above the accepted costs as TooCostly.
        const bool belowLeast =
            h.limits.operations < crypto_pwhash_OPSLIMIT_MIN || h.limits.memoryBytes < crypto_pwhash_MEMLIMIT_MIN;
        return refuse(belowLeast ? SealedHeaderFault::Damaged : SealedHeaderFault::TooCostly);
    }
    if (fault != nullptr)
        *fault = SealedHeaderFault::None;
    // The header's first SealedHeaderSize bytes are kept, as the key check and every chunk's
    // additional data are computed from them.
    h.bytes = std::string(bytes.substr(0, SealedHeaderSize));
    return h;
}

bool looksSealed(std::string_view head)
{
    // Only the magic is tested; parse() makes the full check.
    return head.starts_with(SealedMagic);
}

std::shared_ptr<SealKey> SealKey::derive(std::string_view password, const std::array<unsigned char, 16>& salt,
                                         KdfLimits limits)
{
    initSodium();
    std::shared_ptr<SealKey> key(new SealKey);
    // A failed allocation or hash returns nullptr; the SealKey destructor frees what was
    // allocated.
    key->key_ = static_cast<unsigned char*>(sodium_malloc(kKeyBytes));
    if (key->key_ == nullptr)
        return nullptr;
    key->limits_ = limits;
    key->salt_ = salt;
    // Argon2id with the given limits, the slow step; for headers read from files, accepted()
    // bounds its cost.
    if (crypto_pwhash(key->key_, kKeyBytes, password.data(), password.size(), salt.data(), limits.operations,
                      static_cast<std::size_t>(limits.memoryBytes), crypto_pwhash_ALG_ARGON2ID13) != 0)
        return nullptr;
    // Read-only once derived, so a stray write to the key faults.
    sodium_mprotect_readonly(key->key_);
    return key;
}

std::shared_ptr<const SealKey> SealKey::create(std::string_view password, KdfLimits limits)
{
    initSodium();
    std::array<unsigned char, 16> salt{};
    // A fresh random salt per key; it travels in every header the key seals.
    randombytes_buf(salt.data(), salt.size());
    return derive(password, salt, limits);
}

std::shared_ptr<const SealKey> SealKey::unlock(std::string_view password, const SealedHeader& header)
{
    auto key = derive(password, header.salt, header.limits);
    if (!key)
        return nullptr;
    const auto check = keyCheckOf(*key, header.bytes, header.noncePrefix);
    // sodium_memcmp compares in constant time; a mismatch means the password, or the header,
    // differs from the one used to seal.
    if (sodium_memcmp(check.data(), header.keyCheck.data(), check.size()) != 0)
        return nullptr;
    return key;
}

SealKey::~SealKey()
{
    sodium_free(key_); // zeroes the key before giving the memory back
}

namespace {

std::array<unsigned char, 8> numberBytes(std::uint64_t number)
{
    // The record number as 8 little-endian bytes, bound as additional data so a record opened
    // under another number fails.
    std::array<unsigned char, 8> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(number >> (8 * i));
    return bytes;
}

} // namespace

std::string sealRecord(const SealKey& key, std::string_view plain, std::uint64_t number)
{
    initSodium();
    std::string sealed(SealedRecordOverhead + plain.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    // Layout: a random 24-byte nonce, then the ciphertext and its tag; a random nonce this long
    // needs no counter per key.
    randombytes_buf(out, 24);
    const auto ad = numberBytes(number);
    crypto_aead_xchacha20poly1305_ietf_encrypt(out + 24, nullptr, reinterpret_cast<const unsigned char*>(plain.data()),
                                               plain.size(), ad.data(), ad.size(), nullptr, out, key.bytes());
    return sealed;
}

std::optional<std::string> openRecord(const SealKey& key, std::string_view sealed, std::uint64_t number)
{
    // Too short to hold nonce and tag: nullopt without trying.
    if (sealed.size() < SealedRecordOverhead)
        return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
    std::string plain(sealed.size() - SealedRecordOverhead, '\0');
    const auto ad = numberBytes(number);
    // The tag is checked against the given number; any mismatch gives nullopt.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), nullptr, nullptr,
                                                   in + 24, sealed.size() - 24, ad.data(), ad.size(), in,
                                                   key.bytes()) != 0)
        return std::nullopt;
    return plain;
}

// Whole chunks waiting to be sealed, or sealed and waiting to go out, in file order. Two
// helper threads seal them while the writer goes on; the writer hands the sealed ones to
// the sink in order. None is the last, which the writer seals itself.
class Sealer::Queue {
  public:
    using HandOn = std::function<bool(const char*, std::size_t, const std::array<unsigned char, SealedTagSize>&)>;

    Queue(const ChunkCipher& cipher, std::string ad, std::size_t chunkSize)
        : cipher_(cipher), ad_(std::move(ad)), chunkSize_(chunkSize)
    {
        // The threads start at once and wait on changed_ for jobs.
        for (int i = 0; i < kThreads; ++i)
            threads_.emplace_back([this] { work(); });
    }
    ~Queue()
    {
        {
            const std::lock_guard lock(mutex_);
            // Set under the lock so a worker cannot miss it between testing and waiting.
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    // Chunk `index`, sealed from `plain`, which must stay as it is until drain() has handed
    // it on.
    void add(const char* plain, std::uint64_t index)
    {
        std::unique_ptr<Job> job;
        // Job buffers come back through spare_ after drain(), so a long write reuses a few buffers
        // of chunkSize bytes.
        if (spare_.empty()) {
            job = std::make_unique<Job>();
            job->bytes.resize(chunkSize_);
        } else {
            job = std::move(spare_.back());
            spare_.pop_back();
        }
        job->plain = plain;
        job->index = index;
        // The fields are reset before the job is published under the lock, so a worker sees them.
        job->done = job->sealed = false;
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        changed_.notify_all();
    }

    // Hands on the chunks sealed so far, in order, until every one is out. False when a
    // chunk could not be sealed or handed on.
    bool drain(const HandOn& handOn)
    {
        for (;;) {
            std::unique_lock lock(mutex_);
            if (jobs_.empty())
                return true;
            // Waits for the oldest job, keeping file order even when a later one finishes first.
            changed_.wait(lock, [&] { return jobs_.front()->done; });
            std::unique_ptr<Job> job = std::move(jobs_.front());
            jobs_.pop_front();
            // The popped job had been claimed, so claimed_ drops with it and goes on indexing the
            // jobs still queued.
            --claimed_;
            lock.unlock();
            // A failed seal or sink ends the drain with false.
            if (!job->sealed || !handOn(job->bytes.data(), chunkSize_, job->tag))
                return false;
            spare_.push_back(std::move(job));
        }
    }

  private:
    static constexpr int kThreads = 2;

    struct Job {
        std::string bytes; // the sealed chunk
        const char* plain = nullptr;
        std::uint64_t index = 0;
        std::array<unsigned char, SealedTagSize> tag{};
        bool done = false;
        bool sealed = false;
    };

    void work()
    {
        for (;;) {
            Job* job = nullptr;
            {
                std::unique_lock lock(mutex_);
                // Wakes to stop or for a job no worker has taken; jobs are taken in queue order
                // through claimed_.
                changed_.wait(lock, [&] { return stopping_ || claimed_ < jobs_.size(); });
                // Stopping wins over queued jobs: the destructor does not wait for them.
                if (stopping_)
                    return;
                job = jobs_[claimed_++].get();
            }
            // Sealing runs outside the lock, reading straight from the caller's buffer, so both
            // workers and the writer go on at once.
            const bool sealed =
                cipher_.seal(job->plain, job->bytes.data(), chunkSize_, job->index, ad_, job->tag.data());
            {
                const std::lock_guard lock(mutex_);
                job->sealed = sealed;
                job->done = true;
            }
            changed_.notify_all();
        }
    }

    const ChunkCipher& cipher_;
    const std::string ad_; // every chunk the queue seals is followed by another
    const std::size_t chunkSize_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Job>> jobs_;
    std::size_t claimed_ = 0; // jobs_[0, claimed_) are being sealed or done
    bool stopping_ = false;
    std::vector<std::thread> threads_;
    std::vector<std::unique_ptr<Job>> spare_; // the writer's
};

Sealer::Sealer(std::shared_ptr<const SealKey> key, Sink sink, std::uint32_t chunkSize)
    : key_(std::move(key)), sink_(std::move(sink)), chunkSize_(chunkSize)
{
    initSodium();
    // A fresh random nonce prefix per file, so chunk nonces differ between files sealed with the
    // same key.
    randombytes_buf(noncePrefix_.data(), noncePrefix_.size());
    header_ = headerStart(key_->limits(), chunkSize_, key_->salt(), noncePrefix_);
    // The key-check tag completes header_, the full header written before the first chunk.
    putBytes(header_, keyCheckOf(*key_, header_, noncePrefix_));
    cipher_ = std::make_unique<ChunkCipher>(*key_, noncePrefix_);
    // The queue seals only chunks followed by more, so its additional data carries the last flag
    // 0.
    queue_ = std::make_unique<Queue>(*cipher_, additionalData(header_, false), chunkSize_);
    held_.reserve(chunkSize_);
}

Sealer::~Sealer()
{
    queue_.reset(); // its threads use the cipher and may read the held chunk
    // held_ may still hold plain text not yet sealed.
    sodium_memzero(held_.data(), held_.size());
}

// A whole chunk is sealed only once more follows, as the last one is marked so. The chunk
// held from before is sealed on this thread while the whole chunks among the caller's bytes
// are sealed straight from them on the queue's threads; only the bytes around those are
// copied.
bool Sealer::write(const char* data, std::size_t size)
{
    // Example with chunkSize 4, 2 bytes held and a write of 9: n is 2 and fills the held chunk,
    // leaving 7; as 7 > 4 the loop queues 4 bytes, and the last 3 become the new held chunk. The
    // strict > keeps an exact last chunk held, since it may be the last.
    const std::size_t n = std::min(size, chunkSize_ - held_.size());
    held_.append(data, n);
    data += n;
    size -= n;
    if (size == 0)
        return true; // the held chunk may be the last
    const std::uint64_t heldChunk = chunk_++;
    for (; size > chunkSize_; data += chunkSize_, size -= chunkSize_)
        queue_->add(data, chunk_++);
    // The held chunk reaches the sink before the queued ones, which drain() hands on by index, so
    // the file stays in chunk order.
    if (!sealHeld(heldChunk, false) || !handOnQueued())
        return false;
    held_.assign(data, size);
    return true;
}

bool Sealer::finish()
{
    // The held bytes, possibly none, become the last chunk; a Sealer given nothing still writes
    // the header and one empty chunk with its tag.
    return sealHeld(chunk_++, true);
}

bool Sealer::sealHeld(std::uint64_t chunk, bool last)
{
    std::array<unsigned char, SealedTagSize> tag{};
    // Sealed in place, so held_ holds ciphertext until it is refilled.
    return cipher_->seal(held_.data(), held_.data(), held_.size(), chunk, additionalData(header_, last), tag.data()) &&
           handOn(held_.data(), held_.size(), tag);
}

bool Sealer::handOnQueued()
{
    return queue_->drain(
        [this](const char* sealed, std::size_t size, const auto& tag) { return handOn(sealed, size, tag); });
}

bool Sealer::handOn(const char* sealed, std::size_t size, const std::array<unsigned char, SealedTagSize>& tag)
{
    // The header goes out with the first chunk, so a Sealer that writes nothing leaves the sink
    // untouched.
    if (!headerWritten_) {
        if (!sink_(header_.data(), header_.size()))
            return false;
        headerWritten_ = true;
    }
    return sink_(sealed, size) && sink_(reinterpret_cast<const char*>(tag.data()), tag.size());
}

SealedSource::SealedSource(const ByteSource& raw, const SealedHeader& header, std::shared_ptr<const SealKey> key)
    : raw_(raw), header_(header), key_(std::move(key)),
      cipher_(std::make_unique<ChunkCipher>(*key_, header_.noncePrefix))
{
    const std::uint64_t total = raw_.length();
    // Too short for a header and one tag: shapeOk_ is never set and verifyUnread() refuses.
    if (total < SealedHeaderSize + SealedTagSize)
        return;
    const std::uint64_t sealedChunk = std::uint64_t{header_.chunkSize} + SealedTagSize;
    const std::uint64_t body = total - SealedHeaderSize;
    // With chunkSize 4 a sealed chunk takes 20 bytes: a body of 57 gives 3 chunks, the last 17
    // bytes, so length_ is 57 - 48 = 9; a body of 45 leaves a last piece of 5, shorter than a tag,
    // and is refused.
    chunks_ = (body + sealedChunk - 1) / sealedChunk;
    const std::uint64_t lastSize = body - (chunks_ - 1) * sealedChunk;
    if (lastSize < SealedTagSize)
        return;
    length_ = body - chunks_ * SealedTagSize;
    // One flag per chunk records which have passed their tag, so verifyUnread() can skip them.
    checked_ = std::make_unique<std::atomic<bool>[]>(chunks_);
    shapeOk_ = true;
}

SealedSource::~SealedSource() = default;

std::uint64_t SealedSource::chunkOffset(std::uint64_t index) const
{
    return SealedHeaderSize + index * (std::uint64_t{header_.chunkSize} + SealedTagSize);
}

std::uint64_t SealedSource::chunkPlainSize(std::uint64_t index) const
{
    // The last chunk is shorter: with length 9 and chunkSize 4, chunk 2 has min(4, 9 - 8) = 1
    // byte.
    return std::min<std::uint64_t>(header_.chunkSize, length_ - index * header_.chunkSize);
}

bool SealedSource::openChunk(std::uint64_t index, char* plain, std::string& error) const
{
    const auto size = static_cast<std::size_t>(chunkPlainSize(index));
    const std::uint64_t at = chunkOffset(index);
    std::array<unsigned char, SealedTagSize> tag{};
    // Text and tag lie back to back in the raw source; a short read counts as damage.
    const bool read = raw_.readAt(plain, size, at, error) == size &&
                      raw_.readAt(reinterpret_cast<char*>(tag.data()), tag.size(), at + size, error) == tag.size();
    // Only the final index is opened as last, so a file cut at a chunk boundary fails on its new
    // final chunk.
    const std::string ad = additionalData(header_.bytes, index + 1 == chunks_);
    if (!read || !cipher_->open(reinterpret_cast<unsigned char*>(plain), size, index, ad, tag.data())) {
        // An error the raw source already gave is kept; otherwise the tag failure is named.
        if (error.empty())
            error = "The file is damaged or was altered";
        // failed_ stops verifyUnread() early and makes it return false.
        failed_ = true;
        return false;
    }
    checked_[index] = true;
    return true;
}

bool SealedSource::verifyUnread(int threads) const
{
    if (!shapeOk_ || failed_)
        return false;
    // Workers take chunk indices from a shared atomic counter, each index once.
    std::atomic<std::uint64_t> next{0};
    const auto work = [&] {
        std::string buffer;
        std::string error;
        for (std::uint64_t i = next++; i < chunks_ && !failed_; i = next++) {
            if (checked_[i])
                continue;
            buffer.resize(static_cast<std::size_t>(chunkPlainSize(i)));
            openChunk(i, buffer.data(), error);
            // The text is only checked, then zeroed.
            sodium_memzero(buffer.data(), buffer.size());
        }
    };
    std::vector<std::thread> helpers;
    // At least one worker and at most one per chunk; the calling thread is one of them.
    const std::uint64_t workers = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(threads, 1)), chunks_);
    for (std::uint64_t t = 1; t < workers; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers)
        t.join();
    return !failed_;
}

// A chunk two threads ask for at once is opened by one of them; the other waits for it.
struct SealedSource::OpenedChunk {
    std::uint64_t index = 0;
    std::once_flag once;
    Plain plain;
};

std::shared_ptr<SealedSource::OpenedChunk> SealedSource::keptChunk(std::uint64_t index, bool create) const
{
    const std::lock_guard lock(mutex_);
    for (const auto& kept : opened_) {
        if (kept->index == index)
            return kept;
    }
    if (!create)
        return nullptr;
    auto slot = std::make_shared<OpenedChunk>();
    slot->index = index;
    opened_.push_back(slot);
    // Past kKeptChunks the oldest slot is dropped; a reader still holding its shared_ptr keeps it
    // alive.
    if (opened_.size() > kKeptChunks)
        opened_.pop_front();
    return slot;
}
SealedSource::Plain SealedSource::openedChunk(std::uint64_t index, std::string& error) const
{
    const std::shared_ptr<OpenedChunk> slot = keptChunk(index, true);
    // The first caller opens the chunk while others for the same slot wait; a failed open leaves
    // plain empty, and the slot keeps that result while it stays in opened_.
    std::call_once(slot->once, [&] {
        // Plain text is zeroed before its memory is given back.
        std::shared_ptr<std::string> plain(new std::string(static_cast<std::size_t>(chunkPlainSize(index)), '\0'),
                                           [](std::string* s) {
                                               sodium_memzero(s->data(), s->size());
                                               delete s;
                                           });
        if (openChunk(index, plain->data(), error))
            slot->plain = std::move(plain);
    });
    // A waiting caller whose own error stayed empty still gets a reason.
    if (!slot->plain && error.empty())
        error = "The file is damaged or was altered";
    return slot->plain;
}

std::size_t SealedSource::readAt(char* data, std::size_t size, std::uint64_t offset, std::string& error) const
{
    std::size_t done = 0;
    // Reads stop at length_: past the end they return fewer bytes, or 0.
    while (done < size && offset + done < length_) {
        const std::uint64_t at = offset + done;
        const std::uint64_t index = at / header_.chunkSize;
        const auto from = static_cast<std::size_t>(at - index * header_.chunkSize);
        const auto whole = static_cast<std::size_t>(chunkPlainSize(index));
        std::size_t n = whole;
        // A read starting at a chunk's start and taking it whole, with no kept copy, opens
        // straight into the caller's buffer and keeps nothing; otherwise the chunk is opened once
        // into a kept slot and copied from.
        if (from == 0 && size - done >= whole && !keptChunk(index, false)) {
            if (!openChunk(index, data + done, error))
                return 0;
        } else {
            const Plain plain = openedChunk(index, error);
            if (!plain)
                return 0;
            n = std::min(size - done, plain->size() - from);
            std::memcpy(data + done, plain->data() + from, n);
        }
        done += n;
    }
    return done;
}

std::size_t SealedSource::read(char* data, std::size_t size)
{
    // The position moves only by what was read; errors go to error_.
    const std::size_t n = readAt(data, size, offset_, error_);
    offset_ += n;
    return n;
}

std::string SealedSource::head(std::size_t count)
{
    std::string bytes(count, '\0');
    std::string error;
    // Reads from position 0 without moving offset_, dropping any error and returning what could be
    // read.
    bytes.resize(readAt(bytes.data(), count, 0, error));
    return bytes;
}

} // namespace dbfile
