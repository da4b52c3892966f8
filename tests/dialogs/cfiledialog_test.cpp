#include "dialogs/cfiledialog.h"
#include "platform/qtprompts.h"
#include "support/modaldialogs.h"

// GCC 12 warns falsely about the copied std::optional<QString> inside ScriptedPrompts here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "platform/scriptedprompts.h"
#pragma GCC diagnostic pop

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {
const QChar N(u'\0');
}

TEST(cFileDialogTest, FiltersReachTheDialogInBothForms)
{
    ScriptedPrompts prompts;
    cFileDialog d(prompts);
    d.Filter = "Qel Database (*.QEL)|*.QEL|";
    EXPECT_EQ(d.platformFilter(), QString("Qel Database (*.QEL)") + N + "*.QEL" + N + N + N);
    EXPECT_EQ(d.qtFilter(), "Qel Database (*.QEL)");
    d.Filter = "Text";
    EXPECT_EQ(d.platformFilter(), QString("Text") + N + N);
    EXPECT_EQ(d.qtFilter(), "Text (*)");
    d.Filter = "Sheets|*.xlsx;*.xls|All|*.*|";
    EXPECT_EQ(d.qtFilter(), "Sheets (*.xlsx *.xls);;All (*.*)");
}

TEST(cFileDialogTest, OpenPassesItsPropertiesAndReadsTheChoiceBack)
{
    ScriptedPrompts prompts;
    cFileDialog d(prompts);
    d.Filter = "Qel Database (*.QEL)|*.QEL|";
    d.InitDir = "/data";
    d.DialogTitle = "Pick";
    d.Filename = "start.QEL";
    prompts.files = {Prompts::FileResult{{"/data/x.QEL"}, true, 0}};
    d.ShowOpen();
    ASSERT_EQ(prompts.asked.size(), 1U);
    const Prompts::FileRequest& r = prompts.asked[0].file;
    EXPECT_EQ(r.folder, "/data");
    EXPECT_EQ(r.title, "Pick");
    EXPECT_EQ(r.fileName, "start.QEL");
    EXPECT_EQ(r.filter, "Qel Database (*.QEL)");
    EXPECT_TRUE(r.showReadOnlyBox);
    EXPECT_EQ(d.Filename, "/data/x.QEL");
    EXPECT_EQ(d.FileTitle, "x.QEL");
    EXPECT_EQ(d.flags & cFileDialog::ReadOnlyFlag, 1);

    // A cancelled open leaves everything as it was, whatever CancelError says.
    d.CancelError = true;
    d.ShowOpen();
    EXPECT_EQ(d.Filename, "/data/x.QEL");
    EXPECT_EQ(d.DialogTitle, "Pick");
}

TEST(cFileDialogTest, CancelledSaveIsReportedThroughTheTitleOnlyWithCancelError)
{
    ScriptedPrompts prompts;
    cFileDialog d(prompts);
    d.DialogTitle = "Save";
    d.ShowSave();
    EXPECT_EQ(d.DialogTitle, "Save");
    d.CancelError = true;
    d.ShowSave();
    EXPECT_EQ(d.DialogTitle, "Save Canceled by user");
    EXPECT_EQ(d.Filename, "");

    d.DefaultExt = "QEL";
    prompts.files = {Prompts::FileResult{{"/d/new"}, false, 0}};
    d.ShowSave();
    EXPECT_EQ(d.Filename, "/d/new.QEL");
    EXPECT_EQ(d.FileTitle, "new.QEL");
}

TEST(cFileDialogTest, MultiSelectResultsParseIntoFolderAndNames)
{
    ScriptedPrompts prompts;
    cFileDialog d(prompts);
    d.flags = cFileDialog::AllowMultiSelect;
    prompts.files = {Prompts::FileResult{{"/D/a.txt", "/D/b.txt"}, false, 0}};
    d.ShowOpen();
    EXPECT_TRUE(prompts.asked[0].file.allowMultiple);
    EXPECT_EQ(d.Filename, QString("/D") + N + "a.txt" + N + "b.txt" + N + N);
    QString dir;
    QStringList files;
    int count = 0;
    ASSERT_TRUE(d.ParseMultiFileName(dir, files, count));
    EXPECT_EQ(dir, "/D");
    EXPECT_EQ(files, (QStringList{"a.txt", "b.txt"}));
    EXPECT_EQ(count, 2);

    d.Filename = QString("/D/a.txt") + N + N;
    files.clear();
    ASSERT_TRUE(d.ParseMultiFileName(dir, files, count));
    EXPECT_EQ(dir, "/D/");
    EXPECT_EQ(files, QStringList{"a.txt"});
    EXPECT_EQ(count, 1);

    d.Filename = "/D/a.txt";
    EXPECT_FALSE(d.ParseMultiFileName(dir, files, count));
}

// The program asks its own "Replace file?" question; the save dialog must not ask first.
TEST(cFileDialogTest, SavingOverAnExistingFileIsNotAskedAboutTwice)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath("fresh.QEL");
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QtPrompts prompts;
    cFileDialog d(prompts);
    d.Filter = "Qel Database (*.QEL)|*.QEL|";
    d.InitDir = dir.path();
    d.CancelError = true;
    bool askedByTheDialog = false;
    whenModalShown<QFileDialog>([&](QFileDialog& dialog) {
        whenModalShown<QMessageBox>(
            [&](QMessageBox& box) {
                askedByTheDialog = true;
                box.reject();
            },
            40);
        dialog.selectFile(existing);
        static_cast<QDialog&>(dialog).accept(); // QFileDialog keeps its override protected
        if (dialog.isVisible())
            dialog.reject();
    });
    d.ShowSave();
    QTest::qWait(300); // let the watch for a question run out
    EXPECT_FALSE(askedByTheDialog);
    EXPECT_EQ(d.Filename, existing);
    EXPECT_EQ(d.FileTitle, "fresh.QEL");
}
