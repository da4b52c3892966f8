#pragma once

#include "table/cell.h"

#include <QObject>
#include <QPointer>

class CommandHost;
class frmSelectColor;
class UndoCommands;
class QFrame;
class QLineEdit;
class QToolButton;

// The window's parts that show and edit the current cell's format: the B, I and U buttons,
// the colour indicator Picture1 on the font colour button, and the text bar TextText.
struct FormatControls {
    QToolButton* bold = nullptr;
    QToolButton* italic = nullptr;
    QToolButton* underlined = nullptr;
    QFrame* colour = nullptr;
    QLineEdit* textBar = nullptr;
};

// Formatting of the current cell from the tool bar (B, I, U, font colour), the text bar
// that edits the current cell, and Copy / Paste Formated Text.
class FormatCommands : public QObject {
    Q_OBJECT

  public:
    static constexpr Colour ButtonTextColour = 0x80000012; // the system's button-text colour

    FormatCommands(CommandHost& window, FormatControls controls, UndoCommands& undo);
    ~FormatCommands() override;

    void bold();      // cmdBold
    void italic();    // cmdItalic
    void underline(); // cmdUnderlined
    void fontColor(); // cmdFontColor and Picture1
    void copyFormatedText();
    void pasteFormatedText();

    // The indicators and the text bar follow the cell whose editor took the focus.
    void showCurrentCell(const Cell& cell);
    void showCurrentText(const QString& text);
    bool boldShown() const;
    bool italicShown() const;
    bool underlineShown() const;
    Colour picture1Colour() const { return picture1Colour_; }
    void setPicture1Colour(Colour colour);

    // Created on first use.
    frmSelectColor* colourDialog() const;
    QLineEdit& textBar() const { return *c_.textBar; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void setBoldShown(bool on);
    void setItalicShown(bool on);
    void setUnderlineShown(bool on);
    void textBarEdited(const QString& text);
    void textBarEnter();
    void colourChosen(Colour colour, const QString& caller);
    int row() const;
    int column() const;

    CommandHost& w_;
    FormatControls c_;
    UndoCommands& undo_;
    Colour picture1Colour_ = 0;
    QPointer<frmSelectColor> colourDialog_;
};
