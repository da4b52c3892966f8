/*
 * Exercises the grid's own scroll bars: arrow buttons, thumbs and tracks found by object name,
 * plus the mouse wheel. Tests fill tables larger or smaller than the 200-pixel record area and the
 * 400-pixel width. They then compare topOffset, dataLeft and thumb geometry with values worked out
 * from 16-pixel records, 16-pixel bars and arrows, and the table's size. verticalThumbTopFor asks
 * gridgeometry for the thumb position at any offset, so the widget can be checked against the
 * computation. Editors, the gutter and resizing are checked to stay in step with scrolling.
 */
#include "gridfixture.h"

#include <QLabel>
#include <QTimer>
#include <QWheelEvent>

namespace {

class ListScroll : public GridFixture {
  protected:
    cmdButton* arrow(const char* name) const { return child<cmdButton>(name); }
    QLabel* picture(const char* name) const
    {
        const QStringList names = {"btnGor", "btnDol", "btnLevo", "btnDesno"};
        // The image label is named BtnImg plus the arrow's index in this list, so btnDol's picture
        // is BtnImg1.
        return arrow(name)->findChild<QLabel*>(QString("BtnImg%1").arg(names.indexOf(name)));
    }
    QWidget* thumbV() const { return child<QWidget>("DrsnikV"); }
    QWidget* thumbH() const { return child<QWidget>("DrsnikH"); }
    QWidget* barV() const { return child<QWidget>("PicScrV"); }
    QWidget* barH() const { return child<QWidget>("PicScrH"); }
    void clickArrow(const char* name) { QTest::mouseClick(arrow(name), Qt::LeftButton); }
    int verticalThumbTopFor(int topOffset) const
    {
        // Copies the grid's current view and changes only topOffset, so the thumb position is
        // computed without touching the widget.
        gridgeometry::View v = grid->view();
        v.topOffset = topOffset;
        return gridgeometry::verticalThumb(v).position;
    }
    QImage pictureOf(const char* name) const { return picture(name)->pixmap().toImage(); }
};

} // namespace

TEST_F(ListScroll, NothingToScrollHidesTheThumbsAndDisablesTheArrows)
{
    fill(12, {100}); // 192 pixels of records in a 200 pixel view
    // The disabled up arrow's image is kept so later checks can tell the enabled picture from the
    // dimmed one.
    const QImage dimmedUp = pictureOf("btnGor");
    EXPECT_FALSE(thumbV()->isVisible());
    EXPECT_FALSE(thumbH()->isVisible());
    for (const char* name : {"btnGor", "btnDol", "btnLevo", "btnDesno"})
        EXPECT_FALSE(arrow(name)->isEnabled()) << name;
    // Thirteen records need 208 pixels, more than the 200-pixel view, so scrolling becomes
    // possible.
    grid->AddRow();
    EXPECT_TRUE(thumbV()->isVisible());
    EXPECT_TRUE(arrow("btnGor")->isEnabled());
    EXPECT_NE(pictureOf("btnGor"), dimmedUp);
    grid->RemoveItem(13);
    grid->QuorlRefreshlist();
    EXPECT_FALSE(arrow("btnGor")->isEnabled());
    EXPECT_EQ(pictureOf("btnGor"), dimmedUp);
}

TEST_F(ListScroll, VerticalThumbFollowsTheScrollPosition)
{
    fill(100, {100}, true);
    EXPECT_EQ(thumbV()->geometry(), QRect(0, 16, 16, 21)); // (200 - 32) * 200 / 1600
    // Reaching -1400 takes 87.5 steps of 16, so 200 clicks are more than enough.
    for (int i = 0; i < 200; ++i)
        clickArrow("btnDol");
    EXPECT_EQ(grid->topOffset(), 200 - 1600); // the last step snaps to the end
    // 163 is 200 - 16 - 21: the thumb's bottom meets the down arrow.
    EXPECT_EQ(thumbV()->geometry(), QRect(0, 163, 16, 21));
    clickArrow("btnGor");
    // One step up from the snapped end is a whole 16 pixels, giving -1384.
    EXPECT_EQ(grid->topOffset(), 200 - 1600 + 16);
}

TEST_F(ListScroll, HeldArrowRepeatsAfterHalfASecondThenEveryFiftyMilliseconds)
{
    fill(100, {100}, true);
    // The arrow repeat is driven by the grid's QTimer child.
    auto* timer = grid->findChild<QTimer*>();
    QTest::mousePress(arrow("btnDol"), Qt::LeftButton);
    // Pressing scrolls at once and starts the 500 ms delay, and the arrow's picture shifts from
    // (3,3) to (4,4) while it is held.
    EXPECT_EQ(grid->topOffset(), -16); // one step at once
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 500);
    EXPECT_EQ(picture("btnDol")->pos(), QPoint(4, 4));
    // Waits up to five seconds for at least three steps, by which time the interval has dropped to
    // 50 ms.
    QTRY_VERIFY_WITH_TIMEOUT(grid->topOffset() <= -48, 5000);
    EXPECT_EQ(timer->interval(), 50);
    QTest::mouseRelease(arrow("btnDol"), Qt::LeftButton);
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(picture("btnDol")->pos(), QPoint(3, 3));
}

TEST_F(ListScroll, TrackClickCentresTheThumbAndDragsClampBetweenTheArrows)
{
    fill(100, {100}, true);
    // A press on the track below the thumb puts the thumb's middle there.
    press(barV(), QPoint(8, 100));
    EXPECT_EQ(thumbV()->y(), 100 - 10); // half of 21 rounds to even: 10
    EXPECT_EQ(grid->topOffset(), -705); // (90 - 16) * -1400 / 147 = -704.8
    // Dragging far past the track clamps the thumb at 163 and the offset at the end, -1400.
    // Dragging above it clamps at 16 and 0.
    drag(barV(), QPoint(8, 1000));
    EXPECT_EQ(thumbV()->y(), 163);
    EXPECT_EQ(grid->topOffset(), -1400);
    drag(barV(), QPoint(8, -50));
    EXPECT_EQ(thumbV()->y(), 16);
    EXPECT_EQ(grid->topOffset(), 0);
    release(barV(), QPoint(8, -50));
}

TEST_F(ListScroll, EditorsAndMarkerMoveWithTheRecords)
{
    fill(100, {100});
    grid->SelectItem(5, 1, 1);
    // The editor's y is recorded so one step down can be shown to lift it by exactly one record.
    const int top = grid->editor(1)->y();
    clickArrow("btnDol");
    EXPECT_EQ(grid->editor(1)->y(), top - 16);
    EXPECT_EQ(grid->iSelected, 5);
    EXPECT_EQ(grid->GetItem(5, 1), "5,1");
}

TEST_F(ListScroll, HorizontalArrowsMoveFifteenPixelsAndStopAtTheLastColumn)
{
    fill(3, {200, 200, 200}, true); // 603 wide in a 374 pixel room
    const int home = grid->gutterWidth();
    EXPECT_TRUE(thumbH()->isVisible());
    clickArrow("btnDesno");
    // Each horizontal arrow click moves the data area 15 pixels.
    EXPECT_EQ(grid->dataLeft(), home - 15);
    for (int i = 0; i < 50; ++i)
        clickArrow("btnDesno");
    // Fifty clicks would move 750 pixels, but the movement stops once the last column's right edge
    // reaches 384, the left edge of the 16-pixel vertical bar.
    EXPECT_EQ(grid->dataLeft() + 603, 400 - 16);
    EXPECT_EQ(thumbH()->x() + thumbH()->width(), 400 - 32);
    clickArrow("btnLevo");
    // One step left from the end moves the right edge a full 15 pixels past 384.
    EXPECT_EQ(grid->dataLeft() + 603, 400 - 16 + 15);
    // Dragging the thumb to the far left brings the data area home.
    press(barH(), QPoint(thumbH()->x() + 2, 8));
    drag(barH(), QPoint(0, 8));
    release(barH(), QPoint(0, 8));
    EXPECT_EQ(grid->dataLeft(), home);
}

TEST_F(ListScroll, ColumnComesIntoViewWhenTheCaretWalksOntoIt)
{
    fill(3, {200, 200, 200});
    grid->SelectItem(1, 1, 2);
    QTest::keyClick(focusedBox(), Qt::Key_End);
    // Right from the end of column 2's text moves the caret into column 3, which is scrolled until
    // its right edge is at 384.
    QTest::keyClick(focusedBox(), Qt::Key_Right);
    EXPECT_EQ(focusedColumn(), 3);
    EXPECT_EQ(grid->dataLeft() + grid->columnLeft(3) + 200, 400 - 16);
    // Editors are placed relative to the area right of the gutter, so adding the gutter width
    // gives the column's left edge on screen.
    EXPECT_EQ(grid->editor(3)->x() + grid->gutterWidth(), grid->dataLeft() + grid->columnLeft(3));
}

TEST_F(ListScroll, EnlargingTheControlPutsTheViewBackInsideTheTable)
{
    fill(20, {300, 300}, true);
    for (int i = 0; i < 100; ++i) {
        clickArrow("btnDol");
        clickArrow("btnDesno");
    }
    // Twenty records are 320 pixels tall, so the end offset is 200 - 320 = -120.
    ASSERT_EQ(grid->topOffset(), 200 - 320);
    // At 800 by 400 the whole table fits, so both offsets return home and the vertical thumb
    // hides.
    grid->resize(800, 400);
    EXPECT_EQ(grid->topOffset(), 0);
    EXPECT_EQ(grid->dataLeft(), grid->gutterWidth());
    EXPECT_FALSE(thumbV()->isVisible());
}

TEST_F(ListScroll, GutterWidensAtTenRecordsKeepingTheHorizontalScrollAmount)
{
    fill(9, {300, 300}, true);
    EXPECT_EQ(grid->gutterWidth(), 10);
    clickArrow("btnDesno");
    const int scrolled = grid->dataLeft() - grid->gutterWidth();
    // The tenth record adds a digit, which widens the gutter from 10 to 18. The data area moves
    // with it, so the scrolled amount stays the same.
    grid->AddRow();
    EXPECT_EQ(grid->gutterWidth(), 18);
    EXPECT_EQ(grid->dataLeft() - grid->gutterWidth(), scrolled);
    // The left arrow starts where the gutter ends.
    EXPECT_EQ(arrow("btnLevo")->x(), 18);
}

TEST_F(ListScroll, TheWheelScrollsThreeRecordsPerNotch)
{
    fill(100, {300, 300}, true);
    const QPoint at(100, 100);
    QWheelEvent down(at, grid->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    // A delta of -120 is one notch, moving three records of 16 pixels: 48.
    QApplication::sendEvent(grid, &down);
    EXPECT_EQ(grid->topOffset(), -48);
    EXPECT_EQ(thumbV()->y(), verticalThumbTopFor(-48));
    QWheelEvent right(at, grid->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ShiftModifier,
                      Qt::NoScrollPhase, false);
    // With Shift held, the notch scrolls sideways by three horizontal steps of 15 pixels: 45.
    QApplication::sendEvent(grid, &right);
    EXPECT_EQ(grid->dataLeft(), grid->gutterWidth() - 45);
}
