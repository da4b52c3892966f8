#pragma once

#include "dbfile/sealedfile.h"
#include "dbfile/tabledocument.h"
#include "grid/celleditsession.h"
#include "grid/gridgeometry.h"
#include "grid/listhost.h"
#include "table/cellstore.h"

#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class WorkbookLink;
class QLabel;
class QPainter;
class QTimer;
class ScrollTrack;
class cmdButton;
class lblTxt;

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
    // The file has the password lines; read from the table's document.
    struct EncryptedFlag {
        const TableDocument* document;
        operator bool() const { return document->isEncrypted(); }
    };
    const EncryptedFlag iIsEncrypted{&document_};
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
    // The current cell's editor takes the keyboard focus, as after a click on it: after an
    // open the keys work at once.
    void focusCurrentCell();
    QString GetItem(int line, int Colum) const;
    void AddColumn(int Index = 0, int Width = 0, const QString& HeaderTitle = {});
    void RemoveColumn(int Index);
    void ClearUndoRedo();
    void ChangeItem(int Row, int Column, const QString& Text);
    // Sorting (listsort.cpp). SortRecords puts every record in order by a column's cells and
    // returns the order it applied; ReorderRecords applies such an order (or its inverse).
    // The current cell follows its record.
    std::vector<int> SortRecords(int column, bool descending);
    void ReorderRecords(const std::vector<int>& order);
    // The database file methods (listfile.cpp); true when the file was read or written.
    bool OpenFile(const QString& Filename);
    // Opens a file and then lets `mend` change the table before it is shown.
    bool OpenFile(const QString& Filename, const std::function<void(CellStore&)>& mend);
    bool OpenFileNOPASSWORD(const QString& Filename);
    bool SaveFileAs(const QString& Filename, bool Encrypted = false);
    bool SaveFile(const QString& Filename, bool Encrypted = false);
    bool SaveFileNOPASSWORD(const QString& Filename, bool Encrypted = false);
    // The table no longer comes from a file (a new one): its name and password are let go.
    void forgetFile();
    // A table read from another kind of file (CSV, a workbook, SQLite) takes the place of the
    // grid's table, belonging to no file; the grid shows it from its first record.
    void adoptTable(CellStore&& table);
    // The workbook methods (listexcel.cpp). The import answers how many cells it wrote and,
    // when it failed, why; the export answers whether the workbook was written.
    int importexcel(const QString& Filename, int BrojRowDaImport, int ListRows, int ListColumns);
    bool exporttoexcel(int ListRows, int ListColumns);
    // The window that holds the grid, for the workbook methods; none: workbooks are unavailable.
    WorkbookLink* workbookLink = nullptr;

    // Read access for the host's commands, the file code and tests.
    const CellStore& store() const { return store_; }
    CellStore& store() { return store_; }
    int currentColumn() const { return CurrentColumn; }
    int topOffset() const { return TopOffset; }
    bool isColumnEnabled(int Stol) const { return store_.isEnabled(Stol); }
    ListHost* host() const { return host_; }

    // The cell edit under way in the editors. While the grid records edits (the window turns
    // that on for its main grid, and off while the button designer is shown), a changed cell
    // becomes one host->cellEdited() when the focus leaves it or a command takes it first.
    const CellEditSession& editSession() const { return session_; }
    CellEditSession& editSession() { return session_; }
    void setRecordsEdits(bool records) { recordsEdits_ = records; }
    bool recordsEdits() const { return recordsEdits_; }
    // The edit still being typed, as it would be recorded now; nullopt when there is none.
    std::optional<CellEdit> pendingEdit() const;
    // A command is about to act: the edit still being typed is recorded first, and typing on
    // in the same cell is a new edit from the text just recorded.
    void commitEdit();
    // Records or columns moved: the edit still being typed follows its cell and is recorded at
    // the cell's new place, or goes with a removed cell.
    void keepEditOnItsCell(const TableChange& change);
    // The table's file, lock, read-only and changed state.
    const TableDocument& document() const { return document_; }
    TableDocument& document() { return document_; }
    QString fileName() const;
    QString filePassword() const;
    bool isEncrypted() const { return document_.isEncrypted(); } // the file has the password lines
    // The key of an encrypted file while its table is open (its password is not kept); null
    // for a classic file. Every copy of the table written to disk is sealed with it.
    const std::shared_ptr<const dbfile::SealKey>& sealKey() const { return document_.key(); }
    // The cost of the key a newly encrypted file gets (tests make it cheap).
    dbfile::KdfLimits newKeyLimits = dbfile::KdfLimits::interactive();
    // A table read from its recovery copy belongs to the file it was lost from: Save writes
    // there (empty: a table never saved).
    void adoptFileName(const QString& Filename);
    // Why the last file method failed, for callers that report it themselves.
    const QString& lastFileError() const { return lastFileError_; }
    // The last open failed because its password was not given (cancelled or wrong).
    bool lastOpenRefused() const { return lastOpenRefused_; }

    // The visible state, for the host and for tests.
    lblTxt* editor(int k) const;
    bool editorsShown() const { return editorsRecord_ != 0; }
    int dataLeft() const { return dataLeft_; }
    int gutterWidth() const { return gutterWidth_; }
    int columnLeft(int k) const; // left of column k in the data area
    int shadedColumn() const { return shadedColumn_; }
    gridgeometry::View view() const;

    static constexpr Colour NumberColor = 0x006F553D; // BlendColors(0x003E280F, BorderColor, 180)
    static constexpr Colour SurfaceTextColor = 0x00404040;
    static constexpr Colour HeaderLabelColor = 0x00E0E0E0;
    static constexpr Colour SplitterColor = 0x007E511F;

  signals:
    void KeyDown(int KeyCode, int Shift, int SelectedRow, int SelectedColumn);
    // The table is now exactly the database file `path` (read or written whole): what keeps
    // it safe from a crash can start from that file again.
    void fileMatched(const QString& path);
    // The table belongs to no file any more (a new or imported table).
    void fileForgotten();
    // A click on the records ended (on the grid or on an editor): it may be the pick of a
    // bound that the Delete Selection window waits for.
    void selectionClicked();
    // A database file is being read into the table (true), or that is over (false): what the
    // reading does to the table is no change of the user's.
    void fileOpening(bool opening);
    // A database file was read into the table: the history of the window that holds it starts
    // afresh.
    void databaseRead();
    // A Save As wrote the table under a password just given: the window enables saving.
    void savedWithNewPassword();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void RenderAll() { RenderColumn(-1); }
    void LayoutHeaders();
    void HideEditors();
    void FitCounterWidth();
    int dataAreaHeight() const;
    void applyCell(int line, int column, const std::function<void(Cell&)>& change);
    bool readDatabaseFile(const QString& Filename, bool buttonFile,
                          const std::function<void(CellStore&)>& mend = nullptr);
    bool readFile(const QString& Filename, bool buttonFile, const std::function<void(CellStore&)>& mend = nullptr);
    bool writeDatabaseFile(const QString& Filename, bool passwordFormat, const QString& password, bool buttonFile,
                           bool tellFailure, std::shared_ptr<const dbfile::SealKey> key = nullptr);
    bool saveNewPassword(const QString& Filename, const ListHost::NewPassword& given);
    void tellFileProblem(const QString& text);

    void columnsChanged();

    // Children and layout (listscroll.cpp).
    void buildChildren();
    void buildArrow(int index, const char* name);
    void layoutPass(bool reselect);
    void placeBars();
    void dataAreaResized();
    void scrollStep();
    void onArrowDown(int index);
    void onArrowUp(int index);
    void pressVerticalBar(QMouseEvent* event);
    void dragVerticalThumb(int y);
    void pressHorizontalBar(QMouseEvent* event);
    void dragHorizontalThumb(int x);
    void releaseBar();
    void setTopOffset(int offset);
    void setDataLeft(int left);

    // Drawing (listdraw.cpp).
    void paintColumn(QPainter& p, int k, const gridgeometry::Records& rows, const QRect& clip) const;
    void paintDataArea(QPainter& p, const QRect& clip) const;
    void paintGutter(QPainter& p) const;
    void paintHeader(QPainter& p) const;
    QRect columnRect(int k) const;
    QRect dataRegion() const;
    const QFont& cellFont(const Cell& c) const;

    // Selection, editors, keys and mouse (listedit.cpp).
    void syncEditors();
    // A table read or taken whole: the editors, the counter, the headers and the view follow it.
    void showWholeTable();
    void placeEditor(int k, int top);
    void moveEditors();
    void refillEditors();
    void styleEditor(int k, const Cell& c);
    void fillEditor(int k, int record);
    void refreshEditor(int line, int k);
    void followShownCell(int k);
    void showInTextBar(int k);
    int editorTop(int record) const;
    void setShadedColumn(int k);
    void colourEditors(int current);
    void onEditorChange(int k);
    void onEditorKeyDown(int k, int& KeyCode, int& Shift);
    bool onMovingKey(int k, int KeyCode, int Shift);
    void movePage(int k, int direction);
    void onEditorEnterFocus(int k);
    void onEditorExitFocus();
    void onEditorRight(int k);
    void onEditorLeft(int k);
    void bringRecordIntoView(int record, int k);
    bool bringColumnIntoView(int k, bool reselect);
    void onFocusChanged(QWidget* old, QWidget* now);
    int borderHit(int x) const;
    void recordEdit();
    void startSplitter(int k, int x);
    void moveSplitter(int x);
    void applySplitter();
    bool bookkeeping() const;

    // Searches (listfind.cpp).
    void showMatch(int record, int column, int start, int length);

    ListHost* host_;
    CellStore store_;
    TableDocument document_;
    CellEditSession session_;
    bool recordsEdits_ = false;
    int TopOffset = 0;
    int CurrentColumn = 1;
    bool lastOpenRefused_ = false;
    QString lastFileError_;

    int dataLeft_ = 0;
    int gutterWidth_ = 0;
    int shadedColumn_ = 0;          // the column surface with the selected-row background; 0 = none
    int editorsRecord_ = 0;         // the record the shown editors were filled from; 0 = hidden
    bool refreshingEditor_ = false; // an editor is being given its cell's new text
    bool markerShown_ = false;
    int markerRecord_ = 0;
    int markerTop_ = 0; // in the gutter, below the header strip
    int splitterColumn_ = 0;

    std::array<QFont, 8> cellFonts_;
    int cellAscent_ = 12;
    QFont headerFont_;
    QWidget* viewport_ = nullptr; // the data area's visible part; holds the editors
    std::vector<lblTxt*> editors_;
    ScrollTrack* PicScrV = nullptr;
    ScrollTrack* PicScrH = nullptr;
    cmdButton* btnGor = nullptr;
    cmdButton* btnDol = nullptr;
    cmdButton* btnLevo = nullptr;
    cmdButton* btnDesno = nullptr;
    cmdButton* DrsnikV = nullptr;
    cmdButton* DrsnikH = nullptr;
    std::array<cmdButton*, 4> arrows_{};
    std::array<QLabel*, 4> BtnImg{};
    std::array<QPixmap, 8> ico;
    QLabel* lejbelnadonjojskali = nullptr;
    QWidget* PicSpl = nullptr;
    QTimer* tmrScroll = nullptr;
    QString scrollTag_;
};
