/*
 * Creates the main window's widgets in twips converted to pixels for this window, and keeps them
 * laid out. The tool bar, text bar, find bar and progress panel are children of client_, so
 * buildClient runs before buildToolBar and buildPanels. buildPanels also needs List1 to exist,
 * because the find bar is built on it. Reposition reads the bars' menu marks and the find bar's
 * visibility, then places the text bar and the grid under them; resizeEvent and the toggles call
 * it after each change.
 */
#include "mainwindow/frmitems.h"

#include "dialogs/twips.h"
#include "grid/list.h"
#include "qtconvert/qtcolour.h"

#include <QAction>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

// The window's widgets: where they are made and how they are laid out as the window sizes
// and its bars and find panel come and go.

namespace {

// A caption wider than its narrow button is set in the largest smaller size that fits
// inside the button's frame.
void fitCaption(QToolButton* b)
{
    constexpr int air = 2; // on each side, or a caption as wide as the room touches both edges
    // Room is the button width less the frame width and the air on each side; for example, a 19 px
    // button with a 1 px frame leaves 19 - 2*(1+2) = 13 px.
    const int room = b->width() - 2 * (b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b) + air);
    QFont f = b->font();
    // Shrinks by half a point at a time and stops once the size is 5 points or less, so a caption
    // that never fits still ends up small. A pixel-sized font reports -1 points and is left as it
    // is.
    while (QFontMetrics(f).horizontalAdvance(b->text()) > room && f.pointSizeF() > 5)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    b->setFont(f);
}

// The Window, Button and Base roles are all set so that frames, buttons and line edits each take
// the colour. Auto-fill is needed, or a plain QWidget would not paint its Window role.
void setBackground(QWidget* w, Colour c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, toQColor(c));
    pal.setColor(QPalette::Button, toQColor(c));
    pal.setColor(QPalette::Base, toQColor(c));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

} // namespace

void frmItems::buildClient()
{
    client_ = new QWidget(this);
    setCentralWidget(client_);
    setBackground(client_, 0x0078A7D1);
}

QToolButton* frmItems::addToolButton(const QString& name, const QString& tip, int left, int width)
{
    auto* b = new QToolButton(mainbar);
    b->setObjectName(name);
    b->setToolTip(tip);
    // Left and width are in twips; every button is 330 twips high at the top of mainbar, so
    // mainbar must exist first.
    b->setGeometry(twips::toPixelsX(this, left), 0, twips::toPixelsX(this, width), twips::toPixelsY(this, 330));
    b->setAutoRaise(false);
    setBackground(b, 0x0078A7D1);
    return b;
}

void frmItems::buildToolBar()
{
    mainbar = new QWidget(client_);
    mainbar->setObjectName("mainbar");
    mainbar->setGeometry(0, 0, twips::toPixelsX(this, 4575), twips::toPixelsY(this, 375));
    struct ToolButtonInfo {
        QToolButton** button;
        const char* name;
        const char* tip;
        QStyle::StandardPixmap icon;
    };
    const ToolButtonInfo buttons[] = {
        {&cmdNew, "cmdNew", "New", QStyle::SP_FileIcon},
        {&cmdOpen, "cmdOpen", "Open", QStyle::SP_DialogOpenButton},
        {&cmdSave, "cmdSave", "Save", QStyle::SP_DialogSaveButton},
        {&cmdList, "cmdList", "List", QStyle::SP_FileDialogDetailedView},
        {&cmdFindFiles, "cmdFindFiles", "Search Computer", QStyle::SP_ComputerIcon},
        {&cmdFind, "cmdFind", "Find", QStyle::SP_FileDialogContentsView},
        {&cmdUndo, "cmdUndo", "Undo", QStyle::SP_ArrowBack},
        {&cmdRedo, "cmdRedo", "Redo", QStyle::SP_ArrowForward},
    };
    // Buttons sit side by side: the eight 260-twip buttons end at 2080, and the four 280-twip
    // format buttons run from 2080 to 3200.
    int left = 0;
    for (const ToolButtonInfo& s : buttons) {
        *s.button = addToolButton(s.name, s.tip, left, 260);
        (*s.button)->setIcon(style()->standardIcon(s.icon));
        left += 260;
    }
    // Nothing is in the history yet.
    cmdUndo->setEnabled(false);
    cmdRedo->setEnabled(false);
    const struct {
        QToolButton** button;
        const char* name;
        const char* caption;
        const char* tip;
    } formatting[] = {{&cmdBold, "cmdBold", "B", "Bold"},
                      {&cmdItalic, "cmdItalic", "I", "Italic"},
                      {&cmdUnderlined, "cmdUnderlined", "U", "Underline"},
                      {&cmdFontColor, "cmdFontColor", "A C", "Font Color"}};
    for (const auto& f : formatting) {
        *f.button = addToolButton(f.name, f.tip, left, 280);
        (*f.button)->setText(f.caption);
        left += 280;
    }
    QFont boldFont = cmdBold->font();
    boldFont.setBold(true);
    cmdBold->setFont(boldFont);
    // Runs after the geometry is set, because fitCaption measures the button's width.
    fitCaption(cmdFontColor);
    Picture1 = new QFrame(cmdFontColor);
    Picture1->setObjectName("Picture1");
    // A 4 px strip near the button's bottom edge, inset 4 px on each side.
    Picture1->setGeometry(4, cmdFontColor->height() - 6, cmdFontColor->width() - 8, 4);
    // Its own background, not the button colour it would take over from the button it lies on.
    Picture1->setBackgroundRole(QPalette::Window);
    setBackground(Picture1, 0x00000000);
    for (int i = 0; i < 5; ++i) {
        // The five hidden custom buttons, 240 twips each, start at 3240; the last ends at 4440,
        // inside mainbar's 4575.
        cmdCustomButton[i] = addToolButton(QString("cmdCustomButton%1").arg(i + 1), QString(), 3240 + 240 * i, 240);
        cmdCustomButton[i]->hide();
    }
}

void frmItems::buildPanels()
{
    TextText = new QLineEdit(client_);
    TextText->setObjectName("TextText");
    TextText->setMaxLength(80);
    TextText->setToolTip("Edit");
    TextText->setGeometry(twips::toPixelsX(this, 4560), 0, twips::toPixelsX(this, 4095), twips::toPixelsY(this, 340));
    setBackground(TextText, 0x00E0E0E0);

    // The find bar is built on List1, so the grid must already exist here.
    Find = new FindBar(*List1, prompts_, client_);
    Find->setGeometry(twips::toPixelsX(this, 120), twips::toPixelsY(this, 360), twips::toPixelsX(this, 3300),
                      twips::toPixelsY(this, 615));
    Find->hide();

    PleaseWait = new QFrame(client_);
    PleaseWait->setObjectName("PleaseWait");
    PleaseWait->setGeometry(0, twips::toPixelsY(this, 360), twips::toPixelsX(this, 3495), twips::toPixelsY(this, 615));
    setBackground(PleaseWait, 0x00D3DAE2);
    PleaseWaitCaption = new QLabel("Exporting data into Microsoft Excel:", PleaseWait);
    QFont captionFont("Arial", 8);
    captionFont.setPointSizeF(8.25);
    captionFont.setBold(true);
    PleaseWaitCaption->setFont(captionFont);
    QPalette pal = PleaseWaitCaption->palette();
    pal.setColor(QPalette::WindowText, toQColor(0x00004080));
    PleaseWaitCaption->setPalette(pal);
    PleaseWaitCaption->setGeometry(6, 4, PleaseWait->width() - 12, 16);
    ProgressBar1 = new QProgressBar(PleaseWait);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setGeometry(6, 22, PleaseWait->width() - 12, 14);
    cmdCancelWork = new QPushButton(QStringLiteral("Cancel"), PleaseWait);
    cmdCancelWork->setObjectName("cmdCancelWork");
    // Cancel covers the right 60 px of the progress bar's row and stays hidden until work offers
    // it.
    cmdCancelWork->setGeometry(PleaseWait->width() - 66, 19, 60, 20);
    cmdCancelWork->hide();
    // The click only sets the flag; the running work has to check it to stop.
    connect(cmdCancelWork, &QPushButton::clicked, this, [this] { workCancelled_ = true; });
    PleaseWait->hide();

    List1->setGeometry(0, twips::toPixelsY(this, 360), twips::toPixelsX(this, 4575), twips::toPixelsY(this, 5055));
}

bool frmItems::barsShown() const
{
    // Uses the menu marks rather than the widgets' visibility, so the layout follows what the user
    // chose.
    return menu_.toolBar->isChecked() || menu_.textBar->isChecked();
}

// Lays the window out in twips; a size that cannot be set (a minimised window) is skipped.
void frmItems::Reposition()
{
    const bool bars = barsShown();
    // Read before anything moves; the text bar may take over the grid's left edge and width.
    const double gridLeft = twips::fromPixelsX(this, List1->x());
    const double gridWidth = twips::fromPixelsX(this, List1->width());
    const double outerWidth = twips::fromPixelsX(this, frameGeometry().width());
    const double innerWidth = twips::fromPixelsX(this, client_->width());
    double gridTop = bars ? 360 : 0;
    mainbar->resize(twips::toPixelsX(this, gridWidth), mainbar->height());
    double textLeft = 4680;
    // For example, an outer width of 9000 twips gives a text bar 4130 twips wide, from 4680.
    double textWidth = outerWidth - 4870;
    // With only the text bar on, it takes the tool bar's place over the grid.
    if (!mainbar->isVisible() && menu_.textBar->isChecked() && !menu_.toolBar->isChecked()) {
        textLeft = gridLeft;
        textWidth = gridWidth;
    }
    TextText->move(twips::toPixelsX(this, textLeft), TextText->y());
    // A window too narrow for it leaves the text bar at its old width.
    if (textWidth > 0)
        TextText->resize(twips::toPixelsX(this, textWidth), TextText->height());
    if (!Find->isHidden()) {
        Find->move(Find->x(), twips::toPixelsY(this, bars ? 360 : 0));
        // The find bar takes 600 twips, so the grid goes down from 360 to 960, or from 0 to 600
        // with no bars.
        gridTop = bars ? 960 : 600;
    }
    const double newGridWidth = innerWidth - 100;
    List1->move(List1->x(), twips::toPixelsY(this, gridTop));
    // The grid reaches the bottom edge: a margin there shows as an empty strip under the table.
    const int newGridHeight = client_->height() - List1->y();
    if (newGridWidth > 0 && newGridHeight > 0)
        List1->resize(twips::toPixelsX(this, newGridWidth), newGridHeight);
    // Widens mainbar from the grid's width to the outer width less 100 twips.
    if (outerWidth - 100 > 0)
        mainbar->resize(twips::toPixelsX(this, outerWidth - 100), mainbar->height());
}

void frmItems::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    // Layout first, then the new size is stored when placement follows the window.
    Reposition();
    rememberPlacement();
}

void frmItems::toggleToolBar()
{
    // The triggered action has already flipped its mark; the bar follows the mark.
    mainbar->setVisible(menu_.toolBar->isChecked());
    Reposition();
}

void frmItems::toggleTextBar()
{
    TextText->setVisible(menu_.textBar->isChecked());
    Reposition();
}

void frmItems::toggleFind()
{
    if (!Find->isHidden()) {
        Find->hide();
        // Reposition recomputes the grid's top anyway; this move only matters if it skips the
        // resize.
        List1->move(List1->x(), twips::toPixelsY(this, 360));
    } else {
        Find->show();
        List1->move(List1->x(), twips::toPixelsY(this, 960));
        // Opening the find bar puts the cursor in its search text.
        Find->txttoFind->setFocus();
    }
    Reposition();
}

void frmItems::closeFind()
{
    Find->hide();
    List1->move(List1->x(), twips::toPixelsY(this, 360));
    Reposition();
}
