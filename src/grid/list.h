#pragma once

#include "grid/cellstore.h"

#include <QString>
#include <QWidget>

#include <functional>

class ListHost;

// The program's own grid control. Public members keep the names the rest of the
// program calls them by; the records and columns live in a CellStore.
class List : public QWidget {
    Q_OBJECT

public:
    explicit List(ListHost* host, QWidget* parent = nullptr);
    ~List() override;

    // Public fields read and written by the host.
    int iSelected = 0;
    bool DoNotRender = false;
    int MouseX = 0;
    int MouseY = 0;
    bool iIsEncrypted = false;
    QString ToolTipText; // a window title handed back to the host, empty normally

    static constexpr Colour ControlBackColor = 0x00C9D7E7;
    const Colour BorderColor = 0x00E3C1AA;
    const Colour SelectedColor = BlendColors(0x00FFFFFF, BorderColor, 130);
    const Colour ScrollForeColor = 0x00D4D4D4;
    const Colour ScrollBackColor = BlendColors(0x00FFFFFF, ScrollForeColor, 170);
    const Colour HeaderBorderColor = BlendColors(0x00000000, ScrollForeColor, 60);
    const Colour HeaderBackColor = 0x00D4D4D4;
    const Colour SelectedRowColor = BlendColors(ControlBackColor, SelectedColor, 190);
    static constexpr int RowHeight = 16;

    int ListCount() const { return store_.listCount(); }
    int ColumnCount() const { return store_.columnCount(); }

    // Records and cells.
    void AddMoreThanOneRow(int NumberOfRows);
    bool QuorlFindlistEnd(const QString& Text, bool ExactMatch = false);
    void QuorlRefreshlist();
    void QuorlFindListTop();
    void ClearEntireList();
    void DisableEdit(int Stol);
    void EnableEdit(int Stol);
    bool FindText(const QString& Text, bool ExactMatch = false);
    bool GetBold(int line, int Column) const;
    bool GetItallic(int line, int Column) const;
    bool GetUnderlined(int line, int Column) const;
    Colour GetColor(int line, int Column) const;
    bool FindAndReplaceText(const QString& SrcText, const QString& NewText, bool All = false, bool ExactMatch = false);
    void SetBold(int line, int Column, bool Vrednost);
    void SetItallic(int line, int Column, bool Vrednost);
    void SetUnderlined(int line, int Column, bool Vrednost);
    void SetColor(int line, int Column, Colour Vrednost);
    int GetWidthColumn(int Index) const;
    void QuorlLetWidthColumnNoUndo(int Index, int Width);
    void LetWidthColumn(int Index, int Width);
    QString GetColumnHeader(int Index) const;
    void SetColumnHeader(int Index, const QString& NovNaslov);
    void QuorlActivateColumn(int CNumber);
    void AddRow(const QString& St1 = {}, int Index = 0);
    void RenderColumn(int Stol);
    void QuorlRemoveItems(int ItemQty);
    void QuorlRemoveColumns(int RedQty, int prvired);
    void RemoveItem(int Index, bool NeIzri = false);
    void Clear();
    void Columnumber();
    void SetScrollers();
    void SelectItem(int Index, int Button, int iX = 0);
    QString GetItem(int line, int Colum) const;
    void AddColumn(int Index = 0, int Width = 0, const QString& HeaderTitle = {});
    void RemoveColumn(int Index);
    void ClearUndoRedo();
    void ChangeItem(int Row, int Column, const QString& Text);
    // The database file methods (dbfile/listfile.cpp); true when the file was read or written.
    bool OpenFile(const QString& Filename);
    bool OpenFileNOPASSWORD(const QString& Filename);
    bool SaveFileAs(const QString& Filename, bool Encrypted = false);
    bool SaveFile(const QString& Filename, bool Encrypted = false);
    bool SaveFileNOPASSWORD(const QString& Filename, bool Encrypted = false);
    void importexcel(const QString& Filename, int BrojRowDaImport, int ListRows, int ListColumns);
    void exporttoexcel(int ListRows, int ListColumns);

    // Read access for the host's commands, the file code and tests.
    const CellStore& store() const { return store_; }
    CellStore& store() { return store_; }
    int currentColumn() const { return CurrentColumn; }
    int topOffset() const { return TopOffset; }
    bool isColumnEnabled(int Stol) const { return store_.isEnabled(Stol); }
    ListHost* host() const { return host_; }
    const QString& fileName() const { return iFileName; }
    const QString& filePassword() const { return iFilePassword; }
    // Why the last file method failed, for callers that report it themselves.
    const QString& lastFileError() const { return lastFileError_; }

signals:
    void KeyDown(int KeyCode, int Shift, int SelectedRow, int SelectedColumn);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void RenderAll() { RenderColumn(-1); }
    void LayoutHeaders();
    void HideEditors();
    void FitCounterWidth();
    int dataAreaHeight() const;
    void applyCell(int line, int column, const std::function<void(Cell&)>& change);
    bool readDatabaseFile(const QString& Filename, bool buttonFile);
    bool writeDatabaseFile(const QString& Filename, bool passwordFormat, const QString& password, bool buttonFile,
                           bool tellFailure);
    void tellFileProblem(const QString& text);

    ListHost* host_;
    CellStore store_;
    int TopOffset = 0;
    int CurrentColumn = 1;
    QString iFileName;
    QString iFilePassword;
    QString lastFileError_;
};
