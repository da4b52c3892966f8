#include "dbfile/tabledocument.h"

#include <gtest/gtest.h>

TEST(TableDocumentTest, ANewDocumentBelongsToNoFileAndHasNothingToSave)
{
    const TableDocument d;
    EXPECT_FALSE(d.hasFile());
    EXPECT_FALSE(d.isEncrypted());
    EXPECT_EQ(d.key(), nullptr);
    EXPECT_FALSE(d.isReadOnly());
    EXPECT_FALSE(d.isChanged());
}

TEST(TableDocumentTest, AReadOnlyTableIsNeverMarkedChanged)
{
    TableDocument d;
    d.markChanged();
    ASSERT_TRUE(d.isChanged());
    d.setReadOnly(true);
    EXPECT_FALSE(d.isChanged()) << "what a read-only table shows is never saved";
    d.markChanged();
    d.setChanged(true);
    EXPECT_FALSE(d.isChanged());
    d.setReadOnly(false);
    d.markChanged();
    EXPECT_TRUE(d.isChanged());
    d.setChanged(false);
    EXPECT_FALSE(d.isChanged());
}

TEST(TableDocumentTest, TakingAFileKeepsItsLockAndEndsReadOnly)
{
    TableDocument d;
    d.takeFile("/data/a.QEL", true, "pw", nullptr);
    d.setReadOnly(true);
    EXPECT_EQ(d.file(), "/data/a.QEL");
    EXPECT_TRUE(d.isEncrypted());
    EXPECT_EQ(d.password(), "pw");

    const auto key = dbfile::SealKey::create("secret", dbfile::KdfLimits::minimum());
    ASSERT_NE(key, nullptr);
    d.takeFile("/data/b.QEL ", false, "", key);
    EXPECT_EQ(d.file(), "/data/b.QEL ");
    EXPECT_TRUE(d.isEncrypted()) << "a file with a key has the password lines";
    EXPECT_EQ(d.key(), key);
    EXPECT_FALSE(d.isReadOnly());

    d.renameFile("/data/c.QEL");
    EXPECT_EQ(d.file(), "/data/c.QEL");
    EXPECT_EQ(d.key(), key);
}

TEST(TableDocumentTest, ForgettingTheFileLetsGoOfItsLockButNotOfTheChanges)
{
    TableDocument d;
    d.takeFile("/data/a.QEL", true, "pw", dbfile::SealKey::create("secret", dbfile::KdfLimits::minimum()));
    d.markChanged();
    d.setReadOnly(true);
    d.forgetFile();
    EXPECT_FALSE(d.hasFile());
    EXPECT_FALSE(d.isEncrypted());
    EXPECT_EQ(d.password(), "");
    EXPECT_EQ(d.key(), nullptr);
    EXPECT_FALSE(d.isReadOnly());
    d.markChanged();
    EXPECT_TRUE(d.isChanged());
    d.forgetFile();
    EXPECT_TRUE(d.isChanged()) << "whoever replaces the table says whether it is changed";
}
