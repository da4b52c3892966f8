// The grid's pieces and their layout, its own scroll bars (tracks, thumbs and arrow
// buttons with their repeat timer) and the record-number gutter's width.
#include "grid/list.h"

#include "grid/cmdbutton.h"
#include "grid/lbltxt.h"
#include "grid/scrolltrack.h"
#include "qtconvert/qtcolour.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QTimer>
#include <QWheelEvent>

#include <cstdlib>

using namespace gridgeometry;

namespace {

// The tags scrollStep reads, in arrow order: "G" up, "D" down, "L" left, "DE" right. scrollStep
// treats any other tag as right.
constexpr std::array<const char*, 4> kArrowTags = {"G", "D", "L", "DE"};
// Side of each square arrow picture in pixels. Its label sits at (3,3), or at (4,4) while pressed.
constexpr int kArrowPicture = 10;

// The arrow pictures: up, down, left, right, first enabled (0..3), then dimmed (4..7).
QPixmap arrowPicture(int direction, bool enabled)
{
    // direction 0 to 3 picks one of the four triangles. The enabled picture is dark grey and the
    // dimmed one light grey. Antialiasing is off so the edges stay whole pixels.
    QPixmap pm(kArrowPicture, kArrowPicture);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(enabled ? QColor(0x40, 0x40, 0x40) : QColor(0xA8, 0xA8, 0xA8));
    const QPolygon shapes[4] = {
        QPolygon({QPoint(1, 7), QPoint(5, 3), QPoint(9, 7)}),
        QPolygon({QPoint(1, 3), QPoint(5, 7), QPoint(9, 3)}),
        QPolygon({QPoint(7, 1), QPoint(3, 5), QPoint(7, 9)}),
        QPolygon({QPoint(3, 1), QPoint(7, 5), QPoint(3, 9)}),
    };
    p.drawPolygon(shapes[direction]);
    return pm;
}

// A pixel size keeps the text the same number of pixels at any screen resolution.
QFont arialPixels(int pixels)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    return f;
}

} // namespace

// A fresh snapshot of the current size, gutter, data left, data width, scroll offset and record
// count. Every gridgeometry calculation works from it.
gridgeometry::View List::view() const
{
    return {width(), height(), gutterWidth_, dataLeft_, store_.dataWidth(), TopOffset, ListCount()};
}

void List::buildChildren()
{
    // The grid paints its whole area, so Qt skips erasing the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // Arial 9.75 point at the 96 dots per inch the pixel geometry is laid out for.
    for (std::size_t i = 0; i < cellFonts_.size(); ++i) {
        QFont f = arialPixels(13);
        // The index bits pick the style: 1 bold, 2 italic, 4 underline. Index 5, for example, is
        // bold and underlined.
        f.setBold((i & 1U) != 0);
        f.setItalic((i & 2U) != 0);
        f.setUnderline((i & 4U) != 0);
        cellFonts_[i] = f;
    }
    // The plain font's ascent serves every style.
    cellAscent_ = QFontMetrics(cellFonts_[0]).ascent();
    headerFont_ = arialPixels(13);

    viewport_ = new QWidget(this);
    viewport_->setObjectName("picOzadje");
    viewport_->setMouseTracking(true);

    PicScrV = new ScrollTrack(ScrollBackColor, this);
    PicScrV->setObjectName("PicScrV");
    PicScrV->onPress = [this](QMouseEvent* e) { pressVerticalBar(e); };
    // Dragging follows only while the left button is held and the thumb is shown.
    PicScrV->onMove = [this](QMouseEvent* e) {
        if ((e->buttons() & Qt::LeftButton) && !DrsnikV->isHidden())
            dragVerticalThumb(static_cast<int>(e->position().y()));
    };
    PicScrV->onRelease = [this](QMouseEvent*) { releaseBar(); };

    PicScrH = new ScrollTrack(ScrollBackColor, this);
    PicScrH->setObjectName("PicScrH");
    PicScrH->onPress = [this](QMouseEvent* e) { pressHorizontalBar(e); };
    PicScrH->onMove = [this](QMouseEvent* e) {
        if ((e->buttons() & Qt::LeftButton) && !DrsnikH->isHidden())
            dragHorizontalThumb(static_cast<int>(e->position().x()));
    };
    PicScrH->onRelease = [this](QMouseEvent*) { releaseBar(); };
    PicScrH->onPaint = [this](QPainter& p) {
        // The corner below the gutter and the corner between the two bars.
        p.fillRect(0, 0, gutterWidth_, BarSize, toQColor(ScrollForeColor));
        p.setPen(toQColor(HeaderBorderColor));
        p.drawLine(0, 0, gutterWidth_ - 1, 0);
        p.drawLine(gutterWidth_ - 1, 0, gutterWidth_ - 1, BarSize - 1);
        p.fillRect(PicScrH->width() - BarSize, 0, BarSize, BarSize, toQColor(ScrollForeColor));
    };

    DrsnikV = new cmdButton(PicScrV);
    DrsnikV->setObjectName("DrsnikV");
    DrsnikH = new cmdButton(PicScrH);
    DrsnikH->setObjectName("DrsnikH");
    for (cmdButton* thumb : {DrsnikV, DrsnikH}) {
        // A press on a thumb belongs to its bar.
        thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
        thumb->setFocusPolicy(Qt::NoFocus);
        thumb->hide();
    }
    // A child of the horizontal thumb, so it moves with it.
    lejbelnadonjojskali = new QLabel(QStringLiteral("QeL Desktop 2010"), DrsnikH);
    lejbelnadonjojskali->setObjectName("lejbelnadonjojskali");
    QFont caption(QStringLiteral("Sylfaen"));
    caption.setPixelSize(12);
    caption.setItalic(true);
    lejbelnadonjojskali->setFont(caption);
    lejbelnadonjojskali->setGeometry(0, 1, 187, 20);
    lejbelnadonjojskali->setToolTip(QStringLiteral("Kavrin"));

    for (std::size_t i = 0; i < ico.size(); ++i)
        ico[i] = arrowPicture(static_cast<int>(i % 4), i < 4);
    buildArrow(0, "btnGor");
    buildArrow(1, "btnDol");
    buildArrow(2, "btnLevo");
    buildArrow(3, "btnDesno");
    // The named buttons alias the arrows_ entries built just above.
    btnGor = arrows_[0];
    btnDol = arrows_[1];
    btnLevo = arrows_[2];
    btnDesno = arrows_[3];

    PicSpl = new QWidget(this);
    PicSpl->setObjectName("PicSpl");
    PicSpl->setAutoFillBackground(true);
    QPalette pal = PicSpl->palette();
    pal.setColor(QPalette::Window, toQColor(SplitterColor));
    PicSpl->setPalette(pal);
    // The splitter stays hidden until something shows it.
    PicSpl->hide();

    tmrScroll = new QTimer(this);
    connect(tmrScroll, &QTimer::timeout, this, [this] {
        scrollStep();
        // The first repeat comes after the 500 ms that onArrowDown starts. Later ones come every
        // 50 ms, which is 20 steps a second while the button is held.
        tmrScroll->setInterval(50);
    });
    connect(qApp, &QApplication::focusChanged, this, &List::onFocusChanged);
}

void List::buildArrow(int index, const char* name)
{
    const auto i = static_cast<std::size_t>(index);
    // Arrows 0 and 1 sit on the vertical track; 2 and 3 on the horizontal one.
    auto* button = new cmdButton(index < 2 ? PicScrV : PicScrH);
    button->setObjectName(QString::fromLatin1(name));
    button->setFocusPolicy(Qt::ClickFocus);
    BtnImg[i] = new QLabel(button);
    BtnImg[i]->setObjectName(QStringLiteral("BtnImg%1").arg(index));
    // The picture lets presses through to its button.
    BtnImg[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
    BtnImg[i]->setPixmap(ico[i]);
    BtnImg[i]->setGeometry(3, 3, kArrowPicture, kArrowPicture);
    connect(button, &cmdButton::MouseDown, this, [this, index] { onArrowDown(index); });
    connect(button, &cmdButton::MouseUp, this, [this, index] { onArrowUp(index); });
    connect(button, &cmdButton::EnabledIsChanged, this,
            [this, i](bool enabled) { BtnImg[i]->setPixmap(ico[enabled ? i : i + 4]); });
    arrows_[i] = button;
}

void List::resizeEvent(QResizeEvent* /*event*/)
{
    // A resize keeps the keyboard focus and the selection inside the cell where they are.
    layoutPass(false);
}

void List::placeBars()
{
    const int w = width();
    const int h = height();
    // Clamped at zero so a widget shorter than the header plus a bar gets an empty track, not a
    // negative height.
    const int barHeight = std::max(0, h - HeaderHeight - BarSize);
    PicScrV->setGeometry(w - BarSize, HeaderHeight, BarSize, barHeight);
    btnGor->setGeometry(0, 0, BarSize, BarSize);
    // The down arrow ends the vertical track: its top is the track height barHeight minus BarSize.
    btnDol->setGeometry(0, h - HeaderHeight - 2 * BarSize, BarSize, BarSize);
    PicScrH->setGeometry(0, h - BarSize, w, BarSize);
    btnLevo->setGeometry(gutterWidth_, 0, BarSize, BarSize);
    // The right arrow sits just left of the BarSize corner square.
    btnDesno->setGeometry(w - 2 * BarSize, 0, BarSize, BarSize);
    viewport_->setGeometry(dataRegion());
    // Only the splitter's size follows the data area; where it sits is set elsewhere.
    PicSpl->resize(2, dataAreaHeight());
}

void List::layoutPass(bool reselect)
{
    placeBars();
    // The offsets are recomputed from the current size before rendering. The editors are then
    // reselected or only moved, and the scrollers come last so the thumbs match the new offsets.
    TopOffset = layoutTopOffset(view());
    setDataLeft(layoutDataLeft(view()));
    RenderAll();
    if (iSelected > 0) {
        if (reselect)
            SelectItem(iSelected, 1, CurrentColumn);
        else
            moveEditors();
    }
    SetScrollers();
}

void List::QuorlRefreshlist()
{
    SetScrollers();
    layoutPass(true);
}

void List::QuorlFindListTop()
{
    // Back to the first record and the leftmost column.
    TopOffset = 0;
    setDataLeft(gutterWidth_);
    SetScrollers();
    RenderAll();
    layoutPass(true);
}

void List::setDataLeft(int left)
{
    // An unchanged value moves no editors and schedules no repaint.
    if (left == dataLeft_)
        return;
    dataLeft_ = left;
    // Moving the data area moves the header surface and the editors with it.
    moveEditors();
    update();
}

void List::setTopOffset(int offset)
{
    if (offset == TopOffset)
        return;
    // The scrollers are not updated here; callers call SetScrollers.
    TopOffset = offset;
    RenderAll();
    moveEditors();
}

void List::dataAreaResized()
{
    setDataLeft(layoutDataLeft(view()));
    SetScrollers();
}

void List::SetScrollers()
{
    const View v = view();
    const auto enableArrow = [](cmdButton* b, bool on) {
        // setEnabledState runs only on a change, so the arrow picture is not swapped needlessly.
        if (b->isEnabled() != on)
            b->setEnabledState(on);
    };
    const Thumb vertical = verticalThumb(v);
    // A hidden thumb keeps its old geometry.
    if (vertical.shown)
        DrsnikV->setGeometry(0, vertical.position, BarSize, vertical.length);
    DrsnikV->setVisible(vertical.shown);
    enableArrow(btnGor, vertical.shown);
    enableArrow(btnDol, vertical.shown);
    PicScrV->update();

    const Thumb horizontal = horizontalThumb(v);
    if (horizontal.shown)
        DrsnikH->setGeometry(horizontal.position, 0, horizontal.length, BarSize);
    DrsnikH->setVisible(horizontal.shown);
    enableArrow(btnLevo, horizontal.shown);
    enableArrow(btnDesno, horizontal.shown);
    PicScrH->update();
}

void List::FitCounterWidth()
{
    const int underscore = QFontMetrics(headerFont_).horizontalAdvance(QLatin1Char('_'));
    const int needed = counterWidth(underscore, ListCount());
    if (needed == gutterWidth_)
        return;
    // Keeps the horizontal scroll distance. With a gutter of 30 and dataLeft_ 10, the distance is
    // −20. A new gutter of 40 gives 20, which layoutDataLeft then corrects.
    const int scrolled = dataLeft_ - gutterWidth_;
    gutterWidth_ = needed;
    dataLeft_ = gutterWidth_ + scrolled;
    dataLeft_ = layoutDataLeft(view());
    placeBars();
    moveEditors();
    update();
    SetScrollers();
}

// --- Arrow buttons -------------------------------------------------------------------

void List::onArrowDown(int index)
{
    const auto i = static_cast<std::size_t>(index);
    // A press shifts the picture one pixel down and right.
    BtnImg[i]->move(4, 4);
    scrollTag_ = QString::fromLatin1(kArrowTags[i]);
    // One step at once, then repeats once the 500 ms first delay has passed.
    scrollStep();
    tmrScroll->start(500);
}

void List::onArrowUp(int index)
{
    tmrScroll->stop();
    BtnImg[static_cast<std::size_t>(index)]->move(3, 3);
    // Releasing reselects the current cell, which also places its editor.
    if (iSelected > 0)
        SelectItem(iSelected, 1, CurrentColumn);
}

void List::scrollStep()
{
    // A release that never arrived (the button was disabled under the mouse) ends the repeat.
    if (tmrScroll->isActive() && QGuiApplication::mouseButtons() == Qt::NoButton)
        tmrScroll->stop();
    const View v = view();
    if (scrollTag_ == QLatin1String("G") || scrollTag_ == QLatin1String("D")) {
        const auto offset = scrollTag_ == QLatin1String("G") ? stepUp(v) : stepDown(v);
        // An empty step means the edge is reached: nothing moves and the scrollers stay as they
        // are.
        if (!offset)
            return;
        setTopOffset(*offset);
    } else {
        const auto left = scrollTag_ == QLatin1String("L") ? stepLeft(v) : stepRight(v);
        if (!left)
            return;
        setDataLeft(*left);
    }
    SetScrollers();
}

void List::wheelEvent(QWheelEvent* event)
{
    // Three arrow steps per notch; sideways (or with Shift) for the columns.
    const QPoint delta = event->angleDelta();
    // With Shift but only a vertical delta, the y amount scrolls the columns.
    const bool sideways = delta.x() != 0 || (event->modifiers() & Qt::ShiftModifier);
    const int amount = sideways && delta.x() != 0 ? delta.x() : delta.y();
    // 120 units make one notch. A notch of 120 gives 3 steps and a delta of 40 gives 1. A delta of
    // 30 gives 0, and the event is ignored.
    const int steps = 3 * std::abs(amount) / 120;
    if (steps == 0)
        return;
    // A positive amount scrolls up or left.
    scrollTag_ = QString::fromLatin1(sideways ? (amount > 0 ? "L" : "DE") : (amount > 0 ? "G" : "D"));
    for (int i = 0; i < steps; ++i)
        scrollStep();
    event->accept();
}

// --- Thumbs --------------------------------------------------------------------------

void List::pressVerticalBar(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || DrsnikV->isHidden())
        return;
    const int y = static_cast<int>(event->position().y());
    const int top = DrsnikV->y();
    const bool onThumb = y >= top && y < top + DrsnikV->height();
    // A press on the thumb keeps the grab point. A press elsewhere puts the thumb's middle, half
    // its height rounded by roundEven, under the pointer.
    MouseY = onThumb ? y - top : roundEven(DrsnikV->height() / 2.0);
    dragVerticalThumb(y);
}

void List::dragVerticalThumb(int y)
{
    const View v = view();
    const int thumbHeight = DrsnikV->height();
    // The clamped thumb top gives the new scroll offset.
    const int top = clampVerticalThumbTop(v, y - MouseY, thumbHeight);
    DrsnikV->move(0, top);
    setTopOffset(topOffsetForThumb(v, top, thumbHeight));
}

void List::pressHorizontalBar(QMouseEvent* event)
{
    const int x = static_cast<int>(event->position().x());
    // Presses in the corner square at the right end of the horizontal bar are ignored.
    if (event->button() != Qt::LeftButton || DrsnikH->isHidden() || x >= width() - BarSize)
        return;
    const int left = DrsnikH->x();
    const bool onThumb = x >= left && x < left + DrsnikH->width();
    MouseX = onThumb ? x - left : roundEven(DrsnikH->width() / 2.0);
    dragHorizontalThumb(x);
}

void List::dragHorizontalThumb(int x)
{
    const View v = view();
    const int thumbWidth = DrsnikH->width();
    const int left = clampHorizontalThumbLeft(v, x - MouseX, thumbWidth);
    DrsnikH->move(left, 0);
    setDataLeft(dataLeftForThumb(v, left, thumbWidth));
}

void List::releaseBar()
{
    // Ending a drag reselects the current cell so its editor follows the scroll.
    if (iSelected > 0)
        SelectItem(iSelected, 1, CurrentColumn);
}
