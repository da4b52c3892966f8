/*
 * Checks the grid's painting by grabbing the widget into an image and comparing pixel colours at
 * coordinates derived from the layout. The layout has a 20-pixel header, 16-pixel records with a
 * line under each one, and a one-pixel gap after each column. Data starts at dataLeft, right of
 * the gutter. The text tests count pixels that differ from the background inside a cell's
 * rectangle, which shows clipping and bold weight, and they search for a set colour. The last test
 * checks that QuorlFindListTop resets both scroll offsets and leaves the columns unchanged.
 */
#include "gridfixture.h"

#include "qtconvert/qtcolour.h"

#include <QImage>

namespace {

class ListRender : public GridFixture {
  protected:
    // Renders the whole grid widget, children included, into an image that can be read pixel by
    // pixel.
    QImage shot() const { return grid->grab().toImage(); }

    // fromQColor turns the pixel into the model's Colour, so it compares directly with the grid's
    // colour constants.
    Colour at(const QImage& img, int x, int y) const { return fromQColor(img.pixelColor(x, y)); }

    // Pixels of `area` that are not the background colour.
    int ink(const QImage& img, const QRect& area, Colour background) const
    {
        // QRect's right() and bottom() are inclusive, so the <= loops cover exactly width by
        // height pixels: QRect(left, 21, 60, 15) spans x left..left+59 and y 21..35.
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                n += at(img, x, y) != background ? 1 : 0;
        }
        return n;
    }
};

} // namespace

TEST_F(ListRender, DrawsLinesGapsGutterAndHeaderAtTheirPixels)
{
    // Five records, with columns 100 and 60 pixels wide.
    fill(5, {100, 60});
    const int left = grid->dataLeft();
    ASSERT_EQ(left, grid->gutterWidth());
    ASSERT_EQ(grid->gutterWidth(), 10); // one digit
    const QImage img = shot();
    struct Probe {
        const char* what;
        int x, y;
        Colour colour;
    };
    const Colour back = List::ControlBackColor;
    // Record n starts at y = 20 + 16(n-1), so the line under record 1 is at 36 and the one under
    // record 5 at 100. Column 1 spans left..left+99 with its gap at left+100, and column 2 spans
    // left+101..left+160 with its gap at left+161. The corner probes sit 8 pixels inside the
    // 16-pixel bars along the bottom of the 236-pixel-high control.
    const Probe probes[] = {
        {"header strip between label and line", left + 98, 10, grid->HeaderBackColor},
        {"header line at the column's right edge", left + 100, 10, grid->HeaderBorderColor},
        {"header label background", left + 90, 16, List::HeaderLabelColor},
        {"header strip bottom line", 200, 19, grid->HeaderBorderColor},
        {"line under record 0 at the top", left + 90, 20, grid->BorderColor},
        {"inside record 1", left + 90, 28, back},
        {"line under record 1", left + 90, 36, grid->BorderColor},
        {"gap after column 1", left + 100, 28, grid->BorderColor},
        {"gap after column 2", left + 161, 60, grid->BorderColor},
        {"line under the last record", left + 50, 20 + 80, grid->BorderColor},
        {"cover panel below it", left + 50, 20 + 81, back},
        {"no gap line below the last record", left + 100, 20 + 90, back},
        {"right of the last column", left + 200, 50, back},
        {"gutter", 8, 20 + 16 * 2 + 14, grid->SelectedColor},
        {"gutter's right border", 9, 100, grid->BorderColor},
        {"corner below the gutter", 3, 236 - 8, grid->ScrollForeColor},
        {"corner between the bars", 400 - 8, 236 - 8, grid->ScrollForeColor},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(at(img, p.x, p.y), p.colour);
    }
}

TEST_F(ListRender, SelectedRecordShowsEditorsActiveColumnAndMarker)
{
    fill(5, {100, 60});
    grid->SelectItem(2, 1, 2);
    const int left = grid->dataLeft();
    // Editor geometry is relative to an area offset by the gutter width and the 20-pixel header.
    // Translated, record 2's editor starts at y = 20 + 16 + 1 = 37 and is 15 high, inside the
    // record's lines.
    EXPECT_EQ(grid->editor(2)->geometry().translated(grid->gutterWidth(), 20), QRect(left + 101, 37, 60, 15));
    EXPECT_EQ(grid->editor(1)->geometry().translated(grid->gutterWidth(), 20), QRect(left, 37, 100, 15));
    EXPECT_EQ(grid->editor(2)->backColor(), grid->SelectedColor);
    EXPECT_EQ(grid->editor(1)->backColor(), grid->SelectedRowColor);
    const QImage img = shot();
    EXPECT_EQ(at(img, left + 150, 20 + 16 * 3 + 8), grid->SelectedRowColor); // the active column's surface
    EXPECT_EQ(at(img, left + 90, 20 + 16 * 3 + 8), List::ControlBackColor);
    EXPECT_EQ(at(img, left + 150, 36), grid->BorderColor); // the record's lines stay visible
    EXPECT_EQ(at(img, left + 150, 52), grid->BorderColor);
    EXPECT_EQ(at(img, 8, 36 + 14), grid->BorderColor); // marker over record 2, 17 high
    EXPECT_EQ(at(img, 8, 36 + 16), grid->BorderColor);
    EXPECT_EQ(at(img, 8, 36 + 17 + 14), grid->SelectedColor);
}

TEST_F(ListRender, TextIsCutAtItsColumnAndDrawnInItsOwnFormatting)
{
    fill(3, {60, 60}, true);
    // Thirty W's are far wider than the 60-pixel column, so any clipping failure would show in
    // column 2.
    grid->ChangeItem(1, 1, QString(30, QChar('W')));
    grid->ChangeItem(2, 1, "Hello");
    grid->ChangeItem(3, 1, "Hello");
    grid->SetBold(2, 1, true);
    grid->SetColor(2, 1, 0x000000FF);
    const int left = grid->dataLeft();
    const QImage img = shot();
    const Colour back = List::ControlBackColor;
    EXPECT_GT(ink(img, QRect(left, 21, 60, 15), back), 0);
    EXPECT_EQ(ink(img, QRect(left + 61, 21, 59, 15), back), 0); // nothing spills into column 2
    // Records 2 and 3 hold the same text, so the extra ink in record 2 comes only from its bold
    // weight.
    const int boldInk = ink(img, QRect(left, 37, 60, 15), back);
    const int plainInk = ink(img, QRect(left, 53, 60, 15), back);
    EXPECT_GT(boldInk, plainInk);
    bool red = false;
    // Looks for the value set with SetColor among record 2's pixels, within the first 40 pixels of
    // the column.
    for (int x = left; x < left + 40 && !red; ++x) {
        for (int y = 37; y < 52 && !red; ++y)
            red = at(img, x, y) == 0x000000FFU;
    }
    EXPECT_TRUE(red);
}

TEST_F(ListRender, QuorlFindListTopScrollsHomeAndKeepsTheColumns)
{
    fill(100, {300, 300});
    // These clicks scroll down one step and right one step, so both offsets leave home before the
    // reset.
    QTest::mouseClick(child<cmdButton>("btnDol"), Qt::LeftButton);
    QTest::mouseClick(child<cmdButton>("btnDesno"), Qt::LeftButton);
    ASSERT_LT(grid->topOffset(), 0);
    ASSERT_LT(grid->dataLeft(), grid->gutterWidth());
    grid->QuorlFindListTop();
    EXPECT_EQ(grid->topOffset(), 0);
    EXPECT_EQ(grid->dataLeft(), grid->gutterWidth());
    EXPECT_EQ(grid->ColumnCount(), 2);
    EXPECT_EQ(grid->GetWidthColumn(2), 300);
}
