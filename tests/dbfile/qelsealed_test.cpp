// The tool on encrypted tables: reading them with --password-stdin, encrypt and decrypt.
#include "custombuttons/buttonexample.h"
#include "dbfile/dbreader.h"
#include "dbfile/dbwriter.h"
#include "dbfile/sealedfile.h"
#include "support/qeltool.h"
#include "support/tempfolder.h"
#include "table/cellstore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// Fixture for the tool on sealed files: each test gets its own temporary folder, and the helpers
// write tables there either as files through the library or as raw encoded bytes.
class QelSealedTest : public ::testing::Test {
  protected:
    fs::path at(const std::string& name) const { return folder_.path() / name; }

    // `input` becomes the tool's standard input, where --password-stdin reads one password per
    // line. The result holds the exit code, standard output and standard error.
    ToolRun qel(const std::string& args, const std::string& input = {}) const
    {
        return runTool(QEL_TOOL, folder_.path(), args, input);
    }

    static std::string contents(const fs::path& p) { return fileContents(p); }

    // A new CellStore already has one column and one record, so appendColumn makes 2 columns and
    // addRows(2) makes 3 records, with record 2 empty. The Cell fields are text, colour, bold,
    // italic, underlined.
    static CellStore table()
    {
        CellStore s;
        s.setHeader(1, "Name");
        s.appendColumn(90, "Phone");
        s.addRows(2);
        s.setCell(1, 1, Cell{"Anna", 255, true, false, false});
        s.setCell(3, 2, Cell{"555-0199", 0, false, true, false});
        return s;
    }

    // Encrypted with the least key derivation, which the tool reads from the header.
    fs::path writeSealed(const std::string& name, const std::string& password) const
    {
        dbfile::WriteOptions o;
        o.sealKey = dbfile::SealKey::create(password, dbfile::KdfLimits::minimum());
        // EXPECT, not ASSERT, since gtest's ASSERT needs a void function. A failed write still
        // returns the path, and the tool run on it then fails.
        EXPECT_TRUE(dbfile::writeDatabase(at(name), table(), o).ok);
        return at(name);
    }

    // Encodes to memory, not to a file. An empty password gives the classic unscrambled format,
    // and any other gives a scrambled password-format table holding that password. These bytes are
    // the reference the tool's decrypted output is compared with.
    static std::string plainBytes(const CellStore& s, const std::string& password = {})
    {
        dbfile::WriteOptions o;
        o.passwordFormat = !password.empty();
        o.scrambled = !password.empty();
        o.password = password;
        std::string bytes;
        EXPECT_TRUE(dbfile::encodeDatabase(s, o, bytes).ok);
        return bytes;
    }

    TempFolder folder_{"qel-sealed-tool-"};
};

// A plain and a password-protected classic file are each encrypted, checked for leaked text,
// described by info and decrypted again. Both decrypt to the plain unprotected encoding, so
// decrypt writes no old database password back.
TEST_F(QelSealedTest, EncryptAndDecryptMoveTablesBetweenTheFormatsByteForByte)
{
    const std::string plain = plainBytes(table());
    std::ofstream(at("plain.QEL"), std::ios::binary) << plain;
    std::ofstream(at("protected.QEL"), std::ios::binary) << plainBytes(table(), "old pw");
    const struct {
        std::string in, input;
    } sources[] = {{"plain.QEL", "new secret\n"}, {"protected.QEL", "old pw\nnew secret\n"}};
    for (const auto& source : sources) {
        SCOPED_TRACE(source.in);
        // enc.QEL and back.QEL have the same names in both rounds, so the second round overwrites
        // what the first wrote.
        const ToolRun encrypt = qel("encrypt " + at(source.in).string() + " " + at("enc.QEL").string(), source.input);
        ASSERT_EQ(encrypt.code, 0) << encrypt.err;
        const std::string sealed = contents(at("enc.QEL"));
        EXPECT_TRUE(sealed.starts_with("QeL encrypted database\r\n"));
        // No cell text, caption or password may appear anywhere in the sealed bytes.
        for (const std::string_view secret : {"Anna", "555-0199", "Phone", "new secret", "old pw"})
            EXPECT_EQ(sealed.find(secret), std::string::npos) << secret;
        const ToolRun info = qel("--password-stdin info " + at("enc.QEL").string(), "new secret\n");
        ASSERT_EQ(info.code, 0) << info.err;
        // The tool's encrypt uses its own key derivation, not the minimum writeSealed uses, and
        // info reports those parameters from the header.
        EXPECT_NE(info.out.find("format: encrypted (Argon2id: 8 passes, 64 MiB; XChaCha20-Poly1305)\n"),
                  std::string::npos)
            << info.out;
        const ToolRun decrypt =
            qel("decrypt " + at("enc.QEL").string() + " " + at("back.QEL").string(), "new secret\n");
        ASSERT_EQ(decrypt.code, 0) << decrypt.err;
        EXPECT_EQ(contents(at("back.QEL")), plain);
    }
    // Encrypting only read plain.QEL: it still reports the classic format afterwards.
    EXPECT_NE(qel("info " + at("plain.QEL").string()).out.find("format: classic\n"), std::string::npos);
}

// Both write what they write for the classic table, sealed with the table's own password.
TEST_F(QelSealedTest, CopyAndRunButtonKeepTheTableEncryptedWithItsPassword)
{
    std::ofstream(at("b.cusbtn"), std::ios::binary) << exampleButtonFile();
    std::ofstream(at("plain.QEL"), std::ios::binary) << plainBytes(table());
    const std::string button = "run-button " + at("b.cusbtn").string() + " ";
    // The classic run is the reference: the sealed run must print the same messages, and its
    // output must decrypt to the same bytes.
    const ToolRun classic = qel(button + at("plain.QEL").string() + " " + at("classic-out.QEL").string());
    ASSERT_EQ(classic.code, 0) << classic.err;

    const fs::path in = writeSealed("in.QEL", "pw");
    // copy opens the sealed file with "pw" and writes the target sealed under that same password.
    const ToolRun copy = qel("--password-stdin copy " + in.string() + " " + at("copy.QEL").string(), "pw\n");
    ASSERT_EQ(copy.code, 0) << copy.err;
    const ToolRun run =
        qel("--password-stdin " + button + at("copy.QEL").string() + " " + at("out.QEL").string(), "pw\n");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, classic.out);
    const struct {
        const char* sealed;
        std::string plain;
    } results[] = {{"copy.QEL", plainBytes(table())}, {"out.QEL", contents(at("classic-out.QEL"))}};
    for (const auto& r : results) {
        SCOPED_TRACE(r.sealed);
        EXPECT_TRUE(contents(at(r.sealed)).starts_with("QeL encrypted database\r\n"));
        const ToolRun decrypt =
            qel(std::string("decrypt ") + at(r.sealed).string() + " " + at("back.QEL").string(), "pw\n");
        ASSERT_EQ(decrypt.code, 0) << decrypt.err;
        EXPECT_EQ(contents(at("back.QEL")), r.plain);
    }
}

// Every command says the same of a file: a missing or wrong password exits 2; a damaged or
// altered file, one of a newer version, one asking too much of the key derivation, and an
// authentic one holding no table exit 1.
TEST_F(QelSealedTest, AMissingOrWrongPasswordExitsTwoAndADamagedFileOneWritingNothing)
{
    const fs::path good = writeSealed("good.QEL", "pw");
    std::string bytes = contents(good);
    // Flipping one bit five bytes from the end keeps the header intact, so the file still reads as
    // sealed but fails authentication.
    bytes[bytes.size() - 5] ^= 1;
    std::ofstream(at("damaged.QEL"), std::ios::binary) << bytes;
    std::string newer = contents(good);
    newer[24] = 2; // the format version
    std::ofstream(at("newer.QEL"), std::ios::binary) << newer;
    std::string costly = contents(good);
    costly[26] = 64; // passes, and 1 GiB
    costly.replace(34, 8, std::string("\0\0\0\x40\0\0\0\0", 8));
    std::ofstream(at("costly.QEL"), std::ios::binary) << costly;
    std::string empty;
    // A Sealer finished without any data yields an authentic sealed file holding no table. The
    // callback appends each chunk and returns true through the comma operator.
    dbfile::Sealer sealer(dbfile::SealKey::create("pw", dbfile::KdfLimits::minimum()),
                          [&](const char* data, std::size_t size) { return empty.append(data, size), true; });
    ASSERT_TRUE(sealer.finish());
    std::ofstream(at("empty.QEL"), std::ios::binary) << empty;
    std::ofstream(at("b.cusbtn"), std::ios::binary) << exampleButtonFile();
    const std::string out = at("out.QEL").string();
    const std::string commands[] = {"info", "dump", "copy", "export", "run-button", "decrypt", "encrypt"};
    // Each case gives the file, the flags before the command, standard input, the exit code, and
    // the message after "qel: " and the file name. The second input line, "new", is for encrypt,
    // which reads a new password after the file's own. Empty input with the flag counts as no
    // password. newer.QEL exits 1 even without a password, so the version is judged before any
    // password is asked for.
    const struct {
        std::string file, flags, input;
        int code;
        std::string error;
    } cases[] = {
        {"good.QEL", "", "", 2, " is encrypted and needs its password; give it with --password-stdin\n"},
        {"good.QEL", "--password-stdin ", "", 2,
         " is encrypted and needs its password; give it with --password-stdin\n"},
        {"good.QEL", "--password-stdin ", "PW\nnew\n", 2, ": The password is not right.\n"},
        {"damaged.QEL", "--password-stdin ", "pw\nnew\n", 1,
         ": The file is damaged or was altered; nothing was opened.\n"},
        {"empty.QEL", "--password-stdin ", "pw\nnew\n", 1,
         " opened with its password but holds no table: it is empty or damaged.\n"},
        {"newer.QEL", "", "", 1, " was made by a newer version of QeL Desktop; this version cannot open it.\n"},
        {"costly.QEL", "--password-stdin ", "pw\nnew\n", 1,
         " asks for a costlier key derivation than this program accepts (at most 32 passes, 256 MiB, and 4 times "
         "the work of its own); nothing was opened.\n"},
    };
    for (const std::string& command : commands) {
        for (const auto& c : cases) {
            const std::string file = at(c.file).string();
            std::string args = c.flags + command + " ";
            // run-button takes the button file before the table.
            if (command == "run-button")
                args += at("b.cusbtn").string() + " ";
            // info and dump get no target. export gets out.QEL.csv because the target's extension
            // chooses its format, and the other commands write out.QEL.
            args +=
                file + (command == "info" || command == "dump" ? "" : " " + out + (command == "export" ? ".csv" : ""));
            SCOPED_TRACE(args);
            const ToolRun run = qel(args, c.input);
            EXPECT_EQ(run.code, c.code);
            EXPECT_EQ(run.err, "qel: " + file + c.error);
            EXPECT_EQ(run.out, "");
            // Both possible targets are checked after every run, so no command may leave even a
            // partial file.
            EXPECT_FALSE(fs::exists(out));
            EXPECT_FALSE(fs::exists(out + ".csv"));
        }
    }
}

} // namespace
