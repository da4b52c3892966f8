#include "grid/scrolltrack.h"

#include "qtconvert/qtcolour.h"

#include <QMouseEvent>
#include <QPainter>

ScrollTrack::ScrollTrack(Colour background, QWidget* parent) : QWidget(parent), background_(background)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // The grid parks the focus here while it changes the selected record.
    setFocusPolicy(Qt::ClickFocus);
}

void ScrollTrack::paintEvent(QPaintEvent* /*event*/)
{
    QPainter p(this);
    p.fillRect(rect(), toQColor(background_));
    if (onPaint)
        onPaint(p);
}

void ScrollTrack::mousePressEvent(QMouseEvent* event)
{
    if (onPress)
        onPress(event);
}

void ScrollTrack::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(Qt::ArrowCursor);
    if (onMove)
        onMove(event);
}

void ScrollTrack::mouseReleaseEvent(QMouseEvent* event)
{
    if (onRelease)
        onRelease(event);
}
