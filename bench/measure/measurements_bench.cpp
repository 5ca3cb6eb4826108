// What a key costs with 1 and with 50 measurements on a 1440 x 1080 picture (a
// 1080-line screen): completing one (its patches kept), Backspace, the picture
// rebuilt with all of them (G), and the lengths burned in. Compare the 50 rows
// with the 1 rows, and with a frame period (33 ms at 30 frames a second). Memory
// is taken as the program takes it (every picture in a mapping of its own), so a
// fresh picture costs its page faults here too.
#include "measure/MeasurementList.h"

#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/rasterops.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <malloc.h>

namespace {

constexpr int kWidth = 1440, kHeight = 1080;

TJournalMeasurement line(int i) {
    TJournalMeasurement m;
    const int y = 60 + (i % 40) * 24, x = i < 40 ? 80 : 760;
    m.First = Point(x, y);
    m.Second = Point(x + 300 + i, y + 7);
    m.Millimetres = 0.5 + i / 100.0;
    return m;
}

struct Picture {
    TBitmap bitmap;
    TMeasurementList list;
    explicit Picture(int count) {
        bitmap.SetPixelFormat(pf32bit);
        bitmap.SetSize(kWidth, kHeight);
        for (int i = 0; i < count; ++i)
            add(i);
    }
    void add(int i) {
        // The view's snapshot of the picture at the first click, in its kept memory.
        raster::copyInto(bitmap.Canvas()->Image(), snapshot);
        drawMeasurementLine(bitmap.Canvas(), line(i));
        list.add(line(i), snapshot, bitmap.Canvas(), 1.0);
    }
    QImage snapshot;
};

// M, two clicks: the picture is copied at the first click, the patches cut at the second.
void BM_CompleteOne(benchmark::State& state) {
    Picture p(static_cast<int>(state.range(0)) - 1);
    for (auto _ : state) {
        p.add(p.list.count());
        state.PauseTiming();
        p.list.undo(p.bitmap.Canvas());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CompleteOne)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_Backspace(benchmark::State& state) {
    Picture p(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        p.list.undo(p.bitmap.Canvas());
        state.PauseTiming();
        p.add(p.list.count());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Backspace)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

// G or C: every measurement drawn again on the rebuilt picture.
void BM_Redraw(benchmark::State& state) {
    Picture p(static_cast<int>(state.range(0)));
    for (auto _ : state)
        p.list.redraw(p.bitmap.Canvas(), 1.0);
}
BENCHMARK(BM_Redraw)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_LengthLines(benchmark::State& state) {
    Picture p(static_cast<int>(state.range(0)));
    p.bitmap.Canvas()->Font.SetSize(14);
    for (auto _ : state)
        benchmark::DoNotOptimize(p.list.lengthLines(p.bitmap.Canvas(), kWidth - 20));
}
BENCHMARK(BM_LengthLines)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
