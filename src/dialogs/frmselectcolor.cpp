#include "dialogs/frmselectcolor.h"

#include "dialogs/colourshade.h"
#include "dialogs/twips.h"
#include "qtconvert/qtcolour.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QWindow>

namespace {

QImage shadeImage()
{
    QImage image(colourshade::Width, colourshade::Height, QImage::Format_RGB32);
    for (int y = 0; y < colourshade::Height; ++y) {
        for (int x = 0; x < colourshade::Width; ++x)
            image.setPixelColor(x, y, toQColor(colourshade::at(x, y)));
    }
    return image;
}

} // namespace

frmSelectColor::frmSelectColor(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName("frmSelectColor");
    setWindowTitle("Select Color");
    setModal(false);
    withoutMinimiseAndMaximise();
    const auto x = [this](double t) { return twips::toPixelsX(this, t); };
    const auto y = [this](double t) { return twips::toPixelsY(this, t); };
    setFixedSize(x(2535), y(2475));

    colshade = new QLabel(this);
    colshade->setObjectName("colshade");
    colshade->setGeometry(0, 0, x(2055), y(2055));
    colshade->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    colshade->setPixmap(QPixmap::fromImage(shadeImage()));
    colshade->setCursor(Qt::CrossCursor);
    colshade->setMouseTracking(true);
    colshade->installEventFilter(this);

    selected = new QFrame(this);
    selected->setObjectName("selected");
    selected->setGeometry(x(2055), 0, x(495), y(2055));
    selected->setAutoFillBackground(true);
    selected->installEventFilter(this);
    showPreview(0x00FFFFFF);

    const int buttonTop = y(2055) + 4;
    const int buttonWidth = (width() - 16) / 3;
    const int buttonHeight = height() - buttonTop - 4;
    Command1 = new QPushButton("New", this);
    Command2 = new QPushButton("Cancel", this);
    Command3 = new QPushButton("OK", this);
    int left = 4;
    for (QPushButton* b : {Command1, Command2, Command3}) {
        b->setGeometry(left, buttonTop, buttonWidth, buttonHeight);
        b->setAutoDefault(false);
        left += buttonWidth + 4;
    }
    Command1->setObjectName("Command1");
    Command2->setObjectName("Command2");
    Command3->setObjectName("Command3");
    connect(Command1, &QPushButton::clicked, this, [this] { pictureEnabled_ = true; });
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Command3, &QPushButton::clicked, this, &frmSelectColor::accept);
}

// The flags above ask for no minimise and maximise buttons, but some X11 window managers
// (openbox) give them to every dialog; they leave them off a tool palette, which the colour
// picker is. The X11 platform reads this window type whenever the window's flags are set.
void frmSelectColor::withoutMinimiseAndMaximise()
{
    constexpr int x11ToolbarType = 0x000008;
    create();
    QWindow* handle = windowHandle();
    if (handle == nullptr)
        return;
    handle->setProperty(kX11WindowType, x11ToolbarType);
    const Qt::WindowFlags flags = handle->flags();
    handle->setFlags(flags & ~Qt::CustomizeWindowHint);
    handle->setFlags(flags);
}

bool frmSelectColor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == colshade && event->type() == QEvent::MouseMove)
        follow(static_cast<QMouseEvent*>(event)->position().toPoint());
    else if (watched == colshade && event->type() == QEvent::MouseButtonPress) {
        follow(static_cast<QMouseEvent*>(event)->position().toPoint());
        freeze();
    } else if (watched == selected && event->type() == QEvent::MouseButtonRelease)
        previewClicked();
    return QDialog::eventFilter(watched, event);
}

void frmSelectColor::follow(const QPoint& pixel)
{
    const bool onPicture =
        pixel.x() >= 0 && pixel.y() >= 0 && pixel.x() < colourshade::Width && pixel.y() < colourshade::Height;
    if (!pictureEnabled_ || !onPicture)
        return;
    colour_ = colourshade::at(pixel.x(), pixel.y());
    showPreview(colour_);
}

// Pressing on the picture keeps the colour under the pointer until New.
void frmSelectColor::freeze()
{
    if (!pictureEnabled_)
        return;
    decimalText_ = QString::number(colour_);
    hexText_ = QString::number(colour_, 16).toUpper();
    pictureEnabled_ = false;
    picked_ = true;
}

void frmSelectColor::previewClicked()
{
    colour_ = PreviewColour;
    decimalText_ = QString::number(colour_);
    hexText_ = QString::number(colour_, 16).toUpper();
    pictureEnabled_ = false;
    picked_ = true;
}

void frmSelectColor::showPreview(Colour colour)
{
    QPalette pal = selected->palette();
    pal.setColor(QPalette::Window, toQColor(colour));
    selected->setPalette(pal);
}

void frmSelectColor::accept()
{
    if (picked_)
        emit colourChosen(colour_, WhatFormIsActive);
    QDialog::accept();
}

void frmSelectColor::hideEvent(QHideEvent* event)
{
    reset();
    QDialog::hideEvent(event);
}

// The dialog keeps nothing from one showing to the next.
void frmSelectColor::reset()
{
    colour_ = 0;
    decimalText_.clear();
    hexText_.clear();
    pictureEnabled_ = true;
    picked_ = false;
    showPreview(0x00FFFFFF);
}
