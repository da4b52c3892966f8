// Selecting a record and editing it in place: the row of editors, their colours and
// focus, the cell edit session, keys, and the mouse on the grid.
#include "grid/list.h"

#include "grid/lbltxt.h"
#include "grid/listhost.h"
#include "grid/scrolltrack.h"
#include "grid/vbkeys.h"
#include "qtconvert/qttext.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>
#include <cmath>

using namespace gridgeometry;

lblTxt* List::editor(int k) const
{
    if (k < 1 || k > static_cast<int>(editors_.size()))
        return nullptr;
    return editors_[static_cast<std::size_t>(k - 1)];
}

bool List::bookkeeping() const
{
    return host_ != nullptr && recordsEdits_;
}

// --- Editors -------------------------------------------------------------------------

void List::syncEditors()
{
    while (static_cast<int>(editors_.size()) < ColumnCount()) {
        const int k = static_cast<int>(editors_.size()) + 1;
        auto* ed = new lblTxt(viewport_);
        ed->setObjectName(QStringLiteral("lblTxt%1").arg(k));
        ed->hide();
        connect(ed, &lblTxt::Change, this, [this, k] { onEditorChange(k); });
        connect(ed, &lblTxt::KeyDown, this, [this, k](int& code, int& shift) { onEditorKeyDown(k, code, shift); });
        connect(ed, &lblTxt::EnterFocus, this, [this, k] { onEditorEnterFocus(k); });
        connect(ed, &lblTxt::ExitFocus, this, [this] { onEditorExitFocus(); });
        connect(ed, &lblTxt::Right, this, [this, k] { onEditorRight(k); });
        connect(ed, &lblTxt::Left, this, [this, k] { onEditorLeft(k); });
        connect(ed, &lblTxt::MouseUp, this, &List::selectionClicked);
        editors_.push_back(ed);
    }
    while (static_cast<int>(editors_.size()) > ColumnCount()) {
        lblTxt* last = editors_.back();
        if (last->isAncestorOf(QApplication::focusWidget()))
            PicScrV->setFocus();
        editors_.pop_back();
        delete last;
    }
    for (int k = 1; k <= ColumnCount(); ++k)
        editor(k)->setEnabled(store_.isEnabled(k));
}

int List::editorTop(int record) const
{
    return HeaderHeight + RowHeight * (record - 1) + TopOffset + 1;
}

void List::placeEditor(int k, int top)
{
    // Editors live in the visible part of the data area, so a record half scrolled
    // out of view shows only its visible half.
    editor(k)->setGeometry(dataLeft_ + columnLeft(k) - gutterWidth_, top - HeaderHeight, store_.width(k),
                           RowHeight - 1);
}

void List::moveEditors()
{
    if (!editorsShown())
        return;
    const int top = editorTop(iSelected);
    for (int k = 1; k <= ColumnCount(); ++k)
        placeEditor(k, top);
    markerTop_ = top - HeaderHeight - 1;
    update(0, HeaderHeight, gutterWidth_, dataAreaHeight());
}

void List::styleEditor(int k, const Cell& c)
{
    lblTxt* ed = editor(k);
    ed->setForeColor(c.Color);
    ed->setBold(c.Bold);
    ed->setItallic(c.Itallic);
    ed->setUnderlined(c.Underlined);
}

void List::fillEditor(int k, int record)
{
    lblTxt* ed = editor(k);
    const Cell& c = store_.cell(record, k);
    styleEditor(k, c);
    // Filling an editor is not typing: no edit is noted for it.
    refreshingEditor_ = true;
    ed->setText(toQt(c.Text));
    refreshingEditor_ = false;
}

// A shown editor follows what the window's commands (Undo, formatting, a replace) write
// into its cell, so that the next key typed there does not write the old text back.
void List::refreshEditor(int line, int k)
{
    lblTxt* ed = editor(k);
    if (ed == nullptr || !editorsShown() || line != iSelected || line != editorsRecord_)
        return;
    const Cell& c = store_.cell(line, k);
    styleEditor(k, c);
    const QString text = toQt(c.Text);
    if (ed->Text() != text) {
        refreshingEditor_ = true;
        ed->setText(text);
        refreshingEditor_ = false;
    }
    followShownCell(k);
}

// The text bar follows the cell that editor k shows now; when that editor has the focus,
// so do the B, I, U buttons, the colour indicator and the text an edit starts from.
void List::followShownCell(int k)
{
    showInTextBar(k);
    if (!bookkeeping() || host_->mainGrid() != this || k != CurrentColumn ||
        !editor(k)->isAncestorOf(QApplication::focusWidget()))
        return;
    host_->showCurrentCell(store_.cell(iSelected, k));
    // With no edit under way, the text the cell held when the editor was entered is this one now.
    if (!session_.hasChange())
        session_.setBefore(editor(k)->Text());
}

// The main window's text bar shows the current cell's text as it is now, so that editing
// in the text bar never starts from a text the cell no longer holds.
void List::showInTextBar(int k)
{
    if (bookkeeping() && host_->mainGrid() == this && k == CurrentColumn && editorsShown())
        host_->showCurrentText(toQt(store_.cell(iSelected, k).Text));
}

void List::refillEditors()
{
    // Shown editors always show the cells of the selected record they write to.
    if (!editorsShown())
        return;
    if (iSelected < 1 || iSelected > ListCount()) {
        HideEditors();
        return;
    }
    editorsRecord_ = iSelected;
    const int top = editorTop(iSelected);
    for (int k = 1; k <= ColumnCount(); ++k) {
        lblTxt* ed = editor(k);
        const Cell& c = store_.cell(iSelected, k);
        // A record or column may have moved in under the editor: it edits that cell from now on.
        if (ed->Text() != toQt(c.Text))
            fillEditor(k, iSelected);
        else
            styleEditor(k, c); // keeps the caret where it is
        followShownCell(k);
        if (ed->isHidden())
            ed->setBackColor(SelectedRowColor);
        placeEditor(k, top);
        ed->show();
    }
}

void List::setShadedColumn(int k)
{
    if (shadedColumn_ == k)
        return;
    const int old = shadedColumn_;
    shadedColumn_ = k;
    RenderColumn(old);
    RenderColumn(k);
}

void List::colourEditors(int current)
{
    for (int j = 1; j <= ColumnCount(); ++j)
        editor(j)->setBackColor(j == current ? SelectedColor : SelectedRowColor);
}

// --- Selection -----------------------------------------------------------------------

void List::SelectItem(int Index, int Button, int iX)
{
    // Parking the focus first makes a focused editor record its pending change.
    PicScrV->setFocus();
    if (Button != 1)
        return;
    if (Index > ListCount() || Index < 1) {
        HideEditors();
        return;
    }
    if (Index != iSelected)
        HideEditors();
    iSelected = Index;
    editorsRecord_ = Index;
    const int top = editorTop(Index);
    for (int k = 1; k <= ColumnCount(); ++k) {
        lblTxt* ed = editor(k);
        placeEditor(k, top);
        fillEditor(k, Index);
        ed->setBackColor(k == iX ? SelectedColor : SelectedRowColor);
        ed->show();
    }
    setShadedColumn(iX >= 1 && iX <= ColumnCount() ? iX : 0);
    markerTop_ = top - HeaderHeight - 1;
    markerRecord_ = Index;
    markerShown_ = true;
    update(0, HeaderHeight, gutterWidth_, dataAreaHeight());
    if (lblTxt* ed = editor(iX)) {
        ed->selected();
        ed->setFocus();
    }
}

void List::focusCurrentCell()
{
    if (iSelected < 1 || iSelected > ListCount() || !isVisible())
        return;
    const int k = std::clamp(CurrentColumn, 1, ColumnCount());
    SelectItem(iSelected, 1, k);
    // In a window not yet active again (a dialog just closed) the focus arrives later: the
    // editor's cell is noted now, so the session and the active column never lag behind.
    if (lblTxt* ed = editor(k); ed != nullptr && QApplication::focusWidget() != ed->TXT())
        onEditorEnterFocus(k);
}

void List::HideEditors()
{
    if (viewport_->isAncestorOf(QApplication::focusWidget()))
        PicScrV->setFocus();
    for (lblTxt* ed : editors_)
        ed->hide();
    setShadedColumn(0);
    editorsRecord_ = 0;
    if (markerShown_) {
        markerShown_ = false;
        update(0, HeaderHeight, gutterWidth_, dataAreaHeight());
    }
}

void List::onFocusChanged(QWidget* old, QWidget* now)
{
    // The grid as a whole lost the focus to another control of its window.
    if (old == nullptr || now == nullptr || now->window() != window())
        return;
    if (isAncestorOf(old) && !isAncestorOf(now) && now != this)
        HideEditors();
}

// --- Editor events -------------------------------------------------------------------

void List::onEditorChange(int k)
{
    if (refreshingEditor_)
        return;
    if (bookkeeping() && session_.keyPending()) {
        // The first change of an edit notes where it happened.
        Columnumber();
        session_.noteChangeAt(iSelected, CurrentColumn);
        session_.setKeyPending(false);
    }
    // Hidden editors, or editors left over a record that is no longer selected, write nothing.
    if (editorsRecord_ == 0 || editorsRecord_ != iSelected)
        return;
    if (!store_.isAddressable(iSelected, k))
        return;
    Cell c = store_.cell(iSelected, k);
    std::string text = toStd(editor(k)->Text());
    if (text == c.Text)
        return;
    c.Text = std::move(text);
    store_.setCell(iSelected, k, c);
    RenderColumn(k);
    showInTextBar(k);
}

void List::onEditorEnterFocus(int k)
{
    CurrentColumn = k;
    colourEditors(k);
    setShadedColumn(k);
    if (!bookkeeping())
        return;
    Columnumber();
    const QString text = GetItem(iSelected, k);
    session_.setBefore(text);
    const lblTxt* ed = editor(k);
    Cell shown;
    shown.Text = toStd(text);
    shown.Bold = ed->isBold();
    shown.Itallic = ed->isItallic();
    shown.Underlined = ed->isUnderlined();
    shown.Color = ed->foreColor();
    host_->showCurrentCell(shown);
}

void List::onEditorExitFocus()
{
    if (!bookkeeping())
        return;
    if (session_.hasChange())
        recordEdit();
    session_.setKeyPending(false);
}

// --- The cell edit session -------------------------------------------------------------

std::optional<CellEdit> List::pendingEdit() const
{
    const auto cell = bookkeeping() ? session_.changedCell() : std::nullopt;
    if (!cell)
        return std::nullopt;
    return CellEdit{cell->record, cell->column, session_.before(), GetItem(cell->record, cell->column)};
}

void List::recordEdit()
{
    if (const auto edit = pendingEdit())
        host_->cellEdited(*edit);
    session_.forgetChange();
}

void List::commitEdit()
{
    if (!bookkeeping() || !session_.hasChange())
        return;
    recordEdit();
    session_.setBefore(GetItem(iSelected, CurrentColumn));
}

// An edit still being typed belongs to its cell: when the cell moves, the edit is recorded at
// the cell's new place; when the cell is removed, the edit goes with it. The cell editor then
// holds whatever cell now lies under it, and a further change there is a new edit of that cell.
void List::keepEditOnItsCell(const TableChange& change)
{
    // A key that changes the shape (Ctrl+Insert) types nothing: the cell editor refilled
    // with the cell now under it has not changed that cell.
    session_.setKeyPending(false);
    const auto cell = bookkeeping() ? session_.changedCell() : std::nullopt;
    if (!cell)
        return;
    const auto moved = undo::followShape(*cell, change);
    if (moved == cell)
        return;
    if (moved)
        host_->cellEdited({moved->record, moved->column, session_.before(), GetItem(moved->record, moved->column)});
    session_.forgetChange();
    session_.setBefore(GetItem(iSelected, CurrentColumn));
}

void List::onEditorKeyDown(int k, int& KeyCode, int& Shift)
{
    const QPointer<List> alive(this);
    if (bookkeeping())
        session_.setKeyPending(KeyCode < vbkeys::Left || KeyCode > vbkeys::Down);
    if (onMovingKey(k, KeyCode, Shift)) {
        // The key has moved the focus on: the record is brought into view in the column it went to.
        if (!alive.isNull()) {
            bringRecordIntoView(iSelected, CurrentColumn);
            KeyCode = 0;
        }
        return;
    }
    bool handled = true;
    if (KeyCode == vbkeys::Up && iSelected > 1) {
        SelectItem(iSelected - 1, 1, k);
    } else if (KeyCode == vbkeys::Down && iSelected > 0 && iSelected < ListCount()) {
        SelectItem(iSelected + 1, 1, k);
    } else if (KeyCode == vbkeys::Insert) {
        // Ctrl+Insert puts the new record before the current one, Insert after it.
        if (host_ == nullptr || host_->mayAddRecord()) {
            const int at = Shift == vbkeys::CtrlMask ? iSelected : iSelected + 1;
            AddRow(QString(), at);
            SelectItem(at, 1, k);
            RenderAll();
        }
    } else if (KeyCode == vbkeys::Delete && Shift == vbkeys::CtrlMask) {
        HideEditors();
        RemoveItem(iSelected, false);
        RenderAll();
    } else {
        handled = false;
        emit KeyDown(KeyCode, Shift, iSelected, k);
    }
    if (alive.isNull())
        return;
    bringRecordIntoView(iSelected, k);
    // The keys the grid acted on are kept from the text box.
    if (handled)
        KeyCode = 0;
}

// The keys a spreadsheet user moves with: Ctrl+Home and Ctrl+End to the first and last record
// in the same column, PageUp and PageDown by a page of records, and Tab and Shift+Tab to the
// next and previous cell, on into the next or previous record as Right and Left go at the
// end of a text. False for any other key.
bool List::onMovingKey(int k, int KeyCode, int Shift)
{
    if ((KeyCode == vbkeys::Home || KeyCode == vbkeys::End) && Shift == vbkeys::CtrlMask) {
        if (iSelected > 0)
            SelectItem(KeyCode == vbkeys::Home ? 1 : ListCount(), 1, k);
        return true;
    }
    if ((KeyCode == vbkeys::PageUp || KeyCode == vbkeys::PageDown) && Shift == 0) {
        movePage(k, KeyCode == vbkeys::PageUp ? -1 : 1);
        return true;
    }
    if (KeyCode == vbkeys::Tab && (Shift == 0 || Shift == vbkeys::ShiftMask)) {
        if (Shift == 0)
            onEditorRight(k);
        else
            onEditorLeft(k);
        return true;
    }
    return false;
}

void List::movePage(int k, int direction)
{
    const View v = view();
    const int target = std::clamp(iSelected + direction * recordsPerPage(v), 1, ListCount());
    if (iSelected < 1 || target == iSelected)
        return;
    setTopOffset(topOffsetAfterPage(v, target - iSelected));
    SelectItem(target, 1, k);
    SetScrollers();
}

void List::bringRecordIntoView(int record, int k)
{
    const int offset = topOffsetShowingRecord(view(), record);
    if (offset == TopOffset)
        return;
    TopOffset = offset;
    RenderAll();
    // The key that scrolled the record back into view is typed next: it goes where the caret
    // was, rather than over the whole text that reselecting the record selects.
    const QLineEdit* box = editor(k) != nullptr ? editor(k)->TXT() : nullptr;
    const bool typing = box != nullptr && box->hasFocus();
    const int caret = typing ? box->cursorPosition() : 0;
    const int selStart = typing ? box->selectionStart() : -1;
    const int selLength = typing ? static_cast<int>(box->selectedText().size()) : 0;
    // The focus leaving and coming back clears the pending mark the key just set.
    const bool pending = typing && bookkeeping() && session_.keyPending();
    SelectItem(iSelected, 1, k);
    if (typing && editor(k) != nullptr && editor(k)->TXT()->hasFocus()) {
        if (pending)
            session_.setKeyPending(true);
        if (selStart >= 0)
            editor(k)->SelectText(selStart == caret ? selStart + selLength : selStart,
                                  selStart == caret ? -selLength : selLength);
        else
            editor(k)->TXT()->setCursorPosition(caret);
    }
    SetScrollers();
}

bool List::bringColumnIntoView(int k, bool reselect)
{
    const auto left = dataLeftShowingColumn(view(), columnLeft(k), store_.width(k));
    if (!left)
        return false;
    setDataLeft(*left);
    if (reselect)
        SelectItem(iSelected, 1, k);
    SetScrollers();
    return true;
}

void List::onEditorRight(int k)
{
    if (k < ColumnCount()) {
        editor(k + 1)->setFocus();
        CurrentColumn = k + 1;
        colourEditors(k + 1);
    } else if (iSelected < ListCount()) {
        SelectItem(iSelected + 1, 1, 1);
        CurrentColumn = 1;
        colourEditors(1);
    }
    bringColumnIntoView(CurrentColumn, true);
}

void List::onEditorLeft(int k)
{
    if (k > 1) {
        editor(k - 1)->setFocus();
        CurrentColumn = k - 1;
        colourEditors(k - 1);
    } else if (iSelected > 1) {
        SelectItem(iSelected - 1, 1, ColumnCount());
        CurrentColumn = ColumnCount();
        colourEditors(ColumnCount());
    }
    bringColumnIntoView(CurrentColumn, true);
}

// --- Keys and mouse on the grid itself -------------------------------------------------

void List::keyPressEvent(QKeyEvent* event)
{
    if (vbkeys::keyCode(*event) == vbkeys::Enter && iSelected != 0) {
        emit KeyDown(vbkeys::Enter, vbkeys::shiftState(event->modifiers()), iSelected, CurrentColumn);
        return;
    }
    QWidget::keyPressEvent(event);
}

int List::borderHit(int x) const
{
    int hit = 0;
    for (int k = 1, left = dataLeft_; k <= ColumnCount(); left += store_.width(k) + 1, ++k) {
        const int edge = left + store_.width(k);
        if (x >= edge - 1 && x <= edge + 1)
            hit = k;
    }
    return hit;
}

void List::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    session_.setKeyPending(false);
    const QPoint at = event->position().toPoint();
    if (at.y() > HeaderHeight + RowHeight * ListCount())
        return;
    if (const int k = borderHit(at.x())) {
        startSplitter(k, at.x());
        return;
    }
    if (at.y() <= HeaderHeight)
        return;
    int column = 1;
    for (int k = 1, left = dataLeft_; k < ColumnCount(); left += store_.width(k) + 1, ++k) {
        if (left + store_.width(k) < at.x())
            ++column;
    }
    CurrentColumn = column;
    const int record =
        static_cast<int>(std::floor(static_cast<double>(at.y() - HeaderHeight - TopOffset) / RowHeight)) + 1;
    SelectItem(record, 1, CurrentColumn);
}

void List::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (event->buttons() & Qt::LeftButton) {
        if (!PicSpl->isHidden())
            moveSplitter(at.x());
        return;
    }
    const bool onBorder = borderHit(at.x()) != 0 && at.x() > gutterWidth_ && at.x() < width() - BarSize &&
                          at.y() <= HeaderHeight + RowHeight * ListCount();
    setCursor(onBorder ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

void List::mouseReleaseEvent(QMouseEvent* /*event*/)
{
    emit selectionClicked();
    if (!PicSpl->isHidden())
        applySplitter();
}

// --- Column splitter -------------------------------------------------------------------

void List::startSplitter(int k, int x)
{
    splitterColumn_ = k;
    const int left = dataLeft_ + columnLeft(k) + store_.width(k) - 1;
    PicSpl->setGeometry(left, HeaderHeight, 2, dataAreaHeight());
    PicSpl->show();
    PicSpl->raise();
    MouseX = x - left;
}

void List::moveSplitter(int x)
{
    const int columnStart = dataLeft_ + columnLeft(splitterColumn_);
    PicSpl->move(std::clamp(x - MouseX, columnStart + 5, columnStart + CellStore::MaxWidth), HeaderHeight);
}

void List::applySplitter()
{
    const int k = splitterColumn_;
    const int newWidth = PicSpl->x() - dataLeft_ + 1 - columnLeft(k);
    PicSpl->hide();
    LetWidthColumn(k, newWidth);
    if (editorsShown())
        SelectItem(iSelected, 1, CurrentColumn);
}
