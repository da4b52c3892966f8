#include "platform/qtprompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>
#include <vector>

namespace {

using Answer = Prompts::Answer;

std::vector<std::pair<QMessageBox::StandardButton, Answer>> buttonsFor(Prompts::Buttons b)
{
    switch (b) {
    case Prompts::Buttons::Ok:
        return {{QMessageBox::Ok, Answer::Ok}};
    case Prompts::Buttons::OkCancel:
        return {{QMessageBox::Ok, Answer::Ok}, {QMessageBox::Cancel, Answer::Cancel}};
    case Prompts::Buttons::YesNo:
        return {{QMessageBox::Yes, Answer::Yes}, {QMessageBox::No, Answer::No}};
    case Prompts::Buttons::YesNoCancel:
        return {{QMessageBox::Yes, Answer::Yes}, {QMessageBox::No, Answer::No}, {QMessageBox::Cancel, Answer::Cancel}};
    case Prompts::Buttons::RetryCancel:
        return {{QMessageBox::Retry, Answer::Retry}, {QMessageBox::Cancel, Answer::Cancel}};
    }
    return {{QMessageBox::Ok, Answer::Ok}};
}

QMessageBox::Icon iconFor(Prompts::Icon i)
{
    switch (i) {
    case Prompts::Icon::Critical:
        return QMessageBox::Critical;
    case Prompts::Icon::Question:
        return QMessageBox::Question;
    case Prompts::Icon::Exclamation:
        return QMessageBox::Warning;
    case Prompts::Icon::Information:
        return QMessageBox::Information;
    case Prompts::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// A prompt belongs to the window the user was working in: it is shown over that window (the
// main window only when no window of the program is active), and afterwards that window is
// active again with the focus where it was, so the next key does not land in the table.
class FocusReturn {
  public:
    explicit FocusReturn(QWidget* fallback) : window_(QApplication::activeWindow()), focus_(QApplication::focusWidget())
    {
        if (window_.isNull())
            window_ = fallback;
    }
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

    ~FocusReturn()
    {
        if (window_.isNull() || !window_->isVisible())
            return;
        window_->activateWindow();
        // As when the user comes back to the window: a cell editor takes this for no new edit.
        if (!focus_.isNull() && focus_->window() == window_ && window_->focusWidget() != focus_)
            focus_->setFocus(Qt::ActiveWindowFocusReason);
    }

    QWidget* owner() const { return window_; }

  private:
    QPointer<QWidget> window_;
    QPointer<QWidget> focus_;
};

} // namespace

// Window managers cut a title that is wider than its window ("QeL Deskto… led by user"):
// a window needs the width of its title in a bold face plus the title bar's icon and buttons.
int QtPrompts::titleWidth(const QWidget& window)
{
    constexpr int titleBarButtons = 120;
    QFont titleFont = window.font();
    titleFont.setBold(true);
    return QFontMetrics(titleFont).horizontalAdvance(window.windowTitle()) + titleBarButtons;
}

void QtPrompts::fitTitle(QWidget& window)
{
    if (auto* grid = qobject_cast<QGridLayout*>(window.layout()))
        grid->addItem(new QSpacerItem(titleWidth(window), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

namespace {

// The lines of one paragraph, each at most `width` pixels wide unless one word is wider,
// broken only at spaces.
QStringList wrapAtSpaces(const QString& paragraph, const QFontMetrics& metrics, int width)
{
    QStringList lines;
    QString line;
    for (const QString& word : paragraph.split(QLatin1Char(' '))) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines << line;
            line = word;
        } else {
            line = longer;
        }
    }
    lines << line;
    return lines;
}

// A box wraps its text wherever its line breaker may, which tears a path apart at each "/"
// and "-". A text naming a path is wrapped here at spaces only, and the box made wide enough
// for its widest path (up to most of the screen); any other text is left to the box.
void setMessageText(QMessageBox& box, const QString& text)
{
    static const QRegularExpression path(QStringLiteral("(?<!\\S)~?/\\S+"));
    if (!text.contains(path)) {
        box.setText(text);
        return;
    }
    const QFontMetrics metrics(box.font());
    int widestPath = 0;
    for (const QRegularExpressionMatch& m : path.globalMatch(text))
        widestPath = std::max(widestPath, metrics.horizontalAdvance(m.captured()));
    const QScreen* screen = box.screen();
    const int most = screen != nullptr ? screen->availableGeometry().width() * 4 / 5 : 1000;
    constexpr int usualWidth = 420;
    const int width = std::min(std::max(widestPath, usualWidth), most);
    QStringList lines;
    for (const QString& paragraph : QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split('\n'))
        lines << wrapAtSpaces(paragraph, metrics, width);
    for (QString& line : lines)
        line = line.toHtmlEscaped();
    box.setTextFormat(Qt::RichText);
    box.setText(QStringLiteral("<p style=\"white-space:pre\">") + lines.join(QStringLiteral("<br>")) +
                QStringLiteral("</p>"));
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        label->setMinimumWidth(width + metrics.averageCharWidth());
}

} // namespace

Prompts::Answer QtPrompts::message(const Message& m)
{
    const FocusReturn focus(parent_);
    QMessageBox box(iconFor(m.icon), m.title.isEmpty() ? programTitle() : m.title, QString(), QMessageBox::NoButton,
                    focus.owner());
    setMessageText(box, m.text);
    fitTitle(box);
    const auto buttons = buttonsFor(m.buttons);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        QPushButton* b = box.addButton(buttons[i].first);
        if (static_cast<int>(i) + 1 == m.defaultButton)
            box.setDefaultButton(b);
    }
    box.exec();
    const auto clicked = box.standardButton(box.clickedButton());
    for (const auto& [std, answer] : buttons) {
        if (std == clicked)
            return answer;
    }
    // Closing the box with Escape or the frame counts as its last button.
    return buttons.back().second;
}

namespace {

std::optional<QString> askText(QWidget* fallback, const QString& prompt, const QString& title, QLineEdit::EchoMode echo,
                               const QString& defaultText)
{
    const FocusReturn focus(fallback);
    bool ok = false;
    const QString text = QInputDialog::getText(focus.owner(), title.isEmpty() ? Prompts::programTitle() : title, prompt,
                                               echo, defaultText, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> QtPrompts::input(const QString& prompt, const QString& title, const QString& defaultText)
{
    return askText(parent_, prompt, title, QLineEdit::Normal, defaultText);
}

std::optional<QString> QtPrompts::password(const QString& prompt, const QString& title)
{
    return askText(parent_, prompt, title, QLineEdit::Password, QString());
}

std::optional<QString> QtPrompts::choose(const QString& prompt, const QString& title, const QStringList& items)
{
    const FocusReturn focus(parent_);
    bool ok = false;
    const QString item =
        QInputDialog::getItem(focus.owner(), title.isEmpty() ? programTitle() : title, prompt, items, 0, false, &ok);
    if (!ok)
        return std::nullopt;
    return item;
}

namespace {

std::optional<Prompts::FileResult> runFileDialog(QWidget* parent, const Prompts::FileRequest& r, bool save)
{
    QFileDialog dialog(parent, r.title, r.folder, r.filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Callers ask their own "Replace file?" question; a second one from the dialog would be noise.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!save)
        dialog.setFileMode(r.allowMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!r.fileName.isEmpty())
        dialog.selectFile(r.fileName);
    QCheckBox* readOnly = nullptr;
    if (r.showReadOnlyBox && !save) {
        readOnly = new QCheckBox(QObject::tr("Open as read-only"), &dialog);
        if (auto* grid = dialog.findChild<QLayout*>())
            grid->addWidget(readOnly);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    Prompts::FileResult result;
    result.files = dialog.selectedFiles();
    result.readOnly = readOnly != nullptr && readOnly->isChecked();
    result.filterIndex = static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter()));
    return result;
}

} // namespace

std::optional<Prompts::FileResult> QtPrompts::openFile(const FileRequest& request)
{
    const FocusReturn focus(parent_);
    return runFileDialog(focus.owner(), request, false);
}

std::optional<Prompts::FileResult> QtPrompts::saveFile(const FileRequest& request)
{
    const FocusReturn focus(parent_);
    return runFileDialog(focus.owner(), request, true);
}
