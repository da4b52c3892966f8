#include "dbfile/cellblocks.h"

#include "dbfile/cellline.h"
#include "dbfile/celltext.h"
#include "table/textcodec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dbfile {

namespace {

constexpr int kMostThreads = 4;

// Gathers the whole lines of a block into runs of one record, each packed at its end.
class RunBuilder {
  public:
    RunBuilder(CellBlock& block, int records, int columns) : block_(block), records_(records), columns_(columns) {}

    // `text` without its line end; `begin` where the line starts in the block; `ascii`:
    // every byte of the line is ASCII, so that its text needs no look.
    [[gnu::always_inline]] void line(std::string_view text, const char* begin, bool ascii)
    {
        // The usual line is read inline, so that its values stay in registers.
        CellLine c;
        if (detail::readPlainCellLine(text, records_, columns_, c, memo_))
            take(c, begin, ascii);
        else
            takeAny(text, begin, ascii);
    }

    void damagedLine() { ++damagedLines_; }

    // Ends the run at `end`, the start of the next line.
    void finish(const char* end);

  private:
    [[gnu::noinline]] void takeAny(std::string_view text, const char* begin, bool ascii)
    {
        take(readAnyCellLine(text, records_, columns_), begin, ascii);
    }

    [[gnu::always_inline]] void take(const CellLine& c, const char* begin, bool ascii)
    {
        switch (c.kind) {
        case CellLine::Kind::Damaged:
            ++damagedLines_;
            return;
        case CellLine::Kind::Outside:
            ++cellsOutside_;
            return;
        case CellLine::Kind::Unseen:
            return;
        case CellLine::Kind::Cell:
            break;
        }
        if (c.record != record_) {
            finish(begin);
            record_ = c.record;
            runBegin_ = begin;
        }
        std::string_view text = c.text;
        bool keptAsUtf8 = false;
        if ((c.known & CellLine::Text) != 0) {
            ++cells_;
            if (!ascii) {
                const long long valid = texts_.validUtf8;
                text = keptCellText<true>(c.text, texts_, scratch_);
                keptAsUtf8 = texts_.validUtf8 != valid;
            }
        }
        if (c.known != CellLine::Every) {
            replay_ = true;
            return;
        }
        // A cell that does not follow the run's last one (out of order, or given twice):
        // the run is read line by line instead.
        if (!packer_.addOverreading(c.column, CellView{text, c.colour, c.bold, c.itallic, c.underlined})) {
            replay_ = true;
            return;
        }
        setColumns_ |= 1U << (c.column - 1);
        utf8Texts_ |= keptAsUtf8 ? 1U << (c.column - 1) : 0;
        withText_ += text.empty() ? 0 : 1;
    }

    CellBlock& block_;
    const int records_;
    const int columns_;
    std::string scratch_; // a text converted to UTF-8
    CellStore::Packer packer_;
    detail::LineMemo memo_;
    std::uint32_t setColumns_ = 0;
    std::uint32_t utf8Texts_ = 0;
    int withText_ = 0; // cells of the run that hold a text
    int record_ = 0;   // 0: no run yet
    const char* runBegin_ = nullptr;
    bool replay_ = false;
    std::int64_t cells_ = 0;
    std::int64_t damagedLines_ = 0;
    std::int64_t cellsOutside_ = 0;
    TextCounts texts_; // of the run: lines read alone later are counted then
};

void RunBuilder::finish(const char* end)
{
    if (record_ != 0 && replay_) {
        block_.runs.push_back({record_, 0, -1, std::string_view(runBegin_, static_cast<std::size_t>(end - runBegin_))});
    } else {
        if (record_ != 0)
            block_.runs.push_back({record_, setColumns_, packer_.take(block_.packed), {}, withText_, utf8Texts_});
        block_.cells += cells_;
        block_.damagedLines += damagedLines_;
        block_.cellsOutside += cellsOutside_;
        block_.texts.add(texts_);
    }
    packer_.clear();
    setColumns_ = 0;
    utf8Texts_ = 0;
    withText_ = 0;
    record_ = 0;
    replay_ = false;
    cells_ = damagedLines_ = cellsOutside_ = 0;
    texts_ = {};
}

// Calls each(line's first byte, its line feed, whether its bytes are all ASCII) for the
// lines in [begin, end), in order. Line feeds and bytes past ASCII are found 64 bytes at a
// time where the processor allows.
template <typename Each> [[gnu::always_inline]] inline void forEachLine(const char* begin, const char* end, Each&& each)
{
    const char* line = begin;
    const char* at = begin;
    bool lineHigh = false; // a byte past ASCII in the line so far, before `at`
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const auto load = [&](int offset) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + offset)); };
    const auto feeds = [&](int offset) {
        return static_cast<std::uint64_t>(
            static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(offset), lf))));
    };
    const auto highs = [&](int offset) {
        return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(load(offset))));
    };
    for (; end - at >= 64; at += 64) {
        std::uint64_t found = feeds(0) | feeds(16) << 16 | feeds(32) << 32 | feeds(48) << 48;
        std::uint64_t high = highs(0) | highs(16) << 16 | highs(32) << 32 | highs(48) << 48;
        for (; found != 0; found &= found - 1) {
            const int feed = std::countr_zero(found);
            const std::uint64_t upToFeed = (std::uint64_t{2} << feed) - 1; // wraps to every bit for bit 63
            each(line, at + feed, !lineHigh && (high & upToFeed) == 0);
            high &= ~upToFeed;
            lineHigh = false;
            line = at + feed + 1;
        }
        lineHigh = lineHigh || high != 0;
    }
#endif
    for (const char* feed;
         (feed = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at))));) {
        each(line, feed, !lineHigh && isAscii(std::string_view(at, static_cast<std::size_t>(feed - at))));
        lineHigh = false;
        line = at = feed + 1;
    }
}

void takeApartLines(CellBlock& block, int records, int columns)
{
    const char* const data = block.bytes.get();
    const auto* first = static_cast<const char*>(std::memchr(data, '\n', block.size));
    block.hasLineEnd = first != nullptr;
    if (first == nullptr)
        return;
    const auto* last = static_cast<const char*>(memrchr(data, '\n', block.size));
    block.head = std::string_view(data, static_cast<std::size_t>(first + 1 - data));
    block.tail = std::string_view(last + 1, static_cast<std::size_t>(data + block.size - last - 1));
    RunBuilder runs(block, records, columns);
    forEachLine(first + 1, last + 1, [&](const char* begin, const char* lf, bool ascii) {
        const char* stop = lf > begin && lf[-1] == '\r' ? lf - 1 : lf;
        if (stop - begin > static_cast<std::ptrdiff_t>(MaxCellLineBytes))
            runs.damagedLine();
        else if (stop > begin)
            runs.line(std::string_view(begin, static_cast<std::size_t>(stop - begin)), begin, ascii);
    });
    runs.finish(last + 1);
}

} // namespace

CellBlocks::CellBlocks(const ByteSource& source, std::uint64_t from, int records, int columns, BlockSplit split)
    : source_(source), from_(from), records_(records), columns_(columns),
      blockSize_(std::max<std::size_t>(split.blockSize, 1)),
      work_([this](CellBlock& block, std::size_t index) { fill(block, index); }, threadsFor(source, from, split),
            OrderedWork<CellBlock>::Unknown, [](const CellBlock& block) { return block.size == 0; })
{
}

int CellBlocks::threadsFor(const ByteSource& source, std::uint64_t from, BlockSplit split)
{
    if (split.threads >= 0)
        return split.threads;
    const std::uint64_t length = source.length() > from ? source.length() - from : 0;
    const std::size_t blockSize = std::max<std::size_t>(split.blockSize, 1);
    const int cores = static_cast<int>(std::min<unsigned>(std::thread::hardware_concurrency(), kMostThreads));
    return length > 2 * blockSize && cores > 1 ? cores : 0;
}

// Block k runs from the k-th multiple of the block size on (the first from `from_`).
void CellBlocks::fill(CellBlock& block, std::size_t index) const
{
    const std::uint64_t base = from_ - from_ % blockSize_;
    const std::uint64_t begin = std::max(from_, base + index * blockSize_);
    const std::uint64_t end = base + (index + 1) * blockSize_;
    const auto size = static_cast<std::size_t>(end - begin);
    if (block.capacity < size) {
        block.bytes = std::make_unique<char[]>(size + TextPadding);
        block.capacity = size;
    }
    block.runs.clear();
    block.packed.clear();
    block.head = block.tail = {};
    block.hasLineEnd = false;
    block.texts = {};
    block.cells = block.damagedLines = block.cellsOutside = 0;
    block.error.clear();
    block.size = source_.readAt(block.bytes.get(), size, begin, block.error);
    block.end = begin + block.size;
    takeApartLines(block, records_, columns_);
}

CellBlock* CellBlocks::next()
{
    CellBlock* block = work_.next();
    if (block->size > 0)
        return block;
    error_ = block->error;
    return nullptr;
}

} // namespace dbfile
