// The save paths at camera size (640 x 480) and screen size (1440 x 1080): the JPEG
// save against a direct libjpeg call on the same pixels, the BMP save against a
// plain write() of the same bytes, each pair timed alternately in one loop into
// the same folder, so that the reported ratio compares like with like.
#include "platform/vcl/bitmap.h"
#include "platform/vcl/jpeg.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>

namespace {

using Clock = std::chrono::steady_clock;

// A frame with gradients, edges and sensor noise, like a microscope picture.
void FillFrame(TBitmap& b) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> noise(-6, 6);
    for (int y = 0; y < b.Height(); ++y) {
        uchar* row = b.ScanLine(y);
        const int bpp = b.PixelFormat() == pf24bit ? 3 : 4;
        for (int x = 0; x < b.Width(); ++x) {
            const int tick = (x % 40) < 2 ? 90 : 0;
            const int base = 120 + (x * 60) / b.Width() - tick;
            for (int c = 0; c < 3; ++c)
                row[x * bpp + c] =
                    static_cast<uchar>(std::clamp(base + c * 15 + noise(rng), 0, 255));
        }
    }
}

// The reference: libjpeg to a stdio file with the same settings, nothing else.
void DirectLibjpeg(const TBitmap& b, const char* path) {
    FILE* f = std::fopen(path, "wb");
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = b.Width();
    cinfo.image_height = b.Height();
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 45, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(b.ScanLine(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
}

void PlainWrite(const QByteArray& bytes, const char* path) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n <= 0)
            break;
        p += n;
        left -= n;
    }
    ::close(fd);
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// CPU time of this thread: on a shared machine it shows the work done, while the
// wall time also holds waiting for the processor and the disk.
double ThreadCpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Times `ours` (the reported time) and `reference` alternately; the counters give
// the reference's mean time and the ratios of the two totals, wall and CPU.
template <typename Ours, typename Reference>
void Alternate(benchmark::State& state, Ours ours, Reference reference) {
    double oursTotal = 0, referenceTotal = 0, oursCpu = 0, referenceCpu = 0;
    for (auto _ : state) {
        const double c0 = ThreadCpuSeconds();
        auto t0 = Clock::now();
        reference();
        auto t1 = Clock::now();
        const double c1 = ThreadCpuSeconds();
        ours();
        auto t2 = Clock::now();
        const double c2 = ThreadCpuSeconds();
        referenceTotal += Seconds(t1 - t0);
        oursTotal += Seconds(t2 - t1);
        referenceCpu += c1 - c0;
        oursCpu += c2 - c1;
        state.SetIterationTime(Seconds(t2 - t1));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["reference_ms"] = referenceTotal / n * 1e3;
    state.counters["ratio"] = oursTotal / referenceTotal;
    state.counters["cpu_ratio"] = oursCpu / referenceCpu;
}

QTemporaryDir& Folder() {
    static QTemporaryDir dir(QDir::tempPath() + "/vcl_save_bench-XXXXXX");
    return dir;
}

void BM_JpegSave(benchmark::State& state) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    FillFrame(b);
    const QString ours = Folder().filePath("ours.jpg");
    const QByteArray reference = QFile::encodeName(Folder().filePath("reference.jpg"));
    TJPEGImage jpeg;
    jpeg.Assign(&b);
    jpeg.SaveToFile(ours);
    DirectLibjpeg(b, reference.constData());
    if (ReadAll(ours) != ReadAll(QString::fromLocal8Bit(reference))) {
        state.SkipWithError("the JPEG bytes differ from the direct libjpeg call");
        return;
    }
    Alternate(
        state,
        [&] {
            TJPEGImage j;
            j.Assign(&b);
            j.SaveToFile(ours);
        },
        [&] { DirectLibjpeg(b, reference.constData()); });
}

void BM_BmpSave(benchmark::State& state) {
    TBitmap b;
    b.SetPixelFormat(state.range(2) == 24 ? pf24bit : pf32bit);
    b.SetSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    FillFrame(b);
    const QString ours = Folder().filePath("ours.bmp");
    const QByteArray reference = QFile::encodeName(Folder().filePath("reference.bmp"));
    b.SaveToFile(ours);
    const QByteArray bytes = ReadAll(ours);
    Alternate(
        state, [&] { b.SaveToFile(ours); }, [&] { PlainWrite(bytes, reference.constData()); });
}

} // namespace

BENCHMARK(BM_JpegSave)
    ->Args({640, 480})
    ->Args({1440, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpSave)
    ->Args({640, 480, 24})
    ->Args({1440, 1080, 24})
    ->Args({1440, 1080, 32})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
