#include "mainwindow/frmitems.h"

#include "dialogs/frmpassword.h"
#include "dialogs/twips.h"
#include "grid/list.h"
#include "grid/vbkeys.h"
#include "mainwindow/custombuttoncommands.h"
#include "mainwindow/excelcommands.h"
#include "mainwindow/exchangecommands.h"
#include "mainwindow/filecommands.h"
#include "mainwindow/formatcommands.h"
#include "mainwindow/frmbalance.h"
#include "mainwindow/frmfilesearch.h"
#include "mainwindow/helplinks.h"
#include "mainwindow/mainmenu.h"
#include "mainwindow/menushortcuts.h"
#include "mainwindow/recordcommands.h"
#include "mainwindow/undocommands.h"
#include "mainwindow/workinputfilter.h"
#include "platform/clipboard.h"
#include "platform/desktop.h"
#include "platform/general.h"
#include "platform/programfolder.h"
#include "platform/prompts.h"
#include "qtconvert/qtcolour.h"
#include "qtconvert/qttext.h"
#include "settings/settingsfile.h"
#include "settings/settingsstore.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include <filesystem>

namespace {

const QString kUnsavedTitle = QStringLiteral("Database [ Unsaved ]");

// A caption wider than its narrow button is set in the largest smaller size that fits
// inside the button's frame.
void fitCaption(QToolButton* b)
{
    const int room = b->width() - 2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    QFont f = b->font();
    while (QFontMetrics(f).horizontalAdvance(b->text()) > room && f.pointSizeF() > 6)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    b->setFont(f);
}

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

frmItems::frmItems(Prompts& prompts, SettingsStore& settings, QWidget* parent)
    : QMainWindow(parent), prompts_(prompts), settings_(settings), systemDesktop_(std::make_unique<SystemDesktop>()),
      desktop_(systemDesktop_.get())
{
    setObjectName("frmItems");
    setWindowTitle(kUnsavedTitle);
    client_ = new QWidget(this);
    setCentralWidget(client_);
    setBackground(client_, 0x0078A7D1);
    menu_ = buildMainMenu(menuBar());
    List1 = new List(this, client_);
    List1->setObjectName("List1");
    // The main grid's edits are steps of this window's history (not while the button designer
    // is shown); a click on its records may pick a bound for the Delete Selection window.
    List1->setRecordsEdits(true);
    connect(List1, &List::selectionClicked, this, [this] {
        if (isDeleteSelectionVisible())
            SELECTIONS();
    });
    lblChangeStatus.show(List1->document());
    buildToolBar();
    buildPanels();
    undo_ = std::make_unique<UndoCommands>(*this);
    format_ = std::make_unique<FormatCommands>(*this, *undo_);
    records_ = std::make_unique<RecordCommands>(*this, *undo_, *format_);
    fileCommands_ = std::make_unique<FileCommands>(*this, prompts_, settings_);
    excel_ = std::make_unique<ExcelCommands>(*this, prompts_, settings_);
    exchange_ = std::make_unique<ExchangeCommands>(*this, prompts_);
    List1->workbookLink = excel_.get();
    customButtons_ = std::make_unique<CustomButtonCommands>(*this, prompts_, settings_);
    helpLinks_ = new HelpLinks(*this, menu_, this);
    endProgram = [] { QCoreApplication::exit(0); };
    connectCommands();
    connectEditCommands();
    resize(twips::toPixelsX(this, 4665), twips::toPixelsY(this, 5535));
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    load();
}

frmItems::~frmItems() = default;

QToolButton* frmItems::addToolButton(const QString& name, const QString& tip, int left, int width)
{
    auto* b = new QToolButton(mainbar);
    b->setObjectName(name);
    b->setToolTip(tip);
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
    int left = 0;
    for (const ToolButtonInfo& s : buttons) {
        *s.button = addToolButton(s.name, s.tip, left, 260);
        (*s.button)->setIcon(style()->standardIcon(s.icon));
        left += 260;
    }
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
    fitCaption(cmdFontColor);
    Picture1 = new QFrame(cmdFontColor);
    Picture1->setObjectName("Picture1");
    Picture1->setGeometry(4, cmdFontColor->height() - 6, cmdFontColor->width() - 8, 4);
    // Its own background, not the button colour it would take over from the button it lies on.
    Picture1->setBackgroundRole(QPalette::Window);
    setBackground(Picture1, 0x00000000);
    for (int i = 0; i < 5; ++i) {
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
    cmdCancelWork->setGeometry(PleaseWait->width() - 66, 19, 60, 20);
    cmdCancelWork->hide();
    connect(cmdCancelWork, &QPushButton::clicked, this, [this] { workCancelled_ = true; });
    PleaseWait->hide();

    List1->setGeometry(0, twips::toPixelsY(this, 360), twips::toPixelsX(this, 4575), twips::toPixelsY(this, 5055));
}

void frmItems::connectCommands()
{
    connect(cmdNew, &QToolButton::clicked, this, &frmItems::NEWLIST);
    connect(cmdSave, &QToolButton::clicked, this, &frmItems::Save);
    connect(menu_.newTable, &QAction::triggered, cmdNew, &QToolButton::click);
    connect(menu_.close, &QAction::triggered, cmdNew, &QToolButton::click);
    connect(menu_.open, &QAction::triggered, cmdOpen, &QToolButton::click);
    connect(menu_.save, &QAction::triggered, cmdSave, &QToolButton::click);
    connect(menu_.undo, &QAction::triggered, cmdUndo, &QToolButton::click);
    connect(menu_.redo, &QAction::triggered, cmdRedo, &QToolButton::click);
    connect(menu_.toolBar, &QAction::triggered, this, &frmItems::toggleToolBar);
    connect(menu_.textBar, &QAction::triggered, this, &frmItems::toggleTextBar);
    // A key pressed in a cell marks the table changed, unless it only moves or is a modifier alone.
    connect(List1, &List::KeyDown, this, [this](int KeyCode) {
        if (!vbkeys::onlyMoves(KeyCode))
            markTableChanged();
    });
    // Whatever changes the table marks it changed: its store reports every change.
    List1->store().listen(onePerTransaction([this](const TableChange&) { markTableChanged(); }));
    // A table of no file (new, or taken from another kind of file) is titled and saved as such.
    connect(List1, &List::fileForgotten, this, &frmItems::tableWithoutFile);
    connect(cmdFind, &QToolButton::clicked, this, &frmItems::toggleFind);
    connect(Find, &FindBar::closeRequested, this, &frmItems::closeFind);
    connect(cmdFindFiles, &QToolButton::clicked, this, [this] { fileSearch().openSearch(); });
    connect(cmdList, &QToolButton::clicked, this, [this] { fileSearch().openList(); });
    connect(menu_.generalPassword, &QAction::triggered, this, [this] { generalPasswordDialog().showInFront(); });
    connectFileCommands();
    connect(menu_.exportToExcel, &QAction::triggered, this, [this] { excel_->exportToExcel(); });
    connect(menu_.importFromExcel, &QAction::triggered, this, [this] { excel_->importFromExcel(); });
    connect(menu_.openTable, &QAction::triggered, this, [this] { exchange_->openTable(); });
    for (const MainMenuActions::FormatExport& exportEntry : menu_.formatExports) {
        const formats::TableFormat* format = exportEntry.format;
        connect(exportEntry.entry, &QAction::triggered, this, [this, format] { exchange_->exportTo(*format); });
    }
}

frmFileSearch& frmItems::fileSearch()
{
    if (fileSearch_ == nullptr)
        fileSearch_ = new frmFileSearch(*this, prompts_, settings_);
    return *fileSearch_;
}

frmBalance& frmItems::generalPasswordDialog()
{
    if (generalPassword_ == nullptr)
        generalPassword_ = new frmBalance(prompts_, settings_, this);
    return *generalPassword_;
}

// The last step of the start: with a general password set the window stays hidden until
// the password prompt accepts it; refusing it ends the program.
void frmItems::start()
{
    const QString password = toQt(settings_.get("CURRENTPASSWORD"));
    // Placed before it is shown, so the window manager puts the frame where it was closed.
    applySettings();
    if (password.isEmpty()) {
        show();
        return;
    }
    hide();
    frmPassword& prompt = fileCommands_->passwordForm();
    prompt.generalPasswordAccepted = [this] {
        show();
        raise();
        activateWindow();
    };
    prompt.endProgram = [this] {
        if (endProgram)
            endProgram();
    };
    prompt.showGeneralPasswordMode(password);
}

void frmItems::connectFileCommands()
{
    FileCommands* files = fileCommands_.get();
    connect(cmdOpen, &QToolButton::clicked, this, [files] { files->Open(); });
    connect(menu_.saveAs, &QAction::triggered, this, [files] { files->SaveAs(); });
    connect(menu_.clearHistory, &QAction::triggered, this, [files] { files->ClearHistory(); });
    connect(menu_.password, &QAction::triggered, this, [files] { files->togglePassword(); });
    for (int i = 1; i <= SettingsStore::RecentFileCount; ++i)
        connect(menu_.recentFiles[i - 1], &QAction::triggered, this, [files, i] { files->openRecent(i); });
}

// Undo and redo, the record and column commands, formatting and the formatted clipboard.
void frmItems::connectEditCommands()
{
    connect(cmdUndo, &QToolButton::clicked, this, [this] { undo_->undo(); });
    connect(cmdRedo, &QToolButton::clicked, this, [this] { undo_->redo(); });
    RecordCommands* records = records_.get();
    const std::pair<QAction*, void (RecordCommands::*)()> recordEntries[] = {
        {menu_.addRecord, &RecordCommands::addRecord},       {menu_.insertRecord, &RecordCommands::insertRecord},
        {menu_.deleteRecord, &RecordCommands::deleteRecord}, {menu_.addColumn, &RecordCommands::addColumn},
        {menu_.insertColumn, &RecordCommands::insertColumn}, {menu_.deleteColumn, &RecordCommands::deleteColumn},
        {menu_.columnName, &RecordCommands::columnName},     {menu_.deleteSelection, &RecordCommands::deleteSelection},
        {menu_.sortAToZ, &RecordCommands::sortAscending},    {menu_.sortZToA, &RecordCommands::sortDescending}};
    for (const auto& [entry, command] : recordEntries)
        connect(entry, &QAction::triggered, records, command);
    FormatCommands* format = format_.get();
    connect(cmdBold, &QToolButton::clicked, format, &FormatCommands::bold);
    connect(cmdItalic, &QToolButton::clicked, format, &FormatCommands::italic);
    connect(cmdUnderlined, &QToolButton::clicked, format, &FormatCommands::underline);
    connect(cmdFontColor, &QToolButton::clicked, format, &FormatCommands::fontColor);
    connect(menu_.copyFormatted, &QAction::triggered, format, &FormatCommands::copyFormatedText);
    connect(menu_.pasteFormatted, &QAction::triggered, format, &FormatCommands::pasteFormatedText);
    new MenuShortcuts(this, menu_.byName.values(), {TextText, Find->txttoFind, Find->txttoReplace});
}

// Start-up: settle the grid and read the settings. Failures are skipped step by step.
void frmItems::load()
{
    std::error_code ec;
    std::filesystem::remove(workFilePath(), ec);
    General::CreateProgramFolders();
    const QString lastHeader = List1->GetColumnHeader(List1->ColumnCount());
    List1->Columnumber();
    if (List1->ColumnCount() < 1)
        return;
    ++settingUpTable_;
    // The same sequence Delete Column uses; on the new grid it empties the only column.
    List1->SelectItem(1, 1);
    List1->RemoveColumn(ActiveColumn.toInt());
    List1->SelectItem(1, 1);
    List1->ClearUndoRedo();
    for (int i = ActiveColumn.toInt(); i <= List1->ColumnCount(); ++i)
        List1->SetColumnHeader(i, List1->GetColumnHeader(i));
    if (ActiveColumn.toInt() <= List1->ColumnCount())
        List1->SetColumnHeader(List1->ColumnCount(), lastHeader);
    --settingUpTable_;
    untouched_ = true;
    clipboard::clear();
    ClearUndoRedo();
    General::ReadSettingsFile(settings_);
    customButtons_->applySettings();
}

bool frmItems::event(QEvent* e)
{
    // Activation also runs at the first show: without a window manager (or with one that
    // does not hand the focus over) the window may never be activated.
    const bool firstShow = e->type() == QEvent::Show && !shownOnce_;
    if (firstShow)
        shownOnce_ = true;
    if (firstShow || e->type() == QEvent::WindowActivate)
        activate();
    return QMainWindow::event(e);
}

void frmItems::activate()
{
    if (!List1->ToolTipText.isEmpty()) {
        setTitle(List1->ToolTipText);
        List1->ToolTipText.clear();
    }
    applySettings();
    // Only the blank grid of a start becomes the default table: a table of one record and
    // one column that holds something (an opened file, records deleted down to one) stays.
    if (List1->GetColumnHeader(1).isEmpty() && List1->store().cell(1, 1).isEmpty())
        makeDefaultTable();
    Reposition();
    const bool enabled = settings_.get("DatabasePassword") == "Enabled";
    menu_.password->setChecked(enabled);
    menu_.password->setText(enabled ? "Database Password is Enabled" : "Database Password is Disabled");
    customButtons_->LoadCustomButtons();
    placementFollows_ = true;
}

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

void frmItems::showRecentFiles()
{
    for (int i = 1; i <= SettingsStore::RecentFileCount; ++i) {
        const auto recent = settings_.recentFile(i);
        menu_.recentFiles[i - 1]->setText(toQt(recent.path));
        menu_.recentFiles[i - 1]->setToolTip(toQt(recent.title));
    }
    POKAZESHORCUTS();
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

// Only the bare grid becomes the default table: a one-column, one-record table that came
// from a file or from the user's deletions is the user's table and stays as it is.
void frmItems::makeDefaultTable()
{
    if (!untouched_ || List1->ListCount() != 1 || List1->ColumnCount() != 1)
        return;
    ++settingUpTable_;
    List1->AddColumn(1, 220, "A");
    List1->AddMoreThanOneRow(29);
    List1->RemoveColumn(2);
    --settingUpTable_;
    clipboard::clear();
}

bool frmItems::barsShown() const
{
    return menu_.toolBar->isChecked() || menu_.textBar->isChecked();
}

// Lays the window out in twips; a size that cannot be set (a minimised window) is skipped.
void frmItems::Reposition()
{
    const bool bars = barsShown();
    const double gridLeft = twips::fromPixelsX(this, List1->x());
    const double gridWidth = twips::fromPixelsX(this, List1->width());
    const double outerWidth = twips::fromPixelsX(this, frameGeometry().width());
    const double innerWidth = twips::fromPixelsX(this, client_->width());
    double gridTop = bars ? 360 : 0;
    mainbar->resize(twips::toPixelsX(this, gridWidth), mainbar->height());
    double textLeft = 4680;
    double textWidth = outerWidth - 4870;
    if (!mainbar->isVisible() && menu_.textBar->isChecked() && !menu_.toolBar->isChecked()) {
        textLeft = gridLeft;
        textWidth = gridWidth;
    }
    TextText->move(twips::toPixelsX(this, textLeft), TextText->y());
    if (textWidth > 0)
        TextText->resize(twips::toPixelsX(this, textWidth), TextText->height());
    if (!Find->isHidden()) {
        Find->move(Find->x(), twips::toPixelsY(this, bars ? 360 : 0));
        gridTop = bars ? 960 : 600;
    }
    const double newGridWidth = innerWidth - 100;
    List1->move(List1->x(), twips::toPixelsY(this, gridTop));
    // The grid reaches the bottom edge: a margin there shows as an empty strip under the table.
    const int newGridHeight = client_->height() - List1->y();
    if (newGridWidth > 0 && newGridHeight > 0)
        List1->resize(twips::toPixelsX(this, newGridWidth), newGridHeight);
    if (outerWidth - 100 > 0)
        mainbar->resize(twips::toPixelsX(this, outerWidth - 100), mainbar->height());
}

void frmItems::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    Reposition();
    rememberPlacement();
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

void frmItems::POKAZESHORCUTS()
{
    for (int i = 1; i <= SettingsStore::RecentFileCount; ++i) {
        QAction* a = menu_.recentFiles[i - 1];
        a->setVisible(!a->text().isEmpty());
    }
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

TableDocument& frmItems::document()
{
    return List1->document();
}

const TableDocument& frmItems::document() const
{
    return List1->document();
}

void frmItems::showFileTitle(const QString& name)
{
    if (!document().hasFile())
        setTitle(kUnsavedTitle);
    else if (document().isReadOnly())
        setTitle("Qel READ-ONLY [" + name + " ]");
    else
        setTitle("Database [ " + name + " ]");
}

// New, and a table read from a CSV file, a workbook or a database: Save asks where to keep
// it, and it is the user's to edit, whatever the table before it was.
void frmItems::tableWithoutFile()
{
    fileCommands_->NewFile = {};
    showFileTitle({});
    fileCommands_->setEditEnabled(true);
}

void frmItems::markTableChanged()
{
    if (settingUpTable_ > 0)
        return;
    untouched_ = false;
    document().markChanged();
}

Prompts::Answer frmItems::askSaveChanges()
{
    if (!document().isChanged())
        return Prompts::Answer::Ok;
    const auto answer =
        prompts_.message({"Save Changes?", windowTitle(), Prompts::Buttons::YesNoCancel, Prompts::Icon::Question, 3});
    if (answer == Prompts::Answer::Cancel && fileSearch_ != nullptr && fileSearch_->isVisible())
        fileSearch_->cancelMark = QStringLiteral("Cancel");
    if (answer == Prompts::Answer::Yes)
        Save();
    return answer;
}

void frmItems::NEWLIST()
{
    const auto answer = askSaveChanges();
    if (answer == Prompts::Answer::Cancel || answer == Prompts::Answer::Yes)
        return;
    ++settingUpTable_;
    List1->ClearEntireList();
    --settingUpTable_;
    // The new table belongs to no file: neither the name nor the password of the one open
    // before goes with it (an export would be named after it).
    List1->forgetFile();
    untouched_ = true;
    makeDefaultTable();
    TextText->clear();
    ClearUndoRedo();
    document().clearChanged();
}

void frmItems::Save()
{
    fileCommands_->Save();
}

bool frmItems::askDatabasePassword(const QString& stored)
{
    return fileCommands_->askDatabasePassword(stored);
}

bool frmItems::askSealedPassword(const std::function<bool(const QString&)>& tryPassword)
{
    return fileCommands_->passwordForm().ShowFormFor(tryPassword);
}

std::optional<ListHost::NewPassword> frmItems::askNewDatabasePassword(bool encryptByDefault)
{
    return fileCommands_->askNewDatabasePassword(encryptByDefault);
}

void frmItems::showFileProgress(qint64 done, qint64 total, bool saving)
{
    fileCommands_->showProgress(done, total, saving);
}

// Work that ends within a moment shows nothing; longer work puts the panel up, repaints now
// and then, and takes it down with the last report, its caption as it was.
void frmItems::showWorkProgress(const QString& caption, qint64 done, qint64 total)
{
    if (!workClock_.isValid())
        workClock_.start();
    const bool finished = done >= total;
    if (PleaseWait->isHidden() && !finished && workClock_.elapsed() >= workPanelDelayMs) {
        workCaptionBefore_ = progressCaption();
        setProgressCaption(caption);
        setProgressMaximum(100);
        showProgressPanel();
        workPanelShown_ = true;
        lastWorkPaint_ = -kWorkPaintIntervalMs; // painted at once
    }
    if (workPanelShown_)
        setProgressValue(total > 0 ? static_cast<int>(done * 100 / total) : 100);
    if (workPanelShown_ && workCancellable_ && !workInput_)
        offerWorkCancel(true);
    if (workPanelShown_ && workClock_.elapsed() - lastWorkPaint_ >= kWorkPaintIntervalMs) {
        lastWorkPaint_ = workClock_.elapsed();
        // With Cancel offered, input reaches the window, which lets only the button take it.
        QCoreApplication::processEvents(workInput_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    }
    if (finished) {
        if (workPanelShown_) {
            hideProgressPanel();
            setProgressCaption(workCaptionBefore_);
        }
        offerWorkCancel(false);
        workPanelShown_ = false;
        workCancellable_ = false;
        workCancelled_ = false;
        lastWorkPaint_ = 0;
        workClock_.invalidate();
    }
}

bool frmItems::keepWorking(const QString& caption, qint64 done, qint64 total)
{
    workCancellable_ = true;
    showWorkProgress(caption, done, total);
    return !workCancelled_;
}

// The bar makes room for the Cancel button beside it while the button shows.
void frmItems::offerWorkCancel(bool offered)
{
    const int room = offered ? cmdCancelWork->width() + 6 : 0;
    ProgressBar1->setGeometry(6, 22, PleaseWait->width() - 12 - room, 14);
    cmdCancelWork->setVisible(offered);
    if (offered)
        workInput_ = std::make_unique<WorkInputFilter>(cmdCancelWork);
    else
        workInput_.reset();
}

void frmItems::enableSaving()
{
    cmdSave->setEnabled(true);
    menu_.saveAs->setEnabled(true);
}

// The editors show a record's cells as they were when it was selected. Selecting it again
// fills them from the table and gives the focus back to the current one, which notes the
// text an edit now starts from and shows it in the text bar and the B/I/U indicators.
// With the editors put away (the text bar has the focus) the text bar alone shows the
// current cell as it is now.
void frmItems::showCurrentRecordAgain()
{
    if (List1->editorsShown())
        List1->SelectItem(List1->iSelected, 1, List1->currentColumn());
    else
        showCurrentText(List1->GetItem(List1->iSelected, activeColumnNumber()));
}

void frmItems::ClearUndoRedo()
{
    undo_->ClearUndoRedo();
}

void frmItems::beginCellsStep()
{
    undo_->beginCellsStep();
}

void frmItems::endCellsStep()
{
    undo_->endCellsStep();
}

void frmItems::saveNow()
{
    cmdSave->click();
}

void frmItems::showProgressPanel()
{
    PleaseWait->show();
    PleaseWait->raise();
}

void frmItems::hideProgressPanel()
{
    PleaseWait->hide();
}

QString frmItems::progressCaption() const
{
    return PleaseWaitCaption->text();
}

void frmItems::setProgressCaption(const QString& caption)
{
    PleaseWaitCaption->setText(caption);
    PleaseWait->repaint();
}

int frmItems::progressMaximum() const
{
    return ProgressBar1->maximum();
}

void frmItems::setProgressMaximum(int maximum)
{
    ProgressBar1->setRange(0, maximum);
}

void frmItems::setProgressValue(int value)
{
    ProgressBar1->setValue(value);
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

void frmItems::closeEvent(QCloseEvent* e)
{
    storePlacement();
    if (document().isChanged()) {
        const auto answer = prompts_.message(
            {"Save Changes?", windowTitle(), Prompts::Buttons::YesNoCancel, Prompts::Icon::Question, 3});
        if (answer != Prompts::Answer::No) {
            if (answer == Prompts::Answer::Yes)
                Save();
            e->ignore();
            return;
        }
    }
    e->accept();
    // Closed before the settings are written, so its placement is kept too.
    if (fileSearch_ != nullptr && fileSearch_->isVisible())
        fileSearch_->close();
    emit closed();
}

void frmItems::setActiveColumn(const QString& text)
{
    if (text == ActiveColumn)
        return;
    bool numeric = false;
    const double value = text.trimmed().toDouble(&numeric);
    if (!numeric) {
        prompts_.message({"YOU CAN ENTER ONLY NUMBERS!", {}, Prompts::Buttons::Ok, Prompts::Icon::None, 1});
        ActiveColumn = QStringLiteral("1");
    } else {
        ActiveColumn = value < 1 ? QStringLiteral("1") : text;
    }
}

void frmItems::activeColumnChanged(int column)
{
    setActiveColumn(QString::number(column));
}

void frmItems::SELECTIONS()
{
    records_->SELECTIONS();
}
void frmItems::PamtiSirinuColone()
{
    undo_->PamtiSirinuColone();
}
void frmItems::PamtiSirinuColone2()
{
    undo_->PamtiSirinuColone2();
}
void frmItems::cellEdited(const CellEdit& edit)
{
    undo_->recordEdit(edit);
}
void frmItems::PAMTITEXTCHANEUNDO()
{
    if (const auto edit = List1->pendingEdit())
        cellEdited(*edit);
}
bool frmItems::isCustomizeVisible() const
{
    return customButtons_ != nullptr && customButtons_->isCustomizeVisible();
}
bool frmItems::isDeleteSelectionVisible() const
{
    return records_->isDeleteSelectionVisible();
}
bool frmItems::mayAddRecord()
{
    return records_->mayAddRecord();
}

QString frmItems::txtCellChange() const
{
    const auto& at = List1->editSession().changedAt();
    return at ? QString::number(at->record) : QString();
}

// A record number notes a change there, in the active column; an empty text forgets it.
void frmItems::setTxtCellChange(const QString& text)
{
    if (text.isEmpty()) {
        List1->editSession().forgetChange();
        return;
    }
    List1->Columnumber();
    List1->editSession().noteChangeAt(text.toInt(), activeColumnNumber());
}

QString frmItems::txtCellBeforeChange() const
{
    return List1->editSession().before();
}

void frmItems::setTxtCellBeforeChange(const QString& text)
{
    List1->editSession().setBefore(text);
}

bool frmItems::cellChangePending() const
{
    return List1->editSession().keyPending();
}

void frmItems::showCurrentCell(const Cell& cell)
{
    format_->showCurrentCell(cell);
}

void frmItems::showCurrentText(const QString& text)
{
    format_->showCurrentText(text);
}

FindBoxRule frmItems::findBox() const
{
    return {Find->ExactMatch->isChecked(), toStd(Find->txttoFind->text())};
}

void frmItems::toggleFind()
{
    if (!Find->isHidden()) {
        Find->hide();
        List1->move(List1->x(), twips::toPixelsY(this, 360));
    } else {
        Find->show();
        List1->move(List1->x(), twips::toPixelsY(this, 960));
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
