// Finding and replacing text in the grid's cells. The matching itself is model code
// (findreplace.h); here the grid brings a match into view and selects it in its editor.
#include "grid/list.h"

#include "grid/lbltxt.h"
#include "grid/listhost.h"
#include "platform/prompts.h"
#include "qtconvert/qttext.h"
#include "table/findreplace.h"

#include <QLineEdit>

using namespace gridgeometry;

namespace {

constexpr int kRecordLimit = 500000;
const QString kReplacingCaption = QStringLiteral("Replacing text...");

FindBoxRule boxRule(const ListHost* host)
{
    return host != nullptr ? host->findBox() : FindBoxRule{};
}

// Where a match starts in the editor's text, which counts UTF-16 units.
int editorPosition(const std::string& cellText, std::size_t byteOffset)
{
    return static_cast<int>(toQt(std::string_view(cellText).substr(0, byteOffset)).size());
}

} // namespace

bool List::FindText(const QString& Text, bool ExactMatch)
{
    const int start = iSelected < ListCount() ? iSelected + 1 : 1;
    const auto match = findFrom(store_, toStd(Text), ExactMatch, start, boxRule(host_));
    if (!match)
        return false;
    const std::string text = store_.cell(match->record, match->column).Text;
    showMatch(match->record, match->column, editorPosition(text, match->byteOffset), static_cast<int>(Text.size()));
    return true;
}

void List::showMatch(int record, int column, int start, int length)
{
    const int offset = topOffsetShowingRecord(view(), record);
    if (offset != TopOffset) {
        TopOffset = offset;
        RenderAll();
        SetScrollers();
    }
    bringColumnIntoView(column, false);
    SelectItem(record, 1, column);
    update();
    if (lblTxt* ed = editor(column)) {
        // The focus normally arrived already; only a focus still to come (the window is not
        // active) must leave the found text selected, not a later one.
        ed->DisableSelectAll = !ed->TXT()->hasFocus();
        ed->SelectText(start, length);
    }
}

bool List::FindAndReplaceText(const QString& SrcText, const QString& NewText, bool All, bool ExactMatch)
{
    const int start = iSelected >= 1 && iSelected < ListCount() ? iSelected : 1;
    // A scan of a large table shows how far it is and keeps the window painting.
    ReplaceProgress progress;
    if (host_ != nullptr)
        progress = [this](int done, int total) { host_->showWorkProgress(kReplacingCaption, done, total); };
    // Replace All in the main table is one step of the history.
    const bool oneStep = All && host_ != nullptr && host_->mainGrid() == this;
    bool replaced = false;
    const auto replace = [&] {
        replaced = replaceFrom(store_, toStd(SrcText), toStd(NewText), All, ExactMatch, start, progress);
    };
    if (oneStep)
        host_->cellsStep(replace);
    else
        replace();
    // Open editors must not keep a text the table no longer holds.
    if (replaced)
        refillEditors();
    RenderAll();
    return replaced;
}

bool List::QuorlFindlistEnd(const QString& Text, bool ExactMatch)
{
    List* grid = host_ != nullptr && host_->mainGrid() != nullptr ? host_->mainGrid() : this;
    if (grid->ListCount() > kRecordLimit) {
        if (host_ != nullptr)
            host_->prompts().message({QStringLiteral("Database limit is 500 000 per file!"),
                                      {},
                                      Prompts::Buttons::Ok,
                                      Prompts::Icon::Critical,
                                      1});
        return false;
    }
    if (grid->ListCount() > 100)
        return false;
    // A temporary record at the end gives the search something to find there; it comes and goes
    // in one transaction.
    const CellStore::Batch batch(grid->store_);
    grid->AddRow(QString(), grid->ListCount() + 1);
    grid->ChangeItem(grid->ListCount(), 1, QString());
    const auto match = findFrom(grid->store_, toStd(Text), ExactMatch, grid->ListCount(), boxRule(host_));
    if (match) {
        const std::string text = grid->store_.cell(match->record, match->column).Text;
        grid->showMatch(match->record, match->column, editorPosition(text, match->byteOffset),
                        static_cast<int>(Text.size()));
    }
    grid->RemoveItem(grid->ListCount());
    grid->SetScrollers();
    grid->layoutPass(true);
    return false;
}
