#include "settings/settingsfile.h"
#include "settings/settingsstore.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class SettingsFileTest : public ::testing::Test {
  protected:
    std::string bytesOnDisk() const
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void putOnDisk(const std::string& bytes) const { std::ofstream(file, std::ios::binary) << bytes; }

    static std::string flipped(std::string s)
    {
        for (char& c : s)
            c = static_cast<char>(c ^ 0x80);
        return s;
    }

    static std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> out;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find("\r\n", at);
            out.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return out;
    }

    TempFolder temp{"qelset"};
    const fs::path folder = temp.path();
    const fs::path file = folder / "0.dat";
};

} // namespace

TEST_F(SettingsFileTest, FlipFileBytesFlipsTheTopBitAndUndoesItself)
{
    putOnDisk("abc");
    General::FlipFileBytes(file);
    EXPECT_EQ(bytesOnDisk(), "\xE1\xE2\xE3");
    General::FlipFileBytes(file);
    EXPECT_EQ(bytesOnDisk(), "abc");
    const fs::path missing = folder / "new.dat";
    General::FlipFileBytes(missing);
    EXPECT_TRUE(fs::exists(missing));
    EXPECT_EQ(fs::file_size(missing), 0U);
}

TEST_F(SettingsFileTest, DefaultsAreWrittenAsFortyThreeFlippedLines)
{
    const SettingsStore defaults;
    ASSERT_TRUE(General::WriteSettingsFile(defaults, file));
    const std::vector<std::string> got = lines(flipped(bytesOnDisk()));
    std::vector<std::string> expected = {"0", "6930", "3645", "6945", "2970", "True", "True"};
    expected.insert(expected.end(), 20, "");
    for (const char* v : {"0", "6210", "4800", "1275", "1380", "True", "True", "", "1", "False", "False", "False",
                          "False", "False", "", "False"})
        expected.emplace_back(v);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got.size(), 43U);
}

TEST_F(SettingsFileTest, EveryFieldSurvivesAWriteAndARead)
{
    SettingsStore s;
    s.set("frmItemsWindowState", "2");
    s.set("frmItemsHeight", "7000");
    s.set("frmItemstextbarchecked", "False");
    s.setRecentFile(1, {"/home/u/Qel/a b.QEL ", "a b.QEL"});
    s.setRecentFile(10, {"/home/u/\xC5\xBEivali.QEL", "\xC5\xBEivali.QEL"}); // žival: fits Windows-1252
    s.set("frmFileSearchLeft", "99");
    s.set("CURRENTPASSWORD", "p\xC3\xA4ss #1");
    s.set("DatabasePassword", "Disabled");
    s.setCustomButtonShown(2, true);
    s.setCustomButtonShown(5, true);
    s.set("CURRENTBUTTONPASSWORD", "\xE6\xBC\xA2"); // 漢: makes the file UTF-8
    s.setCustomizationsLocked(true);
    ASSERT_TRUE(General::WriteSettingsFile(s, file));
    EXPECT_EQ(lines(flipped(bytesOnDisk()))[35], "0");

    SettingsStore read;
    General::ReadSettingsFile(read, file);
    for (const char* name : {"frmItemsWindowState", "frmItemsHeight", "frmItemstextbarchecked", "frmFileSearchLeft",
                             "CURRENTPASSWORD", "DatabasePassword", "CURRENTBUTTONPASSWORD"})
        EXPECT_EQ(read.get(name), s.get(name)) << name;
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(read.recentFile(i), s.recentFile(i)) << i;
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(read.customButtonShown(i), s.customButtonShown(i)) << i;
    EXPECT_TRUE(read.customizationsLocked());
}

TEST_F(SettingsFileTest, CodePageCharactersAreWrittenAsSingleBytes)
{
    SettingsStore s;
    s.set("CURRENTPASSWORD", "\xC3\xA9\xE2\x82\xAC"); // é€
    ASSERT_TRUE(General::WriteSettingsFile(s, file));
    EXPECT_EQ(lines(flipped(bytesOnDisk()))[34], "\xE9\x80");
    SettingsStore read;
    General::ReadSettingsFile(read, file);
    EXPECT_EQ(read.get("CURRENTPASSWORD"), "\xC3\xA9\xE2\x82\xAC");
}

TEST_F(SettingsFileTest, APlainFileIsReadAndLeftAsItIs)
{
    SettingsStore s;
    s.set("frmItemsLeft", "123");
    ASSERT_TRUE(General::WriteSettingsFile(s, file));
    const std::string plain = flipped(bytesOnDisk());
    putOnDisk(plain);
    SettingsStore read;
    General::ReadSettingsFile(read, file);
    EXPECT_EQ(read.get("frmItemsLeft"), "123");
    EXPECT_EQ(bytesOnDisk(), plain);
}

TEST_F(SettingsFileTest, ShortOrDamagedFilesKeepDefaultsForWhatCannotBeRead)
{
    struct Case {
        std::string text;
        std::string height, left, toolbar, databasePassword;
        bool locked;
    };
    const Case cases[] = {
        // Stops after line 4: the rest keep their defaults.
        {"0\r\n7000\r\n5000\r\n11\r\n", "7000", "11", "True", "Enabled", false},
        // A Boolean it cannot read stops reading there.
        {"0\r\n7000\r\n5000\r\n11\r\n22\r\nmaybe\r\n" + std::string(40, 'x'), "7000", "11", "True", "Enabled", false},
        // Booleans in any case or as numbers.
        {"0\r\n7000\r\n5000\r\n11\r\n22\r\nfALSE\r\n-1\r\n" + std::string(20, '\n') +
             "0\r\n1\r\n2\r\n3\r\n4\r\n0\r\n7\r\npw\r\n0\r\n1\r\n1\r\n1\r\n1\r\n1\r\nbp\r\n3\r\n",
         "7000", "11", "False", "Disabled", true},
        // Line 2 is no number either way: nothing is taken.
        {"0\r\nhigh\r\n5000\r\n11\r\n", "6930", "6945", "True", "Enabled", false},
        {"", "6930", "6945", "True", "Enabled", false},
        {std::string(1000, '\xff'), "6930", "6945", "True", "Enabled", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        for (const bool flip : {true, false}) {
            putOnDisk(flip ? flipped(c.text) : c.text);
            SettingsStore read;
            General::ReadSettingsFile(read, file);
            EXPECT_EQ(read.get("frmItemsHeight"), c.height);
            EXPECT_EQ(read.get("frmItemsLeft"), c.left);
            EXPECT_EQ(read.get("frmItemstoolbarchecked"), c.toolbar);
            EXPECT_EQ(read.get("DatabasePassword"), c.databasePassword);
            EXPECT_EQ(read.customizationsLocked(), c.locked);
        }
    }
    SettingsStore missing;
    General::ReadSettingsFile(missing, folder / "none.dat");
    EXPECT_EQ(missing.get("frmItemsHeight"), "6930");
}

TEST_F(SettingsFileTest, AFailedWriteKeepsTheOldFile)
{
    SettingsStore s;
    ASSERT_TRUE(General::WriteSettingsFile(s, file));
    const std::string before = bytesOnDisk();
    std::string error;
    EXPECT_FALSE(General::WriteSettingsFile(s, folder / "gone" / "0.dat", &error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_EQ(bytesOnDisk(), before);
}
