#include "dbfile/sealedfile.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace dbfile {

namespace {

constexpr unsigned char kVersion = 1;
constexpr unsigned char kAlgorithms = 1;
constexpr std::size_t kKeyCheckAt = 78;
constexpr std::uint64_t kKeyCheckChunk = ~std::uint64_t{0};
constexpr std::size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
static_assert(crypto_aead_xchacha20poly1305_ietf_ABYTES == SealedTagSize);
static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == 24);
static_assert(crypto_pwhash_SALTBYTES == 16);
// A header may not ask for more than this: a forged one must not take all memory or hours.
constexpr std::uint64_t kMaxOperations = 64;
constexpr std::uint64_t kMaxMemoryBytes = std::uint64_t{1} << 30;

void initSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("The cryptography library could not start.");
}

template <typename T> void putLittle(std::string& out, T value)
{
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
    std::array<unsigned char, 24> nonce{};
    std::memcpy(nonce.data(), prefix.data(), prefix.size());
    for (std::size_t i = 0; i < 8; ++i)
        nonce[16 + i] = static_cast<unsigned char>(chunk >> (8 * i));
    return nonce;
}

std::string additionalData(std::string_view headerStart, bool last)
{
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
    crypto_aead_xchacha20poly1305_ietf_encrypt_detached(&none, tag.data(), nullptr, &none, 0,
                                                        reinterpret_cast<const unsigned char*>(ad.data()), ad.size(),
                                                        nullptr, nonce.data(), key.bytes());
    return tag;
}

bool validLimits(KdfLimits limits)
{
    return limits.operations >= crypto_pwhash_OPSLIMIT_MIN && limits.operations <= kMaxOperations &&
           limits.memoryBytes >= crypto_pwhash_MEMLIMIT_MIN && limits.memoryBytes <= kMaxMemoryBytes;
}

constexpr std::size_t kKeptChunks = 8;

} // namespace

KdfLimits KdfLimits::interactive()
{
    return {8, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

KdfLimits KdfLimits::minimum()
{
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

std::optional<SealedHeader> SealedHeader::parse(std::string_view bytes)
{
    if (bytes.size() < SealedHeaderSize || !bytes.starts_with(SealedMagic))
        return std::nullopt;
    std::size_t at = SealedMagic.size();
    if (static_cast<unsigned char>(bytes[at]) != kVersion || static_cast<unsigned char>(bytes[at + 1]) != kAlgorithms)
        return std::nullopt;
    SealedHeader h;
    h.limits.operations = getLittle<std::uint64_t>(bytes, at + 2);
    h.limits.memoryBytes = getLittle<std::uint64_t>(bytes, at + 10);
    h.chunkSize = getLittle<std::uint32_t>(bytes, at + 18);
    h.salt = getBytes<16>(bytes, at + 22);
    h.noncePrefix = getBytes<16>(bytes, at + 38);
    h.keyCheck = getBytes<16>(bytes, kKeyCheckAt);
    if (!validLimits(h.limits) || h.chunkSize < 1 || h.chunkSize > (64u << 20))
        return std::nullopt;
    h.bytes = std::string(bytes.substr(0, SealedHeaderSize));
    return h;
}

bool looksSealed(std::string_view head)
{
    return head.starts_with(SealedMagic);
}

std::shared_ptr<SealKey> SealKey::derive(std::string_view password, const std::array<unsigned char, 16>& salt,
                                         KdfLimits limits)
{
    initSodium();
    std::shared_ptr<SealKey> key(new SealKey);
    key->key_ = static_cast<unsigned char*>(sodium_malloc(kKeyBytes));
    if (key->key_ == nullptr)
        return nullptr;
    key->limits_ = limits;
    key->salt_ = salt;
    if (crypto_pwhash(key->key_, kKeyBytes, password.data(), password.size(), salt.data(), limits.operations,
                      static_cast<std::size_t>(limits.memoryBytes), crypto_pwhash_ALG_ARGON2ID13) != 0)
        return nullptr;
    sodium_mprotect_readonly(key->key_);
    return key;
}

std::shared_ptr<const SealKey> SealKey::create(std::string_view password, KdfLimits limits)
{
    initSodium();
    std::array<unsigned char, 16> salt{};
    randombytes_buf(salt.data(), salt.size());
    return derive(password, salt, limits);
}

std::shared_ptr<const SealKey> SealKey::unlock(std::string_view password, const SealedHeader& header)
{
    auto key = derive(password, header.salt, header.limits);
    if (!key)
        return nullptr;
    const auto check = keyCheckOf(*key, header.bytes, header.noncePrefix);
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
    randombytes_buf(out, 24);
    const auto ad = numberBytes(number);
    crypto_aead_xchacha20poly1305_ietf_encrypt(out + 24, nullptr, reinterpret_cast<const unsigned char*>(plain.data()),
                                               plain.size(), ad.data(), ad.size(), nullptr, out, key.bytes());
    return sealed;
}

std::optional<std::string> openRecord(const SealKey& key, std::string_view sealed, std::uint64_t number)
{
    if (sealed.size() < SealedRecordOverhead)
        return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
    std::string plain(sealed.size() - SealedRecordOverhead, '\0');
    const auto ad = numberBytes(number);
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), nullptr, nullptr,
                                                   in + 24, sealed.size() - 24, ad.data(), ad.size(), in,
                                                   key.bytes()) != 0)
        return std::nullopt;
    return plain;
}

Sealer::Sealer(std::shared_ptr<const SealKey> key, Sink sink, std::uint32_t chunkSize)
    : key_(std::move(key)), sink_(std::move(sink)), chunkSize_(chunkSize)
{
    initSodium();
    randombytes_buf(noncePrefix_.data(), noncePrefix_.size());
    header_ = headerStart(key_->limits(), chunkSize_, key_->salt(), noncePrefix_);
    putBytes(header_, keyCheckOf(*key_, header_, noncePrefix_));
    held_.reserve(chunkSize_);
}

// A whole chunk is sealed only once more follows, as the last one is marked so. Whole
// chunks with more after them are sealed in the caller's buffer; only the rest is copied.
bool Sealer::write(char* data, std::size_t size)
{
    while (size > 0) {
        if (held_.size() == chunkSize_) {
            if (!seal(held_.data(), held_.size(), false))
                return false;
            held_.clear();
        }
        if (held_.empty() && size > chunkSize_) {
            if (!seal(data, chunkSize_, false))
                return false;
            data += chunkSize_;
            size -= chunkSize_;
            continue;
        }
        const std::size_t n = std::min(size, chunkSize_ - held_.size());
        held_.append(data, n);
        data += n;
        size -= n;
    }
    return true;
}

bool Sealer::finish()
{
    const bool ok = seal(held_.data(), held_.size(), true);
    sodium_memzero(held_.data(), held_.size());
    held_.clear();
    return ok;
}

bool Sealer::seal(char* data, std::size_t size, bool last)
{
    if (!headerWritten_) {
        if (!sink_(header_.data(), header_.size()))
            return false;
        headerWritten_ = true;
    }
    const auto nonce = nonceOf(noncePrefix_, chunk_++);
    const std::string ad = additionalData(header_, last);
    std::array<unsigned char, SealedTagSize> tag{};
    auto* bytes = reinterpret_cast<unsigned char*>(data);
    crypto_aead_xchacha20poly1305_ietf_encrypt_detached(bytes, tag.data(), nullptr, bytes, size,
                                                        reinterpret_cast<const unsigned char*>(ad.data()), ad.size(),
                                                        nullptr, nonce.data(), key_->bytes());
    return sink_(data, size) && sink_(reinterpret_cast<const char*>(tag.data()), tag.size());
}

SealedSource::SealedSource(const ByteSource& raw, const SealedHeader& header, std::shared_ptr<const SealKey> key)
    : raw_(raw), header_(header), key_(std::move(key))
{
    const std::uint64_t total = raw_.length();
    if (total < SealedHeaderSize + SealedTagSize)
        return;
    const std::uint64_t sealedChunk = std::uint64_t{header_.chunkSize} + SealedTagSize;
    const std::uint64_t body = total - SealedHeaderSize;
    chunks_ = (body + sealedChunk - 1) / sealedChunk;
    const std::uint64_t lastSize = body - (chunks_ - 1) * sealedChunk;
    if (lastSize < SealedTagSize)
        return;
    length_ = body - chunks_ * SealedTagSize;
    shapeOk_ = true;
}

SealedSource::~SealedSource() = default;

std::uint64_t SealedSource::chunkOffset(std::uint64_t index) const
{
    return SealedHeaderSize + index * (std::uint64_t{header_.chunkSize} + SealedTagSize);
}

std::uint64_t SealedSource::chunkPlainSize(std::uint64_t index) const
{
    return std::min<std::uint64_t>(header_.chunkSize, length_ - index * header_.chunkSize);
}

bool SealedSource::openChunk(std::uint64_t index, std::string& buffer, bool verifyOnly, std::string& error) const
{
    const std::size_t size = static_cast<std::size_t>(chunkPlainSize(index));
    buffer.resize(size + SealedTagSize);
    const bool read = raw_.readAt(buffer.data(), buffer.size(), chunkOffset(index), error) == buffer.size();
    const auto nonce = nonceOf(header_.noncePrefix, index);
    const std::string ad = additionalData(header_.bytes, index + 1 == chunks_);
    auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
    // Without an output buffer the library checks the tag only; with one, it opens in place.
    if (!read || crypto_aead_xchacha20poly1305_ietf_decrypt_detached(
                     verifyOnly ? nullptr : bytes, nullptr, bytes, size, bytes + size,
                     reinterpret_cast<const unsigned char*>(ad.data()), ad.size(), nonce.data(), key_->bytes()) != 0) {
        if (error.empty())
            error = "The file is damaged or was altered";
        failed_ = true;
        return false;
    }
    buffer.resize(size);
    return true;
}

bool SealedSource::check(int threads) const
{
    if (!shapeOk_)
        return false;
    std::atomic<std::uint64_t> next{0};
    std::atomic<bool> ok{true};
    const auto work = [&] {
        std::string buffer;
        std::string error;
        for (std::uint64_t i = next++; i < chunks_ && ok; i = next++) {
            if (!openChunk(i, buffer, true, error))
                ok = false;
        }
    };
    std::vector<std::thread> helpers;
    const std::uint64_t workers = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(threads, 1)), chunks_);
    for (std::uint64_t t = 1; t < workers; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers)
        t.join();
    return ok;
}

// A chunk two threads ask for at once is opened by one of them; the other waits for it.
struct SealedSource::OpenedChunk {
    std::uint64_t index = 0;
    std::once_flag once;
    Plain plain;
};

SealedSource::Plain SealedSource::openedChunk(std::uint64_t index, std::string& error) const
{
    std::shared_ptr<OpenedChunk> slot;
    {
        const std::lock_guard lock(mutex_);
        for (const auto& kept : opened_) {
            if (kept->index == index)
                slot = kept;
        }
        if (!slot) {
            slot = std::make_shared<OpenedChunk>();
            slot->index = index;
            opened_.push_back(slot);
            if (opened_.size() > kKeptChunks)
                opened_.pop_front();
        }
    }
    std::call_once(slot->once, [&] {
        // Plain text is zeroed before its memory is given back.
        std::shared_ptr<std::string> plain(new std::string, [](std::string* s) {
            sodium_memzero(s->data(), s->size());
            delete s;
        });
        if (openChunk(index, *plain, false, error))
            slot->plain = std::move(plain);
    });
    if (!slot->plain && error.empty())
        error = "The file is damaged or was altered";
    return slot->plain;
}

std::size_t SealedSource::readAt(char* data, std::size_t size, std::uint64_t offset, std::string& error) const
{
    std::size_t done = 0;
    while (done < size && offset + done < length_) {
        const std::uint64_t at = offset + done;
        const std::uint64_t index = at / header_.chunkSize;
        const Plain plain = openedChunk(index, error);
        if (!plain)
            return 0;
        const std::size_t from = static_cast<std::size_t>(at - index * header_.chunkSize);
        const std::size_t n = std::min(size - done, plain->size() - from);
        std::memcpy(data + done, plain->data() + from, n);
        done += n;
    }
    return done;
}

std::size_t SealedSource::read(char* data, std::size_t size)
{
    const std::size_t n = readAt(data, size, offset_, error_);
    offset_ += n;
    return n;
}

std::string SealedSource::head(std::size_t count)
{
    std::string bytes(count, '\0');
    std::string error;
    bytes.resize(readAt(bytes.data(), count, 0, error));
    return bytes;
}

} // namespace dbfile
