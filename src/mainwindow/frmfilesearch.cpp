#include "mainwindow/frmfilesearch.h"

#include "dbfile/tabledocument.h"
#include "dialogs/twips.h"
#include "mainwindow/commandhost.h"
#include "mainwindow/elidedlabel.h"
#include "mainwindow/filecommands.h"
#include "platform/folderwalk.h"
#include "platform/general.h"
#include "platform/programfolder.h"
#include "platform/prompts.h"
#include "qtconvert/qtcolour.h"
#include "qtconvert/qttext.h"
#include "settings/settingsstore.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

const QString kPattern = QStringLiteral("*.QEL");
const QString kLabel1 = QStringLiteral("Search for                 files  in                        Drive   ");
const QString kSearchCounters = QStringLiteral("Check File  Matching File ");
const QString kListCounters = QStringLiteral("                      Total  Databases ");
const QString kFoundIn = QStringLiteral("Last Matching File Found in :  ");
// The window shows the counters this often while a walk runs; each folder still yields.
constexpr int kShowEveryMs = 40;
// The caption up to the pattern and up to the drive list, and its last word, shown after the list.
const QString kBeforePattern = QStringLiteral("Search for ");
const QString kBeforeDrives = QStringLiteral("Search for                 files  in ");
const QString kDriveWord = QStringLiteral("Drive");
constexpr int kDriveGapMargin = 8; // between the drive list and its word

QMargins frameMargins(const QWidget* w)
{
    const QRect inner = w->geometry();
    const QRect outer = w->frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// Lets a window just shown reach the screen, so its place is the one it really has.
void waitUntilShown(QWidget* w)
{
    QElapsedTimer waited;
    waited.start();
    while (w->windowHandle() != nullptr && !w->windowHandle()->isExposed() && waited.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// A window just shown may not have its frame from the window manager yet; it gets one like
// the main window's.
QRect outerGeometry(const QWidget* w, const QWidget* framed)
{
    const QMargins m = frameMargins(w).isNull() ? frameMargins(framed) : frameMargins(w);
    return w->geometry().marginsAdded(m);
}

// Where a window's inner rectangle `wanted` goes so that its frame stays on the screen:
// narrowed or shortened to the room right of and below its corner, though not below `least`,
// then moved in from the edges it still crosses.
QRect keptOnScreen(const QRect& wanted, const QMargins& frame, const QRect& screen, const QSize& least)
{
    const QRect area = screen.marginsRemoved(frame);
    QSize size = wanted.size().boundedTo(area.size());
    const QSize room(area.right() + 1 - wanted.left(), area.bottom() + 1 - wanted.top());
    if (size.width() > room.width())
        size.setWidth(std::max(room.width(), std::min(least.width(), size.width())));
    if (size.height() > room.height())
        size.setHeight(std::max(room.height(), std::min(least.height(), size.height())));
    QRect placed(wanted.topLeft(), size);
    placed.moveRight(std::min(placed.right(), area.right()));
    placed.moveBottom(std::min(placed.bottom(), area.bottom()));
    placed.moveLeft(std::max(placed.left(), area.left()));
    placed.moveTop(std::max(placed.top(), area.top()));
    return placed;
}

} // namespace

frmFileSearch::frmFileSearch(CommandHost& window, Prompts& prompts, SettingsStore& settings)
    // A dialog of the main window, so the window manager keeps it above the main window; it
    // keeps the buttons of a sizeable window.
    : QWidget(&window.window(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                    Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      window_(window), prompts_(prompts), settings_(settings)
{
    setObjectName("frmFileSearch");
    setWindowTitle("Search");
    QPalette pal = palette();
    pal.setColor(QPalette::Window, toQColor(0x0078A7D1));
    setPalette(pal);
    setAutoFillBackground(true);

    Label1 = new QLabel(kLabel1, this);
    Label1->setObjectName("Label1");
    QFont spaced = Label1->font();
    spaced.setWordSpacing(4); // room in the caption's first gap for the pattern
    Label1->setFont(spaced);
    lblDrive = new QLabel(kDriveWord, this);
    lblDrive->setObjectName("lblDrive");
    lblDrive->setFont(spaced);
    Files = new QLabel(kPattern, this);
    Files->setObjectName("Files");
    Drives = new QComboBox(this);
    Drives->setObjectName("Drives");
    Drives->view()->setMinimumWidth(260); // the whole path and label in the open list
    // Its size hint is that of its longest entry, which the caption line makes room for.
    Drives->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Drives->installEventFilter(this);
    Status = new QLabel(this);
    Status->setObjectName("Status");
    FileList = new QListWidget(this);
    FileList->setObjectName("FileList");
    FileList->installEventFilter(this);
    // One line per file: the list need not measure every entry again as it grows.
    FileList->setUniformItemSizes(true);
    // Long paths keep their file name in sight.
    FileList->setTextElideMode(Qt::ElideMiddle);
    FileList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Label2 = new QLabel(kSearchCounters, this);
    Label2->setObjectName("Label2");
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignTop);
    FileNumber = new QLabel("0", this);
    FileNumber->setObjectName("FileNumber");
    FundFileNumber = new QLabel("0", this);
    FundFileNumber->setObjectName("FundFileNumber");
    LastFoundFile = new ElidedLabel(this);
    LastFoundFile->setObjectName("LastFoundFile");
    Find = new QPushButton("Find ", this);
    Find->setObjectName("Find");
    StopSearch = new QPushButton("Stop", this);
    StopSearch->setObjectName("StopSearch");

    connect(Find, &QPushButton::clicked, this, &frmFileSearch::find);
    connect(StopSearch, &QPushButton::clicked, this, &frmFileSearch::stopSearch);
    connect(Drives, &QComboBox::currentIndexChanged, this, &frmFileSearch::stopSearch);
    connect(Drives, &QComboBox::currentTextChanged, Drives, &QWidget::setToolTip);
    connect(FileList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { selectEntry(FileList->row(item)); });
    connect(FileList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { openEntry(FileList->row(item)); });

    resize(twips::toPixelsX(this, 8130), twips::toPixelsY(this, 5895));
    layoutControls();
}

// A window opened afresh: what an earlier use left behind is gone.
void frmFileSearch::reset(bool searchMode)
{
    if (isVisible())
        close();
    ++walkNumber_;
    cancelMark.clear();
    Files->setText(kPattern);
    clearResults();
    FileList->setToolTip(QString());
    Status->setToolTip(QString());
    setWindowTitle(searchMode ? "Search" : "Database");
    for (QWidget* w :
         std::initializer_list<QWidget*>{Label1, lblDrive, Drives, Status, Find, StopSearch, Files, FileNumber})
        w->setVisible(searchMode);
    Label2->setText(searchMode ? kSearchCounters : kListCounters);
    // The narrow list shows each path whole, over as many lines as it takes. Search mode keeps
    // one line per file: a walk of a whole drive may list thousands, each measured again
    // whenever more arrive.
    FileList->setWordWrap(!searchMode);
    FileList->setAlternatingRowColors(!searchMode); // where one entry ends and the next begins
    FileList->setUniformItemSizes(searchMode);
    FileList->setTextElideMode(searchMode ? Qt::ElideMiddle : Qt::ElideNone);
    if (searchMode)
        fillDrives();
}

void frmFileSearch::clearResults()
{
    FileList->clear();
    FileNumber->setText("0");
    FundFileNumber->setText("0");
    Status->clear();
    LastFoundFile->clear();
}

void frmFileSearch::fillDrives()
{
    const QSignalBlocker quiet(Drives);
    Drives->clear();
    for (const SearchDrive& d : searchDrives())
        Drives->addItem(pathText(d.caption()), pathText(d.path));
    Drives->setCurrentIndex(0);
    Drives->setToolTip(Drives->currentText());
    layoutControls(); // the caption line makes room for the longest drive
}

void frmFileSearch::openSearch()
{
    reset(true);
    applyStoredGeometry();
    show();
    applyStoredGeometry();
    const int least = std::max(twips::toPixelsX(this, 4800), captionLineWidth());
    if (width() < least)
        resize(least, height());
    waitUntilShown(this);
    placeMainWindowBeside();
    raise();
    activateWindow();
}

void frmFileSearch::openList()
{
    reset(false);
    applyStoredGeometry();
    show();
    applyStoredGeometry();
    clearResults();
    if (!walkFolder(pathText(databaseFolder())))
        return;
    Status->setText("Done");
    LastFoundFile->setText("Double-click to select");
    resize(twips::toPixelsX(this, 3000), window_.window().height());
    setGeometry(QRect(QPoint(0, geometry().y()), size()));
    waitUntilShown(this);
    placeMainWindowBeside();
    raise();
    activateWindow();
}

void frmFileSearch::find()
{
    Files->setText(kPattern);
    clearResults();
    const QString drive = Drives->currentData().toString();
    Status->setText("Searching...");
    if (drive.isEmpty()) {
        showUnreadableDrive(); // no drive chosen: nothing to read
        Status->setText("Done");
        return;
    }
    if (walkFolder(drive))
        Status->setText("Done");
}

void frmFileSearch::stopSearch()
{
    Files->clear();
}

bool frmFileSearch::walkFolder(const QString& folder)
{
    const std::uint64_t number = ++walkNumber_;
    const QPointer<frmFileSearch> self(this);
    QElapsedTimer shown;
    shown.start();
    FolderWalk* current = nullptr;
    // Found files reach the list in batches, so it is drawn a few times a second, not per file.
    QStringList found;
    const auto show = [&] {
        FileList->addItems(found);
        found.clear();
        showWalk(*current);
    };
    FolderWalk walk({
        [&] {
            if (shown.elapsed() >= kShowEveryMs) {
                show();
                shown.restart();
            }
            QCoreApplication::processEvents();
        },
        [&] { return self.isNull() || Files->text().isEmpty(); },
        [&] { return self.isNull() || walkNumber_ != number || !isVisible(); },
        [&](const std::string& path) { found << pathText(path); },
    });
    current = &walk;
    walk.skipped = pseudoFolders();
    walk.status = toStd(Status->text());
    ++walksRunning_;
    const bool readable = walk.walk(toPath(folder).string(), toStd(Files->text()));
    if (self.isNull())
        return false;
    --walksRunning_;
    if (walkNumber_ != number)
        return false;
    show();
    if (!readable)
        showUnreadableDrive();
    return isVisible();
}

void frmFileSearch::showWalk(const FolderWalk& walk)
{
    FileNumber->setText(QString::number(walk.entries));
    FundFileNumber->setText(QString::number(walk.matches));
    Status->setText(toQt(walk.status));
    if (!walk.lastFolder.empty())
        LastFoundFile->setText(kFoundIn + pathText(walk.lastFolder));
}

void frmFileSearch::showUnreadableDrive()
{
    prompts_.say("This may not be the best drive to save your files...", Prompts::Icon::Information,
                 Prompts::programTitle() + " read bad name or number");
}

void frmFileSearch::selectEntry(int row)
{
    const QListWidgetItem* item = FileList->item(row);
    if (item == nullptr)
        return;
    setWindowTitle(QFileInfo(item->text()).fileName());
    FileList->setToolTip(item->text());
}

void frmFileSearch::openEntry(int row)
{
    const QListWidgetItem* item = FileList->item(row);
    if (item == nullptr)
        return;
    const QString path = item->text();
    const QString name = QFileInfo(path).fileName();
    setWindowTitle(name);
    stopSearch();
    cancelMark.clear();
    const Prompts::Answer answer = window_.askSaveChanges();
    if (cancelMark == QStringLiteral("Cancel")) {
        cancelMark.clear();
        return;
    }
    // A save that did not happen (cancelled or failed) keeps the table on screen.
    if (answer == Prompts::Answer::Yes && window_.document().isChanged())
        return;
    if (window_.files().openFoundFile(path, name))
        Status->setToolTip(name);
    General::CleanTempFolder();
}

void frmFileSearch::applyStoredGeometry()
{
    const auto number = [this](const char* name) { return toQt(settings_.get(name)).toDouble(); };
    const int state = static_cast<int>(number("frmFileSearchWindowState"));
    if (state == 1 || state == 2) {
        setWindowState(state == 1 ? Qt::WindowMinimized : Qt::WindowMaximized);
        return;
    }
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    const int w = twips::toPixelsX(this, number("frmFileSearchWidth"));
    const int h = twips::toPixelsY(this, number("frmFileSearchHeight"));
    // The place is kept and restored by the inner rectangle, which every window manager
    // reports alike; a frame known only after showing would make the window creep.
    const QPoint at(twips::toPixelsX(this, number("frmFileSearchLeft")),
                    twips::toPixelsY(this, number("frmFileSearchTop")));
    setGeometry(QRect(at, w > 0 && h > 0 ? QSize(w, h) : size()));
}

void frmFileSearch::storeGeometry()
{
    if (isMinimized())
        showNormal();
    const bool maximized = isMaximized();
    settings_.set("frmFileSearchWindowState", maximized ? "2" : "0");
    if (maximized)
        return;
    const auto put = [this](const char* name, double value) {
        settings_.set(name, std::to_string(std::lround(value)));
    };
    put("frmFileSearchLeft", twips::fromPixelsX(this, geometry().x()));
    put("frmFileSearchTop", twips::fromPixelsY(this, geometry().y()));
    put("frmFileSearchHeight", twips::fromPixelsY(this, height()));
    put("frmFileSearchWidth", twips::fromPixelsX(this, width()));
}

// The main window goes to the right of this one, top edges level, and stays on the screen;
// its stored place follows, so the next activation keeps the two side by side.
void frmFileSearch::placeMainWindowBeside()
{
    window_.window().setWindowState(window_.window().windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    // Placed by the inner rectangle: a window manager may not have told the frames yet.
    const QRect frame = outerGeometry(this, &window_.window());
    const QMargins margins = frameMargins(&window_.window());
    const QRect beside(QPoint(frame.x() + frame.width() + margins.left(), geometry().y()), window_.window().size());
    // Narrowed to the room beside down to its first size, then moved over this one if need be.
    const QSize least(twips::toPixelsX(this, 3645), twips::toPixelsY(this, 6930));
    const QRect screenArea = screen() != nullptr ? screen()->availableGeometry() : beside.marginsAdded(margins);
    window_.window().setGeometry(keptOnScreen(beside, margins, screenArea, least));
    settings_.set("frmItemsWindowState", "0");
    settings_.set("frmItemsLeft",
                  std::to_string(std::lround(twips::fromPixelsX(this, window_.window().frameGeometry().x()))));
    settings_.set("frmItemsTop",
                  std::to_string(std::lround(twips::fromPixelsY(this, window_.window().frameGeometry().y()))));
}

void frmFileSearch::closeEvent(QCloseEvent* event)
{
    storeGeometry();
    ++walkNumber_; // ends every running walk at its next folder
    QWidget::closeEvent(event);
}

void frmFileSearch::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

// Where the caption line's pieces stand: the pattern and the drive list in the gaps of
// Label1's text, the drive list as wide as its longest entry if the window has room.
frmFileSearch::CaptionLine frmFileSearch::captionLine() const
{
    const QFontMetrics metrics(Label1->font());
    CaptionLine line;
    line.margin = twips::toPixelsX(this, 120);
    line.filesAt = line.margin + metrics.horizontalAdvance(kBeforePattern);
    line.drivesAt = line.margin + metrics.horizontalAdvance(kBeforeDrives);
    line.word = metrics.horizontalAdvance(kDriveWord) + 4;
    const int gap = metrics.horizontalAdvance(QString(24, QLatin1Char(' '))) - kDriveGapMargin;
    const int room = width() - line.margin - line.word - kDriveGapMargin - line.drivesAt;
    line.drives = std::max(gap, std::min(Drives->sizeHint().width(), room));
    return line;
}

// The window width that shows the longest drive whole, within half the screen.
int frmFileSearch::captionLineWidth() const
{
    const CaptionLine line = captionLine();
    const int whole = line.drivesAt + Drives->sizeHint().width() + kDriveGapMargin + line.word + line.margin;
    return screen() != nullptr ? std::min(whole, screen()->availableGeometry().width() / 2) : whole;
}

// Label1 shows its text up to the drive list; its last word follows the list in lblDrive.
void frmFileSearch::layoutCaption()
{
    const CaptionLine line = captionLine();
    const int top = twips::toPixelsY(this, 40);
    const int high = twips::toPixelsY(this, 280);
    Label1->setGeometry(line.margin, top, line.drivesAt - line.margin, high);
    Files->setGeometry(line.filesAt, top, line.drivesAt - line.filesAt, high);
    Drives->setGeometry(line.drivesAt, twips::toPixelsY(this, 20), line.drives, twips::toPixelsY(this, 320));
    lblDrive->resize(line.word, high);
    placeDriveWord();
}

void frmFileSearch::placeDriveWord()
{
    lblDrive->move(Drives->geometry().right() + 1 + kDriveGapMargin, twips::toPixelsY(this, 40));
}

// Positions in twips from the window's size; what does not fit is left where it was.
void frmFileSearch::layoutControls()
{
    const auto px = [this](double t) { return twips::toPixelsX(this, t); };
    const auto py = [this](double t) { return twips::toPixelsY(this, t); };
    const double width = twips::fromPixelsX(this, frameGeometry().width());
    const double height = twips::fromPixelsY(this, frameGeometry().height());
    layoutCaption();
    const double listWidth = width - 300;
    const double listHeight = height - 1800;
    if (listWidth <= 0 || listHeight <= 0)
        return;
    FileList->setGeometry(px(120), py(360), px(listWidth), py(listHeight));
    const double h = listHeight;
    Label2->setGeometry(px(120), py(h + 380), px(1500), py(400));
    FileNumber->setGeometry(px(1700), py(h + 380), px(1000), py(200));
    FundFileNumber->setGeometry(px(1700), py(h + 550), px(1000), py(200));
    Find->setGeometry(px(width - 2000), py(h + 380), px(900), py(330));
    StopSearch->setGeometry(px(width - 1050), py(h + 380), px(900), py(330));
    Status->setGeometry(px(120), py(h + 1050), px(listWidth), py(220));
    LastFoundFile->setGeometry(px(120), py(h + 800), px(width - 300), py(250));
}

bool frmFileSearch::eventFilter(QObject* watched, QEvent* event)
{
    // The list's size follows its contents (a new current drive may widen it): it is held to
    // the room the window has, and the caption's last word follows it.
    if (watched == Drives && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        layoutCaption();
    if (watched != FileList || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool character = !key->text().isEmpty() && key->text().at(0).isPrint() &&
                           (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
    if (enter || character) {
        openEntry(FileList->currentRow());
        return true;
    }
    // Other keys move in the list as usual; the caption then names the entry reached.
    FileList->removeEventFilter(this);
    QCoreApplication::sendEvent(FileList, event);
    FileList->installEventFilter(this);
    selectEntry(FileList->currentRow());
    return true;
}
