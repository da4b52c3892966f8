// The password dialogs for encrypted tables: the box that asks for encryption, and the
// prompt that tries each typed password against the file.
#include "dialogs/clicklabel.h"
#include "dialogs/frmpassword.h"
#include "dialogs/frmsetpassword.h"
#include "platform/scriptedprompts.h"
#include "support/modaldialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

TEST(EncryptDialogsTest, TheSetPasswordDialogOffersEncryptionAsTheTableAsks)
{
    ScriptedPrompts prompts;
    frmSetPassword form(prompts, true);
    EXPECT_EQ(form.chkEncrypt->text(), "Encrypt the file with this password");
    const QString encryptedNote = "An encrypted table opens only in QeL Desktop and its qel tool.";
    const QString plainNote = "Not encrypted: the password only keeps the table from opening in QeL Desktop.";
    const struct {
        bool byDefault;
        bool click;
        bool encrypt;
    } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}, {false, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.byDefault) + std::to_string(c.click));
        form.encryptByDefault = c.byDefault;
        whenModalShown<frmSetPassword>([&](frmSetPassword& f) {
            EXPECT_EQ(f.chkEncrypt->isChecked(), c.byDefault);
            EXPECT_EQ(f.lblEncryptNote->text(), c.byDefault ? encryptedNote : plainNote);
            if (c.click)
                f.chkEncrypt->click();
            EXPECT_EQ(f.lblEncryptNote->text(), c.encrypt ? encryptedNote : plainNote);
            f.Text1->setText("pw");
            f.Text2->setText("pw");
            f.lblSaveSetup->click();
        });
        ASSERT_TRUE(form.ShowForm());
        EXPECT_EQ(form.encrypt, c.encrypt);
    }
    // With the preference off no password is set, so nothing is encrypted.
    frmSetPassword off(prompts, false);
    EXPECT_TRUE(off.ShowForm());
    EXPECT_FALSE(off.encrypt);
}

TEST(EncryptDialogsTest, ThePromptTriesEachPasswordUnderTheSameRules)
{
    ScriptedPrompts prompts;
    frmPassword form(prompts);
    QStringList tried;
    const auto check = [&](const QString& typed) {
        tried << typed;
        return typed == "Secret";
    };
    whenModalShown<frmPassword>([](frmPassword& f) {
        f.Text1->setText("secret");
        f.lblSaveSetup->click();
        f.Text1->setText("Secret");
        emit f.Text1->returnPressed();
    });
    EXPECT_TRUE(form.ShowFormFor(check));
    EXPECT_EQ(tried, (QStringList{"secret", "Secret"}));
    EXPECT_EQ(prompts.messageTexts(), QStringList{"The password is not right."});

    // Cancel gives up without a word; the fifth click still ends the program.
    prompts.reset();
    whenModalShown<frmPassword>([](frmPassword& f) { f.lblCancelSetup->click(); });
    EXPECT_FALSE(form.ShowFormFor(check));
    EXPECT_TRUE(prompts.asked.empty());
    int closeRequests = 0;
    form.closeMainWindow = [&] {
        ++closeRequests;
        return true;
    };
    whenModalShown<frmPassword>([](frmPassword& f) {
        for (int i = 0; i < 5; ++i) {
            f.Text1->setText(i < 4 ? "wrong" : "Secret");
            f.lblSaveSetup->click();
        }
    });
    EXPECT_FALSE(form.ShowFormFor(check));
    EXPECT_EQ(closeRequests, 1);
    QStringList expected(4, "The password is not right.");
    expected << "Your password was incorrect several times!";
    EXPECT_EQ(prompts.messageTexts(), expected);
    // A classic file's prompt afterwards compares with its stored password again.
    form.closeMainWindow = [] { return false; };
    form.Cancel();
    prompts.reset();
    whenModalShown<frmPassword>([](frmPassword& f) {
        f.Text1->setText("Secret");
        f.lblSaveSetup->click();
        f.Text1->setText("Classic");
        f.lblSaveSetup->click();
    });
    EXPECT_TRUE(form.ShowForm("Classic"));
    EXPECT_EQ(prompts.messageTexts(), QStringList{"Your password is incorrect. Please try again!"});
}
