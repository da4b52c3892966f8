#include "mainwindow/frmcustomize.h"

#include "custombuttons/buttonfile.h"
#include "custombuttons/functionengine.h"
#include "dialogs/frmselectcolor.h"
#include "dialogs/twips.h"
#include "grid/list.h"
#include "grid/listhost.h"
#include "mainwindow/buttonlook.h"
#include "platform/general.h"
#include "platform/programfolder.h"
#include "platform/prompts.h"
#include "qtconvert/qttext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace custombuttons;

namespace {

const QStringList kFunctions = {"Plus", "Minus", "Divide", "Multiply", "Delete", "Message"};

QStringList columnChoices()
{
    QStringList out;
    for (int i = 1; i <= 36; ++i)
        out << QString::number(i);
    return out;
}

// A chooser: values are picked from the list; whatever is typed is replaced by `fallback`.
QComboBox* chooser(QWidget* parent, const char* name, const QStringList& items, const QString& fallback)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    c->setCurrentText(fallback);
    return c;
}

// The main window's grid seen by the function engine: cells are read from its store and
// written to it; the selected record goes through ChangeItem so its editors follow.
class GridTable final : public EngineTable {
  public:
    explicit GridTable(List& grid) : grid_(grid), store_(grid.store()) {}

    std::string_view text(std::int32_t record, std::int32_t column) const override
    {
        return store_.cellView(record, column).Text;
    }
    void recordTexts(std::int32_t record, std::int32_t firstColumn, std::int32_t lastColumn,
                     std::string_view* texts) const override
    {
        storeRecordTexts(store_, record, firstColumn, lastColumn, texts);
    }
    void change(std::int32_t record, std::int32_t column, const std::string& text) override
    {
        if (!store_.isAddressable(record, column) || store_.cell(record, column).Text == text)
            return;
        if (record == grid_.iSelected) {
            grid_.ChangeItem(record, column, toQt(text));
            return;
        }
        Cell c = store_.cell(record, column);
        c.Text = text;
        store_.setCell(record, column, c);
    }
    std::int32_t recordCount() const override { return store_.listCount(); }
    std::int32_t columnCount() const override { return store_.columnCount(); }

  private:
    List& grid_;
    CellStore& store_;
};

} // namespace

// A dialog of the main window, so the window manager keeps it above the main window; it keeps
// the buttons of a sizeable window.
frmCustomize::frmCustomize(ListHost& host, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint),
      host_(host)
{
    setObjectName("frmCustomize");
    buildControls();
    connectControls();
    resize(twips::toPixelsX(this, 9100), twips::toPixelsY(this, 7800));
    resetValues();
    napravikolone();
}

frmCustomize::~frmCustomize() = default;

void frmCustomize::buildControls()
{
    const auto x = [this](double t) { return twips::toPixelsX(this, t); };
    const auto y = [this](double t) { return twips::toPixelsY(this, t); };
    const auto label = [&](QWidget* parent, const QString& text, double left, double top, double width) {
        auto* l = new QLabel(text, parent);
        l->setGeometry(x(left), y(top + 30), x(width), y(255));
        return l;
    };
    const auto edit = [&](QWidget* parent, const char* name, int maxLength, double left, double top, double width) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(name);
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        e->setGeometry(x(left), y(top), x(width), y(315));
        return e;
    };

    label(this, "Title:", 120, 120, 600);
    TextTitle = edit(this, "TextTitle", 2, 720, 120, 450);
    label(this, "Mouse Over Text:", 1300, 120, 1700);
    TextMouseOver = edit(this, "TextMouseOver", 25, 3000, 120, 2300);
    label(this, "Text Size:", 5440, 120, 900);
    ComboTextSize = chooser(this, "ComboTextSize", {"6", "8", "10", "12"}, "8");
    ComboTextSize->setGeometry(x(6340), y(120), x(760), y(315));
    CheckBold = new QCheckBox("Bold", this);
    CheckBold->setObjectName("CheckBold");
    CheckBold->setGeometry(x(7240), y(120), x(800), y(315));
    CheckItalic = new QCheckBox("Italic", this);
    CheckItalic->setObjectName("CheckItalic");
    CheckItalic->setGeometry(x(8060), y(120), x(900), y(315));

    const struct {
        QLineEdit** box;
        QLineEdit** verify;
        const char* name;
        const char* verifyName;
        const char* caption;
        double top;
    } passwords[] = {
        {&TextRunPassword, &TextVerifyRunPassword, "TextRunPassword", "TextVerifyRunPassword", "Run Password:", 560},
        {&TextEditPassword, &TextVerifyEditPassword, "TextEditPassword", "TextVerifyEditPassword",
         "Edit Password:", 1000},
    };
    for (const auto& p : passwords) {
        label(this, p.caption, 120, p.top, 1300);
        *p.box = edit(this, p.name, 20, 1440, p.top, 1500);
        label(this, "Verify:", 3060, p.top, 700);
        *p.verify = edit(this, p.verifyName, 20, 3760, p.top, 1500);
        (*p.box)->setEchoMode(QLineEdit::Password);
        (*p.verify)->setEchoMode(QLineEdit::Password);
    }

    label(this, "Preview:", 5500, 560, 800);
    cmdCustomButton1 = new QToolButton(this);
    cmdCustomButton1->setObjectName("cmdCustomButton1");
    cmdCustomButton1->setGeometry(x(6300), y(520), x(280), y(330));
    cmdCustomButton1->setFont(QFont("Arial", 8));
    cmdButtonColor = new QPushButton("Select", this);
    cmdButtonColor->setObjectName("cmdButtonColor");
    cmdButtonColor->setGeometry(x(6700), y(520), x(900), y(330));

    label(this, "Function:", 120, 1480, 900);
    cmbFunction = chooser(this, "cmbFunction", kFunctions, "Plus");
    cmbFunction->setGeometry(x(1040), y(1480), x(1400), y(315));
    cmdAddFunction = new QPushButton("Add Function", this);
    cmdAddFunction->setObjectName("cmdAddFunction");
    cmdAddFunction->setGeometry(x(2600), y(1450), x(1500), y(375));

    const QStringList columns = columnChoices();
    const struct {
        QGroupBox** group;
        QComboBox** column;
        QLineEdit** row;
        const char* title;
        const char* columnName;
        const char* rowName;
        double left;
    } groups[] = {
        {&grpFrom, &ComboFromColumn, &TextFromRow, "From", "ComboFromColumn", "TextFromRow", 120},
        {&grpTo, &ComboToColumn, &TextToRow, "To", "ComboToColumn", "TextToRow", 2280},
        {&grpResult, &ComboResultColumn, &TextResultRow, "Result", "ComboResultColumn", "TextResultRow", 4440},
        {&grpSubject, &ComboSubjectColumn, &TextSubjectRow, "Subject", "ComboSubjectColumn", "TextSubjectRow", 6600},
    };
    for (const auto& g : groups) {
        *g.group = new QGroupBox(g.title, this);
        (*g.group)->setGeometry(x(g.left), y(1940), x(2060), y(1060));
        label(*g.group, "Column:", 120, 300, 800);
        *g.column = chooser(*g.group, g.columnName, columns, "1");
        (*g.column)->setGeometry(x(940), y(300), x(1000), y(315));
        label(*g.group, "Row:", 120, 680, 800);
        *g.row = edit(*g.group, g.rowName, 0, 940, 680, 1000);
    }
    grpMessage = new QGroupBox("Message", this);
    grpMessage->setGeometry(x(120), y(1940), x(8540), y(1060));
    label(grpMessage, "Message:", 120, 300, 900);
    TextMessage = edit(grpMessage, "TextMessage", 0, 1040, 300, 7300);
    label(grpMessage, "Author:", 120, 680, 900);
    TextAuthor = edit(grpMessage, "TextAuthor", 0, 1040, 680, 7300);

    // The label lies behind the function list and shows while the list is hidden for a save.
    lblSaving = new QLabel("SAVING ...", this);
    lblSaving->setObjectName("lblSaving");
    lblSaving->setAlignment(Qt::AlignCenter);
    QFont savingFont = lblSaving->font();
    savingFont.setBold(true);
    savingFont.setPointSize(14);
    lblSaving->setFont(savingFont);
    List1 = new List(&host_, this);
    List1->setObjectName("List1");

    cmdDeleteFuncion = new QPushButton("Delete Function", this);
    cmdDeleteFuncion->setObjectName("cmdDeleteFuncion");
    cmdSaveFuncion = new QPushButton("Save ", this);
    cmdSaveFuncion->setObjectName("cmdSaveFuncion");
}

void frmCustomize::connectControls()
{
    // Typing into a chooser is not accepted: the box falls back to its first value.
    const struct {
        QComboBox* box;
        QString fallback;
        bool onlyWhileShown;
    } choosers[] = {{cmbFunction, "Plus", false},    {ComboFromColumn, "1", false},    {ComboToColumn, "1", false},
                    {ComboResultColumn, "1", false}, {ComboSubjectColumn, "1", false}, {ComboTextSize, "8", true}};
    for (const auto& c : choosers) {
        QComboBox* box = c.box;
        const QString fallback = c.fallback;
        const bool onlyWhileShown = c.onlyWhileShown;
        connect(box->lineEdit(), &QLineEdit::textEdited, this, [this, box, fallback, onlyWhileShown] {
            if (!onlyWhileShown || isVisible())
                box->setCurrentText(fallback);
        });
    }
    connect(cmbFunction, &QComboBox::currentTextChanged, this, &frmCustomize::functionChosen);
    connect(TextTitle, &QLineEdit::textChanged, this, &frmCustomize::followAppearance);
    connect(TextMouseOver, &QLineEdit::textChanged, this, &frmCustomize::followAppearance);
    connect(ComboTextSize, &QComboBox::currentTextChanged, this, &frmCustomize::followAppearance);
    connect(CheckBold, &QCheckBox::toggled, this, &frmCustomize::followAppearance);
    connect(CheckItalic, &QCheckBox::toggled, this, &frmCustomize::followAppearance);
    connect(cmdCustomButton1, &QToolButton::clicked, this, &frmCustomize::openColourDialog);
    connect(cmdButtonColor, &QPushButton::clicked, this, &frmCustomize::openColourDialog);
    connect(cmdAddFunction, &QPushButton::clicked, this, &frmCustomize::addFunction);
    connect(cmdDeleteFuncion, &QPushButton::clicked, this, &frmCustomize::deleteFunction);
    connect(cmdSaveFuncion, &QPushButton::clicked, this, [this] { save(); });
}

void frmCustomize::resetValues()
{
    TextTitle->clear();
    TextMouseOver->clear();
    for (QLineEdit* box : {TextRunPassword, TextVerifyRunPassword, TextEditPassword, TextVerifyEditPassword})
        box->clear();
    ComboTextSize->setCurrentText("8");
    CheckBold->setChecked(false);
    CheckItalic->setChecked(false);
    setPreviewColour(DefaultColour);
    cmbFunction->setCurrentText("Plus");
    const FunctionInput defaults;
    ComboFromColumn->setCurrentText(toQt(defaults.fromColumn));
    TextFromRow->setText(toQt(defaults.fromRow));
    ComboToColumn->setCurrentText(toQt(defaults.toColumn));
    TextToRow->setText(toQt(defaults.toRow));
    ComboResultColumn->setCurrentText(toQt(defaults.resultColumn));
    TextResultRow->setText(toQt(defaults.resultRow));
    ComboSubjectColumn->setCurrentText(toQt(defaults.subjectColumn));
    TextSubjectRow->setText(toQt(defaults.subjectRow));
    TextMessage->setText(toQt(defaults.message));
    TextAuthor->setText(toQt(defaults.author));
    functionChosen();
    followAppearance();
}

void frmCustomize::napravikolone()
{
    List1->ClearEntireList();
    List1->QuorlLetWidthColumnNoUndo(1, FunctionColumnInfo[0].width);
    List1->SetColumnHeader(1, FunctionColumnInfo[0].header);
    for (std::size_t i = 1; i < FunctionColumnInfo.size(); ++i)
        List1->AddColumn(0, FunctionColumnInfo[i].width, FunctionColumnInfo[i].header);
    for (int c = 1; c <= FunctionColumns; ++c)
        List1->DisableEdit(c);
}

// The list keeps exactly the nine function columns, whatever the file held.
void frmCustomize::ensureFunctionColumns()
{
    while (List1->ColumnCount() > FunctionColumns)
        List1->RemoveColumn(List1->ColumnCount());
    for (int c = List1->ColumnCount() + 1; c <= FunctionColumns; ++c) {
        const ColumnInfo& info = FunctionColumnInfo[static_cast<std::size_t>(c - 1)];
        List1->AddColumn(0, info.width, info.header);
    }
    for (int c = 1; c <= FunctionColumns; ++c)
        List1->DisableEdit(c);
}

void frmCustomize::LoadButton()
{
    const std::filesystem::path file = buttonFilePath(programFolder(), toStd(windowTitle()));
    if (!General::FileExists(file.string()))
        return;
    if (!List1->OpenFileNOPASSWORD(pathText(file)))
        return;
    const StoredAppearance a = readAppearance(List1->store());
    TextTitle->setText(toQt(a.title));
    if (a.bold)
        CheckBold->setChecked(*a.bold);
    if (a.italic)
        CheckItalic->setChecked(*a.italic);
    TextMouseOver->setText(toQt(a.mouseOver));
    ComboTextSize->setCurrentText(toQt(a.textSizeText));
    if (a.colour)
        setPreviewColour(*a.colour);
    TextRunPassword->setText(toQt(a.runPassword));
    TextEditPassword->setText(toQt(a.editPassword));
    followAppearance();
    if (a.textSize) {
        QFont font = cmdCustomButton1->font();
        font.setPointSizeF(*a.textSize);
        cmdCustomButton1->setFont(font);
    }
    ensureFunctionColumns();
}

QString frmCustomize::editPassword() const
{
    return TextEditPassword->text();
}

void frmCustomize::functionChosen()
{
    const QString f = cmbFunction->currentText();
    const bool message = f == "Message";
    grpFrom->setVisible(f == "Plus" || f == "Minus" || f == "Divide" || f == "Delete");
    grpTo->setVisible(f == "Plus" || f == "Minus" || f == "Multiply" || f == "Delete");
    grpResult->setVisible(!message && f != "Delete");
    grpSubject->setVisible(f == "Minus" || f == "Divide" || f == "Multiply");
    grpMessage->setVisible(message);
}

void frmCustomize::followAppearance()
{
    cmdCustomButton1->setText(TextTitle->text());
    cmdCustomButton1->setToolTip(TextMouseOver->text());
    QFont font = cmdCustomButton1->font();
    bool ok = false;
    const double size = ComboTextSize->currentText().toDouble(&ok);
    if (ok && size > 0)
        font.setPointSizeF(size);
    font.setBold(CheckBold->isChecked());
    font.setItalic(CheckItalic->isChecked());
    cmdCustomButton1->setFont(font);
}

void frmCustomize::setPreviewColour(Colour colour)
{
    previewColour_ = colour;
    setBackColour(cmdCustomButton1, colour);
}

void frmCustomize::openColourDialog()
{
    if (colourDialog_ == nullptr) {
        colourDialog_ = new frmSelectColor(this);
        connect(colourDialog_, &frmSelectColor::colourChosen, this, [this](Colour colour, const QString& caller) {
            if (caller == QLatin1String("Customize"))
                setPreviewColour(colour);
        });
    }
    if (colourDialog_->isVisible())
        colourDialog_->hide();
    colourDialog_->show();
    colourDialog_->WhatFormIsActive = QStringLiteral("Customize");
}

FunctionInput frmCustomize::input() const
{
    FunctionInput in;
    in.function = toStd(cmbFunction->currentText());
    in.fromRow = toStd(TextFromRow->text());
    in.fromColumn = toStd(ComboFromColumn->currentText());
    in.toRow = toStd(TextToRow->text());
    in.toColumn = toStd(ComboToColumn->currentText());
    in.resultRow = toStd(TextResultRow->text());
    in.resultColumn = toStd(ComboResultColumn->currentText());
    in.subjectRow = toStd(TextSubjectRow->text());
    in.subjectColumn = toStd(ComboSubjectColumn->currentText());
    in.message = toStd(TextMessage->text());
    in.author = toStd(TextAuthor->text());
    in.runPassword = toStd(TextRunPassword->text());
    in.verifyRunPassword = toStd(TextVerifyRunPassword->text());
    in.editPassword = toStd(TextEditPassword->text());
    in.verifyEditPassword = toStd(TextVerifyEditPassword->text());
    return in;
}

QWidget* frmCustomize::inputField(custombuttons::InputField field) const
{
    using custombuttons::InputField;
    switch (field) {
    case InputField::VerifyRunPassword:
        return TextVerifyRunPassword;
    case InputField::VerifyEditPassword:
        return TextVerifyEditPassword;
    case InputField::ToColumn:
        return ComboToColumn;
    case InputField::ToRow:
        return TextToRow;
    case InputField::FromRow:
        return TextFromRow;
    case InputField::ResultRow:
        return TextResultRow;
    case InputField::SubjectRow:
        return TextSubjectRow;
    case InputField::None:
        break;
    }
    return nullptr;
}

void frmCustomize::addFunction()
{
    const FunctionInput in = input();
    if (const auto refusal = addFunctionRefusal(in, List1->ListCount(), userNumberLocale())) {
        host_.prompts().say(toQt(refusal->text),
                            refusal->information ? Prompts::Icon::Information : Prompts::Icon::None);
        if (QWidget* field = inputField(refusal->field))
            field->setFocus();
        return;
    }
    // AddFunctionRow
    if (!List1->GetItem(List1->ListCount(), FunctionName).isEmpty())
        List1->AddRow();
    const int last = List1->ListCount();
    const auto row = functionRow(in);
    for (int c = 1; c <= FunctionColumns; ++c) {
        const std::string& value = row[static_cast<std::size_t>(c - 1)];
        if (!value.empty())
            List1->ChangeItem(last, c, toQt(value));
    }
}

void frmCustomize::deleteFunction()
{
    List1->RemoveItem(List1->iSelected);
    const int width = List1->GetWidthColumn(1);
    List1->QuorlLetWidthColumnNoUndo(1, width + 1);
    List1->QuorlLetWidthColumnNoUndo(1, width);
}

bool frmCustomize::save()
{
    Prompts& prompts = host_.prompts();
    if (List1->GetItem(1, FunctionName).isEmpty()) {
        prompts.say("You don't have any functions in your function list");
        return false;
    }
    General::CreateProgramFolders();
    if (!General::FolderExists(customButtonFolder().string())) {
        prompts.say("Directory missing (45578BB) ", Prompts::Icon::Critical);
        return false;
    }
    List1->hide();
    lblSaving->repaint();
    if (List1->ColumnCount() < TitleField) {
        for (const char* header : AppearanceHeaders)
            List1->AddColumn(0, AppearanceWidth, header);
    }
    Appearance a;
    a.title = toStd(TextTitle->text());
    a.bold = CheckBold->isChecked();
    a.italic = CheckItalic->isChecked();
    a.mouseOver = toStd(TextMouseOver->text());
    a.textSize = toStd(ComboTextSize->currentText());
    a.colour = previewColour_;
    a.runPassword = toStd(TextRunPassword->text());
    a.editPassword = toStd(TextEditPassword->text());
    const auto cells = appearanceCells(a);
    for (std::size_t i = 0; i < cells.size(); ++i)
        List1->ChangeItem(1, TitleField + static_cast<int>(i), toQt(cells[i]));
    const std::filesystem::path file = buttonFilePath(programFolder(), toStd(windowTitle()));
    const bool saved = List1->SaveFileNOPASSWORD(pathText(file));
    // The appearance cells go with their columns; the function list is as it was.
    ensureFunctionColumns();
    List1->show();
    if (!saved)
        prompts.say(List1->lastFileError(), Prompts::Icon::Critical);
    return saved;
}

void frmCustomize::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const double innerWidth = twips::fromPixelsX(this, width());
    const double innerHeight = twips::fromPixelsY(this, height());
    const double top = 3120;
    const double listWidth = innerWidth - 100;
    const double listHeight = innerHeight - 500 - top;
    if (listWidth > 0 && listHeight > 0) {
        const QRect area(twips::toPixelsX(this, 50), twips::toPixelsY(this, top), twips::toPixelsX(this, listWidth),
                         twips::toPixelsY(this, listHeight));
        List1->setGeometry(area);
        lblSaving->setGeometry(area);
    }
    const int buttonsTop = twips::toPixelsY(this, innerHeight - 440);
    cmdDeleteFuncion->setGeometry(twips::toPixelsX(this, 50), buttonsTop, twips::toPixelsX(this, 1600),
                                  twips::toPixelsY(this, 375));
    cmdSaveFuncion->setGeometry(twips::toPixelsX(this, innerWidth - 1250), buttonsTop, twips::toPixelsX(this, 1200),
                                twips::toPixelsY(this, 375));
}

void frmCustomize::RunFunctions(const QString& name)
{
    Prompts& prompts = host_.prompts();
    if (isVisible()) {
        prompts.say("Please close button design window");
        return;
    }
    const std::filesystem::path file = buttonFilePath(programFolder(), toStd(name));
    if (!General::FileExists(file.string()))
        return;
    CellStore functions;
    if (!readButtonFile(file, functions))
        return;
    const QString runPassword = toQt(functions.cell(1, RunPasswordField).Text);
    if (!runPassword.isEmpty()) {
        const QString answer = prompts.password("Please enter " + name + " password:", {}).value_or(QString());
        if (answer != runPassword) {
            if (!answer.isEmpty())
                prompts.say("Invalid Password");
            return;
        }
    }
    List* grid = host_.mainGrid();
    if (grid == nullptr)
        return;
    GridTable table(*grid);
    FunctionEngine engine(functions, table, userNumberLocale(), [&](const std::string& text, const std::string& title) {
        // What the earlier functions wrote is on screen while the message is read.
        grid->RenderColumn(-1);
        prompts.message({toQt(text), toQt(title), Prompts::Buttons::Ok, Prompts::Icon::None, 1});
    });
    // A run of thousands of functions over a large table takes a while: the main window shows
    // how far it is and keeps painting.
    const QString caption = "Running " + name + "...";
    engine.setProgress([&](int done, int total) { host_.showWorkProgress(caption, done, total); });
    // The run is one step of the history: Undo puts back every cell it changed.
    host_.cellsStep([&] { engine.run(); });
    grid->RenderColumn(-1);
}
