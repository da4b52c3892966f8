// Drawing of the grid: the header strip, the record-number gutter and the data area with
// its column surfaces. Only the records between the first and the last visible one are
// ever read, and only their texts are converted for drawing.
#include "grid/list.h"

#include "qtconvert/qtcolour.h"
#include "qtconvert/qttext.h"

#include <QPaintEvent>
#include <QPainter>

using namespace gridgeometry;

// Packs the three styles into an index of 0 to 7 (Bold 1, Itallic 2, Underlined 4), so cellFonts_
// needs eight fonts in that order; a bold, underlined cell takes font 1|4 = 5.
const QFont& List::cellFont(const Cell& c) const
{
    const auto index = static_cast<std::size_t>((c.Bold ? 1 : 0) | (c.Itallic ? 2 : 0) | (c.Underlined ? 4 : 0));
    return cellFonts_[index];
}

// Sums each earlier column's width plus a one-pixel gap. With widths 50 and 80, column 3 starts at
// 51 + 81 = 132, and column 1 at 0.
int List::columnLeft(int k) const
{
    int left = 0;
    for (int j = 1; j < k && j <= ColumnCount(); ++j)
        left += store_.width(j) + 1;
    return left;
}

// Clamped at zero, so a widget shorter than the header and the bar gives an empty area instead of
// a negative height.
int List::dataAreaHeight() const
{
    return std::max(0, height() - HeaderHeight - BarSize);
}

QRect List::dataRegion() const
{
    return {gutterWidth_, HeaderHeight, std::max(0, width() - BarSize - gutterWidth_), dataAreaHeight()};
}

// Clipping to the data region means a column scrolled partly under the gutter or the bar only
// invalidates the part that can be seen.
QRect List::columnRect(int k) const
{
    return QRect(dataLeft_ + columnLeft(k), HeaderHeight, store_.width(k), dataAreaHeight()) & dataRegion();
}

// Stol 1 to ColumnCount repaints one column, -2 repaints the data area and the gutter, and -1
// repaints everything. Any other value, such as the 0 that setShadedColumn passes for "no column",
// repaints nothing.
void List::RenderColumn(int Stol)
{
    if (DoNotRender)
        return;
    if (Stol >= 1 && Stol <= ColumnCount()) {
        update(columnRect(Stol));
    } else if (Stol == -2) {
        update(dataRegion());
        update(0, HeaderHeight, gutterWidth_, dataAreaHeight());
    } else if (Stol == -1) {
        update();
    }
}

void List::LayoutHeaders()
{
    update(0, 0, width(), HeaderHeight);
}

void List::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // Painting goes in layers: the background, then the data area, then the gutter and the header,
    // each only where the clip reaches it.
    const QRect clip = event->rect();
    p.fillRect(clip, toQColor(ControlBackColor));
    paintDataArea(p, clip);
    if (clip.intersects(QRect(0, HeaderHeight, gutterWidth_, dataAreaHeight())))
        paintGutter(p);
    if (clip.top() < HeaderHeight)
        paintHeader(p);
}

void List::paintDataArea(QPainter& p, const QRect& clip) const
{
    const QRect area = dataRegion() & clip;
    if (area.isEmpty())
        return;
    const int viewHeight = dataAreaHeight();
    const Records rows = visibleRecords(TopOffset, viewHeight, ListCount());
    const int dataWidth = store_.dataWidth();
    p.save();
    p.setClipRect(area);
    // The whole data width is filled with BorderColor first. The columns then paint over it and
    // leave their one-pixel gaps showing as the grid lines between columns.
    p.fillRect(QRect(dataLeft_, HeaderHeight, dataWidth, viewHeight) & area, toQColor(BorderColor));
    // Below the last drawn record the gaps between the columns are drawn in white.
    if (viewHeight > RowHeight * rows.last) {
        p.setPen(QColor(Qt::white));
        for (int k = 1, left = dataLeft_; k <= ColumnCount(); left += store_.width(k) + 1, ++k) {
            const int x = left + store_.width(k);
            p.drawLine(x, HeaderHeight + RowHeight * rows.last + 1, x, HeaderHeight + viewHeight - 1);
        }
    }
    for (int k = 1, left = dataLeft_; k <= ColumnCount(); left += store_.width(k) + 1, ++k) {
        const QRect surface = QRect(left, HeaderHeight, store_.width(k), viewHeight) & area;
        if (!surface.isEmpty())
            paintColumn(p, k, rows, surface);
    }
    // The cover panel: the plain control background below the last record.
    p.setClipRect(area);
    // The cover starts one pixel below the last record's bottom line so that the line stays
    // visible. With RowHeight 20, 3 records and a viewHeight of 100, it spans 39 pixels starting
    // 61 below the header.
    const int bottom = RowHeight * ListCount();
    if (viewHeight > bottom) {
        const QRect cover(dataLeft_, HeaderHeight + bottom + 1, dataWidth, viewHeight - bottom - 1);
        p.fillRect(cover & area, toQColor(ControlBackColor));
    }
    p.restore();
}

void List::paintColumn(QPainter& p, int k, const Records& rows, const QRect& clip) const
{
    const int x = dataLeft_ + columnLeft(k);
    const int w = store_.width(k);
    const int top = HeaderHeight + surfaceTop(rows.first, TopOffset);
    p.setClipRect(clip);
    p.fillRect(clip, toQColor(k == shadedColumn_ ? SelectedRowColor : ControlBackColor));
    // Only the records whose line crosses the area to repaint are read.
    const int from = std::max(rows.first, rows.first + (clip.top() - top) / RowHeight - 1);
    const int to = std::min(rows.last, rows.first + (clip.bottom() - top) / RowHeight + 1);
    // The painter's font and pen are changed only when a cell differs from the previous one drawn,
    // which saves state changes on long runs of alike cells.
    const QFont* font = nullptr;
    Colour colour = 0xFFFFFFFFU;
    for (int i = from; i <= to; ++i) {
        const Cell& c = store_.cell(i, k);
        // Empty cells draw no text, but the second loop still gives them their bottom line.
        if (c.Text.empty())
            continue;
        if (font != &cellFont(c)) {
            font = &cellFont(c);
            p.setFont(*font);
        }
        if (colour != c.Color) {
            colour = c.Color;
            p.setPen(toQColor(colour));
        }
        const int rowTop = top + (i - rows.first) * RowHeight;
        p.drawText(QPoint(x, rowTop + cellAscent_), toQt(c.Text));
    }
    p.setPen(toQColor(BorderColor));
    for (int i = from; i <= to; ++i) {
        const int y = top + (i - rows.first + 1) * RowHeight;
        p.drawLine(x, y, x + w - 1, y);
    }
}

// rows.first can be below 1, so the numbering starts at record 1 at the earliest.
void List::paintGutter(QPainter& p) const
{
    const int viewHeight = dataAreaHeight();
    const QRect gutter(0, HeaderHeight, gutterWidth_, viewHeight);
    const Records rows = visibleRecords(TopOffset, viewHeight, ListCount());
    const int top = HeaderHeight + surfaceTop(rows.first, TopOffset);
    const int ascent = QFontMetrics(headerFont_).ascent();
    p.save();
    p.setClipRect(gutter);
    p.fillRect(gutter, toQColor(SelectedColor));
    p.setFont(headerFont_);
    p.setPen(toQColor(NumberColor));
    for (int i = std::max(rows.first, 1); i <= rows.last; ++i)
        p.drawText(QPoint(0, top + (i - rows.first) * RowHeight + ascent), QString::number(i));
    p.setPen(toQColor(BorderColor));
    p.drawLine(gutterWidth_ - 1, HeaderHeight, gutterWidth_ - 1, HeaderHeight + viewHeight - 1);
    // markerTop_ lies one pixel above the selected record's editors. The marker block is RowHeight
    // + 1 high and covers the plain number drawn there with the selected record's number.
    if (markerShown_) {
        const int markerTop = HeaderHeight + markerTop_;
        p.fillRect(QRect(0, markerTop, gutterWidth_, RowHeight + 1), toQColor(BorderColor));
        p.setPen(toQColor(NumberColor));
        p.drawText(QPoint(0, markerTop + ascent), QString::number(markerRecord_));
    }
    p.restore();
}

void List::paintHeader(QPainter& p) const
{
    const int w = width();
    const QColor line = toQColor(HeaderBorderColor);
    p.save();
    p.setClipRect(0, 0, w, HeaderHeight);
    p.fillRect(0, 0, w, HeaderHeight, toQColor(HeaderBackColor));
    p.setPen(line);
    p.drawLine(0, HeaderHeight - 1, w - 1, HeaderHeight - 1);
    // The header surface: one label per column and a line at each column's right edge.
    p.setFont(headerFont_);
    const int ascent = QFontMetrics(headerFont_).ascent();
    for (int k = 1, left = dataLeft_; k <= ColumnCount(); left += store_.width(k) + 1, ++k) {
        const int cw = store_.width(k);
        // A column lying wholly outside the widget gets neither a label nor an edge line.
        if (left > w || left + cw < 0)
            continue;
        // Each label is inset 3 pixels on both sides and sits 2 pixels down, 16 pixels high. A
        // column 6 pixels wide or less gets no label, only its edge line.
        const QRect label(left + 3, 2, cw - 6, 16);
        if (label.width() > 0) {
            p.fillRect(label, toQColor(HeaderLabelColor));
            // The label's text is clipped one pixel above the header's bottom line so that it can
            // never cover that line.
            p.setClipRect(label & QRect(0, 0, w, HeaderHeight - 1));
            p.setPen(toQColor(SurfaceTextColor));
            p.drawText(QPoint(label.left(), label.top() + ascent), toQt(store_.header(k)));
            p.setClipRect(0, 0, w, HeaderHeight);
        }
        p.setPen(line);
        p.drawLine(left + cw, 0, left + cw, HeaderHeight - 2);
    }
    // The corners above the gutter and above the vertical bar.
    p.fillRect(0, 0, gutterWidth_, HeaderHeight, toQColor(HeaderBackColor));
    p.drawLine(0, HeaderHeight - 1, gutterWidth_ - 1, HeaderHeight - 1);
    p.drawLine(gutterWidth_ - 1, 0, gutterWidth_ - 1, HeaderHeight - 1);
    const int cornerLeft = w - BarSize - 1;
    p.fillRect(cornerLeft, 0, BarSize + 1, HeaderHeight, toQColor(HeaderBackColor));
    p.drawLine(cornerLeft, HeaderHeight - 1, w - 1, HeaderHeight - 1);
    p.drawLine(cornerLeft, 0, cornerLeft, HeaderHeight - 1);
    p.restore();
}
