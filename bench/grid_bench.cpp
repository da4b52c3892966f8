// The grid's speed goals: a full redraw costs the same at 30 and at 500,000 records,
// one scroll step stays within a frame, and a search or a Replace All that finds
// nothing over 500,000 x 32 cells stays well under a second.
#include "benchsupport.h"
#include "grid/list.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

constexpr int kColumns = 32;
constexpr int kWidth = 1200;
constexpr int kHeight = 800;

// A grid of `records` x 32 columns, 100 pixels wide, every cell an 8-character text.
std::unique_ptr<List> makeGrid(int records)
{
    return makeFilledGrid(records, kColumns, kWidth, kHeight);
}

// Tables are built once per size and shared by the benchmarks.
List& grid(int records)
{
    static std::map<int, std::unique_ptr<List>> grids;
    auto& g = grids[records];
    if (!g)
        g = makeGrid(records);
    return *g;
}

void click(QWidget* w, QPoint at)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

void redraw(List& g, QImage& image)
{
    g.RenderColumn(-1);
    g.render(&image);
}

void BM_RenderAll(benchmark::State& state)
{
    List& g = grid(static_cast<int>(state.range(0)));
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        redraw(g, image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RenderAll)->Arg(30)->Arg(60)->Arg(500000)->Unit(benchmark::kMillisecond);

// The same with a record selected: the row of editors is drawn too.
void BM_RenderAllWithEditors(benchmark::State& state)
{
    List& g = grid(static_cast<int>(state.range(0)));
    g.SelectItem(10, 1, 0);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state)
        redraw(g, image);
    g.SelectItem(g.ListCount() + 1, 1); // hides them again
    g.iSelected = 0;
}
BENCHMARK(BM_RenderAllWithEditors)->Arg(500000)->Unit(benchmark::kMillisecond);

// One press of the down arrow (or, every other time, the up arrow) and the redraw it causes.
void BM_ArrowStep(benchmark::State& state)
{
    List& g = grid(500000);
    auto* down = g.findChild<QWidget*>("btnDol");
    auto* up = g.findChild<QWidget*>("btnGor");
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    bool goingDown = true;
    for (auto _ : state) {
        click(goingDown ? down : up, QPoint(8, 8));
        g.render(&image);
        goingDown = !goingDown;
    }
}
BENCHMARK(BM_ArrowStep)->Unit(benchmark::kMillisecond);

// A thumb moved to another place on its track and the redraw it causes.
void BM_ThumbMove(benchmark::State& state)
{
    List& g = grid(500000);
    auto* bar = g.findChild<QWidget*>("PicScrV");
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    int y = 40;
    for (auto _ : state) {
        click(bar, QPoint(8, y));
        g.render(&image);
        y = y > bar->height() - 60 ? 40 : y + 37;
    }
}
BENCHMARK(BM_ThumbMove)->Unit(benchmark::kMillisecond);

void BM_FindTextNothing(benchmark::State& state)
{
    List& g = grid(500000);
    const bool exact = state.range(0) != 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(g.FindText(QStringLiteral("zz999999"), exact));
}
BENCHMARK(BM_FindTextNothing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReplaceAllNothing(benchmark::State& state)
{
    List& g = grid(500000);
    const bool exact = state.range(0) != 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(g.FindAndReplaceText(QStringLiteral("zz999999"), QStringLiteral("x"), true, exact));
}
BENCHMARK(BM_ReplaceAllNothing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
