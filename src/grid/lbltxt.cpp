#include "grid/lbltxt.h"

#include "grid/vbkeys.h"
#include "qtconvert/qtcolour.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QValidator>

#include <algorithm>

namespace {

// Arial 9.75 point at the 96 dots per inch the grid's pixel geometry is laid out for.
QFont editorFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    return f;
}

bool isWindowOrPopupSwitch(const QFocusEvent* e)
{
    return e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason;
}

} // namespace

// The editor's text box. It reports keys, focus and mouse moves to its lblTxt.
class CellTextBox : public QLineEdit {
  public:
    CellTextBox(lblTxt* owner) : QLineEdit(owner), owner_(owner) {}

    QString lastText; // the text before the change being validated
    bool settingText = false;

  protected:
    void keyPressEvent(QKeyEvent* event) override { owner_->onKey(event); }
    // Tab and Shift+Tab are keys of the grid, which moves between its cells with them.
    bool focusNextPrevChild(bool /*next*/) override { return false; }
    void focusInEvent(QFocusEvent* event) override
    {
        QLineEdit::focusInEvent(event);
        if (!isWindowOrPopupSwitch(event))
            owner_->onFocusIn();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QLineEdit::focusOutEvent(event);
        if (!isWindowOrPopupSwitch(event))
            owner_->onFocusOut();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        QLineEdit::mouseMoveEvent(event);
        const QPointF at = event->position();
        emit owner_->MouseMove(vbkeys::buttons(event->buttons()), vbkeys::shiftState(event->modifiers()),
                               static_cast<float>(at.x()), static_cast<float>(at.y()));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLineEdit::mouseReleaseEvent(event);
        emit owner_->MouseUp();
    }

  private:
    friend class lblTxt;
    void typeKey(QKeyEvent* event) { QLineEdit::keyPressEvent(event); }

    lblTxt* owner_;
};

namespace {

// Typing (and pasting) may not make the text longer than 80 characters, or than the
// text already is when the program put a longer one there. What does not fit is cut
// from the end of the inserted run, the way a limited text box takes a paste.
class TypingLimit : public QValidator {
  public:
    explicit TypingLimit(const CellTextBox& box) : QValidator(nullptr), box_(box) {}

    State validate(QString& input, int& pos) const override
    {
        if (box_.settingText)
            return Acceptable;
        const auto allowed = std::max<qsizetype>(lblTxt::MaxTyped, box_.lastText.size());
        const qsizetype excess = input.size() - allowed;
        if (excess <= 0)
            return Acceptable;
        qsizetype from = std::max<qsizetype>(0, pos - excess);
        if (from > 0 && from < input.size() && input.at(from).isLowSurrogate())
            --from;
        input.remove(from, pos - from);
        pos = static_cast<int>(from);
        if (input.size() > allowed)
            input.truncate(allowed);
        return Acceptable;
    }

  private:
    const CellTextBox& box_;
};

} // namespace

lblTxt::lblTxt(QWidget* parent) : QWidget(parent), box_(new CellTextBox(this))
{
    box_->setFrame(false);
    // The text box's own inner margin would shift the text away from where the cell draws it.
    box_->setTextMargins(-2, 0, 0, 0);
    box_->setFont(editorFont());
    box_->setMaxLength(32767);
    auto* limit = new TypingLimit(*box_);
    limit->setParent(box_);
    box_->setValidator(limit);
    box_->setMouseTracking(true);
    setFocusProxy(box_);
    applyPalette();
    connect(box_, &QLineEdit::textChanged, this, &lblTxt::onTextChanged);
}

lblTxt::~lblTxt() = default;

QLineEdit* lblTxt::TXT() const
{
    return box_;
}

void lblTxt::resizeEvent(QResizeEvent* /*event*/)
{
    // One pixel taller than the control and one pixel up, so its top row stays hidden.
    box_->setGeometry(0, -1, width(), height() + 1);
}

void lblTxt::keyPressEvent(QKeyEvent* event)
{
    // Keys the text box leaves alone stop here rather than reach the grid.
    event->accept();
}

void lblTxt::applyPalette()
{
    QPalette pal = box_->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::Base, toQColor(backColor_));
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        pal.setColor(group, QPalette::Text, toQColor(foreColor_));
    box_->setPalette(pal);
}

void lblTxt::setForeColor(Colour c)
{
    foreColor_ = c;
    applyPalette();
}

void lblTxt::setBackColor(Colour c)
{
    if (backColor_ == c)
        return;
    backColor_ = c;
    applyPalette();
}

void lblTxt::setBold(bool value)
{
    QFont f = box_->font();
    f.setBold(value);
    box_->setFont(f);
}

void lblTxt::setItallic(bool value)
{
    QFont f = box_->font();
    f.setItalic(value);
    box_->setFont(f);
}

void lblTxt::setUnderlined(bool value)
{
    QFont f = box_->font();
    f.setUnderline(value);
    box_->setFont(f);
}

bool lblTxt::isBold() const
{
    return box_->font().bold();
}
bool lblTxt::isItallic() const
{
    return box_->font().italic();
}
bool lblTxt::isUnderlined() const
{
    return box_->font().underline();
}

QString lblTxt::Text() const
{
    return box_->text();
}

void lblTxt::setText(const QString& text)
{
    putBack(text);
}

void lblTxt::putBack(const QString& text)
{
    const bool outer = !box_->settingText;
    box_->settingText = true;
    box_->setText(text);
    if (outer)
        box_->settingText = false;
}

// The whole text selected with the cursor at its start, so a long text shows its beginning.
void lblTxt::selected()
{
    const int size = static_cast<int>(box_->text().size());
    box_->setSelection(size, -size);
}

void lblTxt::SelectText(int START, int Lenght)
{
    box_->setSelection(START, Lenght);
}

void lblTxt::onKey(QKeyEvent* event)
{
    const QPointer<lblTxt> alive(this);
    int code = vbkeys::keyCode(*event);
    int shift = vbkeys::shiftState(event->modifiers());
    emit KeyDown(code, shift);
    event->accept();
    if (alive.isNull() || code == 0)
        return;
    const bool nothingSelected = !box_->hasSelectedText();
    if (code == vbkeys::Right && nothingSelected && box_->cursorPosition() == box_->text().size())
        emit Right();
    else if (code == vbkeys::Left && nothingSelected && box_->cursorPosition() == 0)
        emit Left();
    if (!alive.isNull())
        box_->typeKey(event);
    event->accept();
}

void lblTxt::onFocusIn()
{
    const QPointer<lblTxt> alive(this);
    emit EnterFocus();
    if (alive.isNull())
        return;
    if (DisableSelectAll)
        DisableSelectAll = false;
    else
        selected();
}

void lblTxt::onFocusOut()
{
    emit ExitFocus();
}

void lblTxt::onTextChanged(const QString& text)
{
    // A CR LF pair is taken out one at a time, each put-back being a change of its own;
    // stray CRs and LFs go too, since a cell is one line.
    const qsizetype pair = text.indexOf(QStringLiteral("\r\n"));
    if (pair >= 0 || text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'))) {
        QString shorter = text;
        if (pair >= 0)
            shorter.remove(pair, 2);
        else
            shorter.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        putBack(shorter);
        box_->setCursorPosition(0);
        return;
    }
    box_->lastText = text;
    emit Change();
}
