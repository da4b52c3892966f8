#include "mainwindow/findbar.h"

#include "dialogs/twips.h"
#include "grid/list.h"
#include "platform/prompts.h"
#include "qtconvert/qtcolour.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

namespace {

constexpr Colour kPanelColor = 0x0078A7D1;
constexpr Colour kTextColor = 0x00004080;
constexpr Colour kCloseColor = 0x00000040;

QFont arialPixels(int pixels, bool bold = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

void setTextColour(QWidget* w, Colour c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, toQColor(c));
    pal.setColor(QPalette::Text, toQColor(c));
    w->setPalette(pal);
}

} // namespace

FindBar::FindBar(List& grid, Prompts& prompts, QWidget* parent) : QFrame(parent), grid_(grid), prompts_(prompts)
{
    setObjectName("Find");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, toQColor(kPanelColor));
    setPalette(pal);
    // Arial 6.75 point at 96 dots per inch; the "X" in Arial 8.25 bold.
    const QFont small = arialPixels(9);

    ExactMatch = new QCheckBox("Exact Match", this);
    ExactMatch->setObjectName("ExactMatch");
    place(ExactMatch, {0, 120, 1080, 255});
    txttoFind = new QLineEdit(this);
    txttoFind->setObjectName("txttoFind");
    txttoFind->setToolTip("text to Find");
    place(txttoFind, {1080, 120, 1550, 225});
    FindInList = addLabel("FindInList", "Find", "Find the text", {2640, 120, 735, 255});
    ReplaceAll = new QCheckBox("Replace all", this);
    ReplaceAll->setObjectName("ReplaceAll");
    place(ReplaceAll, {0, 360, 975, 220});
    txttoReplace = new QLineEdit(this);
    txttoReplace->setObjectName("txttoReplace");
    txttoReplace->setToolTip("Text to Replace");
    place(txttoReplace, {1080, 360, 1550, 240});
    ReplaceInList = addLabel("ReplaceInList", "Replace", "Find and Replace ", {2640, 360, 735, 255});
    Label1 = addLabel("Label1", "X", "Close Find Menu", {3120, 0, 255, 255});

    for (QWidget* w : {static_cast<QWidget*>(ExactMatch), static_cast<QWidget*>(txttoFind),
                       static_cast<QWidget*>(ReplaceAll), static_cast<QWidget*>(txttoReplace)}) {
        w->setFont(small);
        setTextColour(w, kTextColor);
    }
    Label1->setFont(arialPixels(11, true));
    setTextColour(Label1, kCloseColor);
    Label1->raise();
}

void FindBar::place(QWidget* w, const QRect& r)
{
    w->setGeometry(twips::toPixelsX(this, r.x()), twips::toPixelsY(this, r.y()), twips::toPixelsX(this, r.width()),
                   twips::toPixelsY(this, r.height()));
}

QLabel* FindBar::addLabel(const QString& name, const QString& text, const QString& tip, const QRect& twipsRect)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(name);
    label->setToolTip(tip);
    label->setFont(arialPixels(9));
    setTextColour(label, kTextColor);
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(this);
    place(label, twipsRect);
    return label;
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    // The labels act as buttons: a release over the label that was pressed clicks it.
    if (event->type() != QEvent::MouseButtonRelease)
        return QFrame::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    auto* label = qobject_cast<QLabel*>(watched);
    if (label == nullptr || !label->isEnabled() || mouse->button() != Qt::LeftButton ||
        !label->rect().contains(mouse->position().toPoint()))
        return false;
    if (label == FindInList)
        find();
    else if (label == ReplaceInList)
        replace();
    else if (label == Label1)
        emit closeRequested();
    return true;
}

void FindBar::find()
{
    if (txttoFind->text().isEmpty())
        return;
    if (!grid_.FindText(txttoFind->text(), ExactMatch->isChecked()))
        prompts_.say("Not Found!");
}

void FindBar::replace()
{
    if (!grid_.FindAndReplaceText(txttoFind->text(), txttoReplace->text(), ReplaceAll->isChecked(),
                                  ExactMatch->isChecked()))
        prompts_.say("Not Found!");
}
