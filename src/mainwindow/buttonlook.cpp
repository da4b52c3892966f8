#include "mainwindow/buttonlook.h"

#include "qtconvert/qtcolour.h"
#include "qtconvert/qttext.h"

#include <QLocale>
#include <QToolButton>

namespace custombuttons {

NumberSeparators userNumberLocale()
{
    const QLocale locale;
    NumberSeparators n;
    n.decimal = toStd(locale.decimalPoint());
    n.group = toStd(locale.groupSeparator());
    return n;
}

void setBackColour(QWidget* button, Colour colour)
{
    QPalette pal = button->palette();
    pal.setColor(QPalette::Button, toQColor(colour));
    pal.setColor(QPalette::Window, toQColor(colour));
    button->setPalette(pal);
    button->setAutoFillBackground(true);
    button->setProperty("backColour", static_cast<qulonglong>(colour));
}

Colour backColour(const QWidget* button)
{
    return static_cast<Colour>(button->property("backColour").toULongLong());
}

void applyLook(QToolButton* button, const StoredAppearance& look)
{
    button->setText(toQt(look.title));
    QFont font = button->font();
    if (look.bold)
        font.setBold(*look.bold);
    if (look.italic)
        font.setItalic(*look.italic);
    if (look.textSize)
        font.setPointSizeF(*look.textSize);
    button->setFont(font);
    button->setToolTip(toQt(look.mouseOver));
    if (look.colour)
        setBackColour(button, *look.colour);
}

} // namespace custombuttons
