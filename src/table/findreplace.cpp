#include "table/findreplace.h"

#include "table/foldcase.h"
#include "table/textrules.h"

#include <utility>
#include <vector>

namespace {

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
}

std::size_t nextCharacter(std::string_view text, std::size_t at)
{
    ++at;
    while (at < text.size() && isContinuation(text[at]))
        ++at;
    return at;
}

// Records from `start` to the last, then from 1 up to start - 1, while `visit` says go on.
template <typename Visit> void forEachRecordFrom(int start, int last, Visit&& visit)
{
    for (int r = start; r <= last; ++r) {
        if (!visit(r))
            return;
    }
    for (int r = 1; r < start; ++r) {
        if (!visit(r))
            return;
    }
}

} // namespace

std::size_t utf8Characters(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text)
        count += isContinuation(c) ? 0 : 1;
    return count;
}

TextMatcher::TextMatcher(std::string_view text, bool exact)
    : needle_(FoldCase(text, exact)), characters_(utf8Characters(text)), exact_(exact)
{
}

std::optional<std::size_t> TextMatcher::find(std::string_view cellText, std::size_t from) const
{
    if (from > cellText.size())
        return std::nullopt;
    if (exact_ || needle_.empty()) {
        const std::size_t at = cellText.find(needle_, from);
        return at == std::string_view::npos ? std::nullopt : std::optional<std::size_t>(at);
    }
    // Folded on the fly, so a search over a large table copies nothing. A match starts
    // where the needle's first byte is, which is never inside a character.
    const auto first = static_cast<unsigned char>(needle_.front());
    for (std::size_t i = from; i + needle_.size() <= cellText.size(); ++i) {
        if (foldedByte(0, static_cast<unsigned char>(cellText[i])) == first && matchesFoldedAt(cellText, i))
            return i;
    }
    return std::nullopt;
}

bool TextMatcher::matchesFoldedAt(std::string_view cellText, std::size_t at) const
{
    for (std::size_t j = 1; j < needle_.size(); ++j) {
        const auto previous = static_cast<unsigned char>(cellText[at + j - 1]);
        const auto byte = static_cast<unsigned char>(cellText[at + j]);
        if (foldedByte(previous, byte) != static_cast<unsigned char>(needle_[j]))
            return false;
    }
    return true;
}

std::optional<CellMatch> findFrom(const CellStore& store, std::string_view text, bool exact, int startRecord,
                                  const FindBoxRule& rule)
{
    const TextMatcher matcher(text, exact);
    std::optional<CellMatch> found;
    forEachRecordFrom(startRecord, store.listCount(), [&](int r) {
        return store.forEachCell(r, [&](int c, const CellView& v) {
            const std::string_view cell = v.Text;
            const auto at = matcher.find(cell);
            if (!at)
                return true;
            const bool wholeCell = cell.size() == matcher.needle().size();
            if (wholeCell || !rule.exactBoxChecked || cell == rule.boxText) {
                found = CellMatch{r, c, *at};
                return false;
            }
            return true;
        });
    });
    return found;
}

bool replaceInText(std::string& text, const TextMatcher& matcher, std::string_view newText, bool all)
{
    const auto first = matcher.find(text);
    if (!first)
        return false;
    if (text.size() == matcher.needle().size()) {
        text.assign(newText);
        return true;
    }
    const std::size_t needleBytes = matcher.needle().size();
    const std::size_t lastPosition = utf8Characters(text) - matcher.characters() + 1; // 1-based, fixed
    const std::size_t insertedCharacters = utf8Characters(newText);
    std::size_t position = 1;
    std::size_t byte = 0;
    bool replaced = false;
    for (auto hit = first; hit; hit = matcher.find(text, byte)) {
        position += utf8Characters(std::string_view(text).substr(byte, *hit - byte));
        byte = *hit;
        if (position > lastPosition)
            break;
        text.replace(byte, needleBytes, newText);
        replaced = true;
        if (!all)
            break;
        position += insertedCharacters;
        byte += newText.size();
        if (needleBytes == 0 && newText.empty()) {
            // Nothing found and nothing inserted: step on, or the empty match repeats for ever.
            if (byte >= text.size())
                break;
            position += 1;
            byte = nextCharacter(text, byte);
        }
    }
    return replaced;
}

bool replaceFrom(CellStore& store, std::string_view src, std::string_view newText, bool all, bool exact,
                 int startRecord, const ReplaceProgress& progress)
{
    const TextMatcher matcher(src, exact);
    bool replaced = false;
    std::string text;
    std::vector<std::pair<int, std::string>> changes;
    const int total = store.listCount();
    int done = 0;
    const auto visit = [&](int r) {
        if (progress && ++done % ReplaceProgressRecords == 0)
            progress(done, total);
        // The record's cells are read in place, so its new texts are written after the walk.
        changes.clear();
        const bool goOn = store.forEachCell(r, [&](int c, const CellView& v) {
            if (!matcher.find(v.Text))
                return true;
            text.assign(v.Text);
            if (!replaceInText(text, matcher, newText, all))
                return true;
            textrules::cutToCellLimit(text); // replacing again and again must not grow a cell without end
            changes.emplace_back(c, text);
            return all;
        });
        for (auto& [c, changedText] : changes) {
            Cell cell = store.cell(r, c);
            cell.Text = std::move(changedText);
            store.setCell(r, c, cell);
            replaced = true;
        }
        return goOn;
    };
    // Without `all` the wrap runs only while nothing was replaced, since the first replacement ends the scan.
    forEachRecordFrom(startRecord, store.listCount(), visit);
    if (progress && done >= ReplaceProgressRecords)
        progress(total, total);
    return replaced;
}
