#pragma once

#include "custombuttons/functioninput.h"
#include "table/cell.h"

#include <QWidget>

class List;
class ListHost;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class frmSelectColor;

// The custom button design window: a button's appearance, passwords and function list.
// Modeless; the main window prepares it for a button and shows it.
class frmCustomize : public QWidget {
    Q_OBJECT

  public:
    explicit frmCustomize(ListHost& host, QWidget* parent = nullptr);
    ~frmCustomize() override;

    // Back to the starting values, as every opening for a button begins.
    void resetValues();
    void napravikolone();
    // Loads the button named by the window's caption.
    void LoadButton();
    // Runs the named button's functions on the main window's grid.
    void RunFunctions(const QString& name);

    // The controls, by the names the rest of the program and the tests use.
    List* List1 = nullptr;
    QLabel* lblSaving = nullptr;
    QLineEdit *TextTitle = nullptr, *TextMouseOver = nullptr;
    QComboBox* ComboTextSize = nullptr;
    QCheckBox *CheckBold = nullptr, *CheckItalic = nullptr;
    QToolButton* cmdCustomButton1 = nullptr;
    QPushButton* cmdButtonColor = nullptr;
    QLineEdit *TextRunPassword = nullptr, *TextVerifyRunPassword = nullptr;
    QLineEdit *TextEditPassword = nullptr, *TextVerifyEditPassword = nullptr;
    QComboBox* cmbFunction = nullptr;
    QComboBox *ComboFromColumn = nullptr, *ComboToColumn = nullptr, *ComboResultColumn = nullptr,
              *ComboSubjectColumn = nullptr;
    QLineEdit *TextFromRow = nullptr, *TextToRow = nullptr, *TextResultRow = nullptr, *TextSubjectRow = nullptr;
    QLineEdit *TextMessage = nullptr, *TextAuthor = nullptr;
    QGroupBox *grpFrom = nullptr, *grpTo = nullptr, *grpResult = nullptr, *grpSubject = nullptr, *grpMessage = nullptr;
    QPushButton *cmdAddFunction = nullptr, *cmdDeleteFuncion = nullptr, *cmdSaveFuncion = nullptr;

    Colour previewColour() const { return previewColour_; }
    void setPreviewColour(Colour colour);
    // The colour dialog opened by "Select" or the preview; created on first use.
    frmSelectColor* colourDialog() const { return colourDialog_; }
    // The edit password as loaded or typed.
    QString editPassword() const;

    void addFunction();    // cmdAddFunction
    void deleteFunction(); // cmdDeleteFuncion
    bool save();           // cmdSaveFuncion; true when the file was written

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void buildControls();
    void connectControls();
    void functionChosen();
    void followAppearance();
    void openColourDialog();
    custombuttons::FunctionInput input() const;
    QWidget* inputField(custombuttons::InputField field) const;
    void ensureFunctionColumns();

    ListHost& host_;
    Colour previewColour_ = custombuttons::DefaultColour;
    frmSelectColor* colourDialog_ = nullptr;
};
