#include "grid/cmdbutton.h"
#include "qtconvert/qtcolour.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ButtonTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        button = std::make_unique<cmdButton>(nullptr, "Go");
        button->resize(60, 24);
        button->show();
        QApplication::setActiveWindow(button.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(button.get()));
        // One ordered log of every event the button raises.
        QObject::connect(button.get(), &cmdButton::Click, [this] { log << "Click"; });
        QObject::connect(button.get(), &cmdButton::MouseDown,
                         [this](int b, int, int, int) { log << QString("Down %1").arg(b); });
        QObject::connect(button.get(), &cmdButton::MouseMove, [this](int, int, int, int) { log << "Move"; });
        QObject::connect(button.get(), &cmdButton::MouseUp,
                         [this](int b, int, int, int) { log << QString("Up %1").arg(b); });
        QObject::connect(button.get(), &cmdButton::KeyDown,
                         [this](int k, int s) { log << QString("Key %1 %2").arg(k).arg(s); });
    }

    void send(QEvent::Type type, QPoint at, Qt::MouseButton b, Qt::MouseButtons held)
    {
        QMouseEvent e(type, QPointF(at), button->mapToGlobal(QPointF(at)), b, held, Qt::NoModifier);
        QApplication::sendEvent(button.get(), &e);
    }

    Colour pixel(int x, int y) const { return fromQColor(button->grab().toImage().pixelColor(x, y)); }

    std::unique_ptr<cmdButton> button;
    QStringList log;
};

} // namespace

TEST_F(ButtonTest, MovingOutBeforeTheReleaseCancelsTheClick)
{
    send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(button->isPressed());
    send(QEvent::MouseMove, {100, 10}, Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(button->isPressed());
    send(QEvent::MouseButtonRelease, {100, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(log, (QStringList{"Down 1", "Move", "Up 1"}));
}

TEST_F(ButtonTest, MovingBackInBeforeTheReleaseClicks)
{
    send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {100, 10}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, {60, 24}, Qt::NoButton, Qt::LeftButton); // the far edges count as inside
    EXPECT_TRUE(button->isPressed());
    send(QEvent::MouseButtonRelease, {60, 24}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(log, (QStringList{"Down 1", "Move", "Move", "Click", "Up 1"}));
    EXPECT_FALSE(button->isPressed());
}

TEST_F(ButtonTest, OtherButtonsRaiseNoDownAndNoClick)
{
    send(QEvent::MouseButtonPress, {10, 10}, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, {10, 10}, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(log, (QStringList{"Up 2"}));
}

TEST_F(ButtonTest, EnterClicksAndThenReportsTheKey)
{
    button->setFocus();
    QTest::keyClick(button.get(), Qt::Key_Return);
    QTest::keyClick(button.get(), Qt::Key_A, Qt::ShiftModifier);
    EXPECT_EQ(log, (QStringList{"Click", "Key 13 0", "Key 16 1", "Key 65 1"}));
}

TEST_F(ButtonTest, SettingEnabledAlwaysReportsIt)
{
    QSignalSpy changed(button.get(), &cmdButton::EnabledIsChanged);
    button->setEnabledState(true);
    button->setEnabledState(false);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_TRUE(changed.at(0).at(0).toBool());
    EXPECT_FALSE(changed.at(1).at(0).toBool());
    EXPECT_FALSE(button->isEnabled());
}

TEST_F(ButtonTest, BevelIsRaisedAndSunkenWhilePressed)
{
    EXPECT_EQ(cmdButton::pvAlphaBlend(0x00FFFFFF, 0x00D4D4D4, 60), 0x00DEDEDEU);
    EXPECT_EQ(cmdButton::pvAlphaBlend(0, 0x00D4D4D4, 60), 0x00A2A2A2U);
    EXPECT_EQ(pixel(5, 0), 0x00DEDEDEU);  // top edge
    EXPECT_EQ(pixel(0, 5), 0x00DEDEDEU);  // left edge
    EXPECT_EQ(pixel(5, 23), 0x00A2A2A2U); // bottom edge
    EXPECT_EQ(pixel(59, 5), 0x00A2A2A2U); // right edge
    EXPECT_EQ(pixel(3, 3), cmdButton::FaceColor);
    const QPoint centred = button->lblText()->pos();
    send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(pixel(5, 0), 0x00A2A2A2U);
    EXPECT_EQ(pixel(59, 5), 0x00DEDEDEU);
    EXPECT_EQ(button->lblText()->pos(), centred + QPoint(1, 1));
    send(QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(button->lblText()->pos(), centred);
}

TEST_F(ButtonTest, CaptionIsCentredAndBoldWhileFocused)
{
    const QLabel* caption = button->lblText();
    EXPECT_EQ(caption->x(), qRound((60 - caption->width()) / 2.0));
    button->clearFocus(); // the activated window gave it the focus
    EXPECT_FALSE(caption->font().bold());
    button->setFocus();
    EXPECT_TRUE(caption->font().bold());
    button->clearFocus();
    EXPECT_FALSE(caption->font().bold());
    button->setCaption("A longer caption");
    EXPECT_EQ(caption->x(), qRound((60 - caption->width()) / 2.0));
}
