// Encrypted tables on disk: open and save of the 500,000 x 32 benchmark table and of the
// realistic table of the same size (bench/realistictable.h), each encrypted beside the same
// table in the classic format, taking turns so that a busy moment of the machine falls
// on both alike (best of QEL_BENCH_ROUNDS, default 3). The key derivation is timed apart: the
// encrypted file here has the least Argon2id limits, so its open is the cost of the format.
// Goal: the encrypted open and save each at most 1.3 x the classic one, plus the key derivation.
// Usage: bench_sealed   (files in QEL_BENCH_DIR or the temporary folder)
#include "bigtable.h"
#include "realistictable.h"

#include "dbfile/dbreader.h"
#include "dbfile/dbwriter.h"
#include "dbfile/sealedfile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {

constexpr const char* kPassword = "bench password";

fs::path benchFolder()
{
    const char* dir = std::getenv("QEL_BENCH_DIR");
    return dir != nullptr && *dir != '\0' ? fs::path(dir) : fs::temp_directory_path();
}

int rounds()
{
    const char* n = std::getenv("QEL_BENCH_ROUNDS");
    return n != nullptr && std::atoi(n) > 0 ? std::atoi(n) : 3;
}

double seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void require(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "bench_sealed: %s\n", what);
        std::exit(1);
    }
}

dbfile::WriteOptions sealedOptions(std::shared_ptr<const dbfile::SealKey> key)
{
    dbfile::WriteOptions o;
    o.sealKey = std::move(key);
    return o;
}

double openSeconds(const fs::path& file, std::int64_t cells)
{
    auto store = std::make_unique<CellStore>();
    dbfile::ReadOptions options;
    options.askSealPassword = [](const std::function<bool(const std::string&)>& tryPassword) {
        tryPassword(kPassword);
    };
    dbfile::ReadResult r;
    const double s = seconds([&] { r = dbfile::readDatabase(file, *store, options); });
    require(r.opened() && r.cells == cells, "the table did not open whole");
    return s;
}

struct Best {
    double classic = 1e9;
    double sealed = 1e9;
    void print(const char* what) const
    {
        std::printf("%s classic %.2f s, encrypted %.2f s, ratio %.2f (goal: at most 1.30 plus the key derivation)\n",
                    what, classic, sealed, sealed / classic);
    }
};

// Saves and opens the table in both formats, taking turns, and prints the best of each.
void compare(const char* name, const CellStore& store, const dbfile::WriteOptions& classicOptions,
             const std::shared_ptr<const dbfile::SealKey>& key)
{
    const fs::path classicFile = benchFolder() / "bench-sealed-classic.QEL";
    const fs::path sealedFile = benchFolder() / "bench-sealed-encrypted.QEL";
    std::int64_t cells = 0;
    Best open;
    Best save;
    for (int round = 0; round < rounds(); ++round) {
        save.classic = std::min(save.classic, seconds([&] {
                                    require(dbfile::writeDatabase(classicFile, store, classicOptions).ok,
                                            "the classic save failed");
                                }));
        save.sealed = std::min(save.sealed, seconds([&] {
                                   require(dbfile::writeDatabase(sealedFile, store, sealedOptions(key)).ok,
                                           "the encrypted save failed");
                               }));
        if (cells == 0) {
            CellStore back;
            cells = dbfile::readDatabase(classicFile, back, {}).cells;
        }
        open.classic = std::min(open.classic, openSeconds(classicFile, cells));
        open.sealed = std::min(open.sealed, openSeconds(sealedFile, cells));
    }
    std::printf("%s table: classic %.0f MB, encrypted %.0f MB\n", name,
                static_cast<double>(fs::file_size(classicFile)) / 1e6,
                static_cast<double>(fs::file_size(sealedFile)) / 1e6);
    open.print("  open:");
    save.print("  save:");
    fs::remove(classicFile);
    fs::remove(sealedFile);
}

} // namespace

int main()
{
    double derive = 1e9;
    for (int i = 0; i < 3; ++i)
        derive = std::min(derive, seconds([] {
                              require(dbfile::SealKey::create(kPassword, dbfile::KdfLimits::interactive()) != nullptr,
                                      "no key");
                          }));
    const dbfile::KdfLimits limits = dbfile::KdfLimits::interactive();
    std::printf("key derivation (Argon2id, %llu passes, %llu MiB): %.2f s (goal: about 0.2 to 0.5 s)\n",
                static_cast<unsigned long long>(limits.operations),
                static_cast<unsigned long long>(limits.memoryBytes >> 20), derive);
    const auto key = dbfile::SealKey::create(kPassword, dbfile::KdfLimits::minimum());
    {
        CellStore store;
        bench::fillBigTable(store);
        compare("benchmark", store, bench::bigTableOptions(), key);
    }
    CellStore store;
    bench::fillRealisticTable(store);
    compare("realistic", store, bench::bigTableOptions(), key);
    return 0;
}
