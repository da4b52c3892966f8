// The real dialogs of the prompts seam: whose window they are shown over, and where the
// focus is when they are gone.
#include "platform/qtprompts.h"
#include "support/modaldialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A main window and a tool window of it with two fields; the second field has the focus.
class PromptFocusTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        main = std::make_unique<QWidget>();
        main->resize(400, 300);
        new QLineEdit(main.get());
        main->show();
        tool = new QWidget(main.get(), Qt::Window);
        new QLineEdit(tool);
        second = new QLineEdit(tool);
        second->move(0, 30);
        tool->show();
        QApplication::setActiveWindow(tool);
        ASSERT_TRUE(QTest::qWaitForWindowActive(tool));
        second->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), second);
    }

    std::unique_ptr<QWidget> main;
    QWidget* tool = nullptr;
    QLineEdit* second = nullptr;
};

struct PromptCase {
    const char* name;
    std::function<void(QtPrompts&)> ask;
    std::function<void(QWidget*&)> answer; // acts on the shown dialog, noting its parent
};

const PromptCase kPrompts[] = {
    {"message", [](QtPrompts& p) { p.say("From Row should be number only!"); },
     [](QWidget*& parent) {
         whenModalShown<QMessageBox>([&parent](QMessageBox& box) {
             parent = box.parentWidget();
             box.button(QMessageBox::Ok)->click();
         });
     }},
    {"input", [](QtPrompts& p) { p.input("Enter the Column Name ( up to 15 characters) ", {}, {}); },
     [](QWidget*& parent) {
         whenModalShown<QInputDialog>([&parent](QInputDialog& box) {
             parent = box.parentWidget();
             box.accept();
         });
     }},
};

} // namespace

TEST_F(PromptFocusTest, APromptIsShownOverTheActiveWindowAndGivesItBackItsFocus)
{
    QtPrompts prompts(main.get());
    for (const PromptCase& c : kPrompts) {
        SCOPED_TRACE(c.name);
        QWidget* parent = nullptr;
        c.answer(parent);
        c.ask(prompts);
        QApplication::processEvents();
        EXPECT_EQ(parent, tool);
        EXPECT_EQ(QApplication::activeWindow(), tool);
        EXPECT_EQ(QApplication::focusWidget(), second);
    }
}

TEST_F(PromptFocusTest, WithNoActiveWindowAPromptIsShownOverTheMainWindow)
{
    tool->hide();
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    QtPrompts prompts(main.get());
    QWidget* parent = nullptr;
    kPrompts[0].answer(parent);
    kPrompts[0].ask(prompts);
    EXPECT_EQ(parent, main.get());
}

// A password box shows marks for what is typed and hands the typed text back.
TEST(QtPromptsInput, APasswordBoxMasksWhatIsTyped)
{
    QtPrompts prompts;
    const struct {
        std::function<std::optional<QString>()> ask;
        QLineEdit::EchoMode echo;
    } cases[] = {
        {[&] { return prompts.password("Please enter edit password:", {}); }, QLineEdit::Password},
        {[&] { return prompts.input("Enter the Column Name ( up to 15 characters) ", {}, {}); }, QLineEdit::Normal},
    };
    for (const auto& c : cases) {
        QLineEdit::EchoMode shown = QLineEdit::NoEcho;
        QString label;
        whenModalShown<QInputDialog>([&](QInputDialog& box) {
            shown = box.textEchoMode();
            label = box.labelText();
            box.setTextValue("Go On");
            box.accept();
        });
        EXPECT_EQ(c.ask(), QString("Go On"));
        EXPECT_EQ(shown, c.echo) << label.toStdString();
    }
}

namespace {

// The line of the laid-out label text that holds the character at `position`.
int lineOf(QTextDocument& doc, int position)
{
    const QTextBlock block = doc.findBlock(position);
    return block.layout()->lineForTextPosition(position - block.position()).lineNumber() + 1000 * block.blockNumber();
}

} // namespace

// A box wraps a long message, but never inside a path: the path is read, and copied, whole.
TEST(QtPromptsMessage, APathInAMessageStaysOnOneLine)
{
    const QString path = "/home/someone/Documents/tables/of/a/person/with/many/folders/members-2026.xlsx";
    const QString text = "No spreadsheet program could open the workbook, and this sentence goes on for long enough "
                         "that no box is wide enough to show it on one line of its own. It was written to " +
                         path + ".";
    QtPrompts prompts;
    QString shown;
    bool pathOnOneLine = false;
    bool wrapped = false;
    int width = 0;
    whenModalShown<QMessageBox>([&](QMessageBox& box) {
        const auto* label = box.findChild<QLabel*>("qt_msgbox_label");
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        if (label->textFormat() == Qt::RichText)
            doc.setHtml(label->text());
        else
            doc.setPlainText(label->text());
        doc.setDocumentMargin(0);
        width = label->contentsRect().width();
        doc.setTextWidth(width);
        doc.size(); // lays the text out
        // The box's own line breaks are spaces of the message.
        shown = doc.toPlainText().replace(QChar::LineSeparator, ' ').replace('\n', ' ');
        const int start = static_cast<int>(shown.indexOf(path));
        if (start >= 0) {
            pathOnOneLine = lineOf(doc, start) == lineOf(doc, start + static_cast<int>(path.size()) - 1);
            wrapped = lineOf(doc, 0) != lineOf(doc, static_cast<int>(shown.size()) - 1);
        }
        box.button(QMessageBox::Ok)->click();
    });
    prompts.say(text);
    EXPECT_EQ(shown, text);
    EXPECT_TRUE(wrapped) << width; // the message is too long for one line, so the box must wrap it somewhere
    EXPECT_TRUE(pathOnOneLine);
}
