#include "mainwindow/frmitems.h"

#include "dialogs/twips.h"
#include "qtconvert/qttext.h"
#include "settings/settingsstore.h"

#include <QAction>
#include <QEvent>
#include <QLineEdit>

#include <cmath>

// Where the window is: the placement and bars stored in the settings, applied at an
// activation and kept as the user moves, sizes, maximises or restores the window.

void frmItems::applySettings()
{
    applyingPlacement_ = true;
    const int state = toQt(settings_.get("frmItemsWindowState")).toInt();
    if (state != 1 && state != 2)
        setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    const auto number = [this](const char* name) { return toQt(settings_.get(name)).toDouble(); };
    // The normal placement first, also under a stored maximised state: the window maximised
    // from it goes back there when restored. One already maximised keeps the place it has.
    if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) {
        resize(twips::toPixelsX(this, number("frmItemsWidth")), twips::toPixelsY(this, number("frmItemsHeight")));
        placeFrameAt({twips::toPixelsX(this, number("frmItemsLeft")), twips::toPixelsY(this, number("frmItemsTop"))});
    }
    if (state == 1 || state == 2)
        setWindowState(state == 1 ? Qt::WindowMinimized : Qt::WindowMaximized);
    applyingPlacement_ = false;
    const bool toolbar = settings_.get("frmItemstoolbarchecked") == "True";
    menu_.toolBar->setChecked(toolbar);
    mainbar->setVisible(toolbar);
    const bool textbar = settings_.get("frmItemstextbarchecked") == "True";
    menu_.textBar->setChecked(textbar);
    TextText->setVisible(textbar);
    showRecentFiles();
}

// The stored place is the frame's corner, as the close writes it. Until the window manager
// has framed a shown window Qt counts no frame, and a move would put the inner corner there, a
// title bar too high. A window not yet shown is placed by its frame, so one shown there stays.
void frmItems::placeFrameAt(const QPoint& corner)
{
    if (isVisible() && frameGeometry() == geometry() && placedBeforeShow_ == corner)
        return;
    move(corner);
    placedBeforeShow_ = isVisible() ? std::nullopt : std::optional<QPoint>(corner);
}

// Activation applies the stored placement; it follows the window as the user moves, sizes,
// maximises or restores it, so that an activation leaves the window where the user put it.
// A minimised window keeps the placement it had before.
void frmItems::rememberPlacement()
{
    if (!placementFollows_ || applyingPlacement_ || !isVisible() || isMinimized())
        return;
    storePlacementNow();
}

void frmItems::storePlacement()
{
    if (isMinimized())
        showNormal();
    storePlacementNow();
    settings_.set("frmItemstoolbarchecked", menu_.toolBar->isChecked() ? "True" : "False");
    settings_.set("frmItemstextbarchecked", menu_.textBar->isChecked() ? "True" : "False");
}

void frmItems::storePlacementNow()
{
    const int state = isMaximized() ? 2 : 0;
    settings_.set("frmItemsWindowState", std::to_string(state));
    if (state == 0) {
        const QRect g = geometry();
        settings_.set("frmItemsLeft", std::to_string(std::lround(twips::fromPixelsX(this, frameGeometry().x()))));
        settings_.set("frmItemsTop", std::to_string(std::lround(twips::fromPixelsY(this, frameGeometry().y()))));
        settings_.set("frmItemsHeight", std::to_string(std::lround(twips::fromPixelsY(this, g.height()))));
        settings_.set("frmItemsWidth", std::to_string(std::lround(twips::fromPixelsX(this, g.width()))));
    }
}

void frmItems::moveEvent(QMoveEvent* e)
{
    QMainWindow::moveEvent(e);
    rememberPlacement();
}

void frmItems::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange)
        rememberPlacement();
}
