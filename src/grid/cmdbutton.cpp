#include "grid/cmdbutton.h"

#include "grid/vbkeys.h"
#include "qtconvert/qtcolour.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// Arial 8.25 point at the 96 dots per inch the grid's pixel geometry is laid out for.
QFont captionFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(11);
    return f;
}

} // namespace

cmdButton::cmdButton(QWidget* parent, const QString& caption) : QWidget(parent), lblText_(new QLabel(caption, this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    lblText_->setFont(captionFont());
    lblText_->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblText_->setAutoFillBackground(false);
    lblText_->adjustSize();
    placeCaption(0);
}

QString cmdButton::Caption() const
{
    return lblText_->text();
}

void cmdButton::setCaption(const QString& caption)
{
    lblText_->setText(caption);
    lblText_->adjustSize();
    placeCaption(0);
}

void cmdButton::setEnabledState(bool value)
{
    setEnabled(value);
    emit EnabledIsChanged(value);
}

Colour cmdButton::pvAlphaBlend(Colour clrFirst, Colour clrSecond, int lAlpha)
{
    return BlendColors(clrFirst, clrSecond, lAlpha);
}

void cmdButton::paintEvent(QPaintEvent* /*event*/)
{
    QPainter p(this);
    const int w = width();
    const int h = height();
    p.fillRect(rect(), toQColor(FaceColor));
    const QColor lightSide = toQColor(sunkenLook_ ? darkEdge() : lightEdge());
    const QColor darkSide = toQColor(sunkenLook_ ? lightEdge() : darkEdge());
    // Top and left first, so the bottom and right edges own the two far corners.
    p.setPen(lightSide);
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(0, 0, 0, h - 1);
    p.setPen(darkSide);
    p.drawLine(0, h - 1, w, h - 1);
    p.drawLine(w - 1, 0, w - 1, h - 1);
}

void cmdButton::resizeEvent(QResizeEvent* /*event*/)
{
    placeCaption(pressed_ ? 1 : 0);
    update();
}

bool cmdButton::isInside(const QPoint& p) const
{
    return p.x() >= 0 && p.x() <= width() && p.y() >= 0 && p.y() <= height();
}

void cmdButton::setSunken(bool sunken)
{
    if (sunkenLook_ == sunken)
        return;
    sunkenLook_ = sunken;
    update();
}

void cmdButton::placeCaption(int shift)
{
    const int top = static_cast<int>(std::nearbyint((height() - lblText_->height()) / 2.0));
    const int left = static_cast<int>(std::nearbyint((width() - lblText_->width()) / 2.0));
    lblText_->move(left + shift, top + shift);
}

void cmdButton::setCaptionBold(bool bold)
{
    QFont f = lblText_->font();
    f.setBold(bold);
    lblText_->setFont(f);
    lblText_->adjustSize();
    placeCaption(pressed_ ? 1 : 0);
}

void cmdButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setSunken(true);
    pressed_ = true;
    leftOutside_ = false;
    placeCaption(1);
    const QPoint at = event->position().toPoint();
    emit MouseDown(1, vbkeys::shiftState(event->modifiers()), at.x(), at.y());
}

void cmdButton::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (event->buttons() & Qt::LeftButton) {
        if (isInside(at) && !pressed_) {
            setSunken(true);
            pressed_ = true;
            leftOutside_ = false;
            placeCaption(1);
        } else if (!isInside(at) && !leftOutside_) {
            setSunken(false);
            placeCaption(0);
            leftOutside_ = true;
            pressed_ = false;
        }
    } else {
        placeCaption(0);
    }
    emit MouseMove(vbkeys::buttons(event->buttons()), vbkeys::shiftState(event->modifiers()), at.x(), at.y());
}

void cmdButton::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && isInside(at))
        emit Click();
    setSunken(false);
    pressed_ = false;
    leftOutside_ = false;
    placeCaption(0);
    emit MouseUp(vbkeys::button(event->button()), vbkeys::shiftState(event->modifiers()), at.x(), at.y());
}

void cmdButton::keyPressEvent(QKeyEvent* event)
{
    const int code = vbkeys::keyCode(*event);
    if (code == vbkeys::Enter)
        emit Click();
    emit KeyDown(code, vbkeys::shiftState(event->modifiers()));
    event->accept();
}

void cmdButton::focusInEvent(QFocusEvent* event)
{
    setCaptionBold(true);
    QWidget::focusInEvent(event);
}

void cmdButton::focusOutEvent(QFocusEvent* event)
{
    setCaptionBold(false);
    QWidget::focusOutEvent(event);
}
