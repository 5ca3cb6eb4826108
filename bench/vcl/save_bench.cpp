// The save commands' two paths on a simulated microscope frame, at camera size
// (640 x 480) and screen size (1440 x 1080): the JPEG save (TJPEGImage from the
// bitmap, quality 45) against a direct libjpeg call on the same pixels, and the BMP
// save against a plain write() of the same bytes into the same folder. Each pair is
// timed alternately in one loop; "ratio" and "cpu_ratio" are ours over the
// reference. Before timing, the JPEG file must equal both the direct call's and what
// cjpeg -quality 45 makes of the same pixels. Last, the "Max. size" save of a
// picture already resampled against resampling it again first.
#include "platform/dshow/devices/sim/microscope_scene.h"
#include "platform/imaging/stretch.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/jpeg.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>

namespace {

using Clock = std::chrono::steady_clock;

// The microscope's stage micrometer under its warm lamp, as the camera shows it.
void drawMicroscopeFrame(TBitmap& b) {
    devices::MicroscopeScene scene(b.Width(), b.Height());
    std::vector<std::uint8_t> grey(static_cast<size_t>(b.Width()) * b.Height());
    scene.Render(1.25, 37, grey.data());
    for (int y = 0; y < b.Height(); ++y) {
        uchar* row = b.ScanLine(y);
        for (int x = 0; x < b.Width(); ++x) {
            const std::uint8_t g = grey[static_cast<size_t>(y) * b.Width() + x];
            row[3 * x] = scene.tintB()[g];
            row[3 * x + 1] = scene.tintG()[g];
            row[3 * x + 2] = scene.tintR()[g];
        }
    }
    b.Changed();
}

// The reference: libjpeg to a stdio file with the same settings, nothing else.
void directLibjpeg(const TBitmap& b, const char* path) {
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(b.Width());
    cinfo.image_height = static_cast<JDIMENSION>(b.Height());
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

void plainWrite(const QByteArray& bytes, const char* path) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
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

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What cjpeg -quality 45 makes of the bitmap's pixels (written as a PPM); empty
// when cjpeg cannot be run.
QByteArray cjpegOf(const TBitmap& b, const QString& folder) {
    QByteArray ppm = QByteArray("P6\n") + QByteArray::number(b.Width()) + ' ' +
                     QByteArray::number(b.Height()) + "\n255\n";
    for (int y = 0; y < b.Height(); ++y) {
        const uchar* row = b.ScanLine(y);
        for (int x = 0; x < b.Width(); ++x) {
            const char rgb[3] = {static_cast<char>(row[3 * x + 2]),
                                 static_cast<char>(row[3 * x + 1]), static_cast<char>(row[3 * x])};
            ppm.append(rgb, 3);
        }
    }
    QFile in(folder + "/frame.ppm");
    if (!in.open(QIODevice::WriteOnly) || in.write(ppm) != ppm.size())
        return {};
    in.close();
    QProcess cjpeg;
    cjpeg.start("cjpeg", {"-quality", "45", "-outfile", folder + "/cjpeg.jpg", in.fileName()});
    if (!cjpeg.waitForFinished(30000) || cjpeg.exitCode() != 0)
        return {};
    return readAll(folder + "/cjpeg.jpg");
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// CPU time of this thread: on a shared machine it shows the work done, while the
// wall time also holds waiting for the processor and the disk.
double threadCpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Times `ours` (the reported time) and `reference` alternately; the counters give
// the reference's mean time and the ratios of the two totals, wall and CPU.
template <typename Ours, typename Reference>
void alternate(benchmark::State& state, Ours ours, Reference reference) {
    double oursTotal = 0, referenceTotal = 0, oursCpu = 0, referenceCpu = 0;
    for (auto _ : state) {
        const double c0 = threadCpuSeconds();
        const auto t0 = Clock::now();
        reference();
        const auto t1 = Clock::now();
        const double c1 = threadCpuSeconds();
        ours();
        const auto t2 = Clock::now();
        const double c2 = threadCpuSeconds();
        referenceTotal += seconds(t1 - t0);
        oursTotal += seconds(t2 - t1);
        referenceCpu += c1 - c0;
        oursCpu += c2 - c1;
        state.SetIterationTime(seconds(t2 - t1));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["reference_ms"] = referenceTotal / n * 1e3;
    state.counters["ratio"] = oursTotal / referenceTotal;
    state.counters["cpu_ratio"] = oursCpu / referenceCpu;
}

QTemporaryDir& folder() {
    static QTemporaryDir dir(QDir::tempPath() + "/save_bench-XXXXXX");
    return dir;
}

void BM_SaveJpeg(benchmark::State& state) {
    TBitmap frame;
    frame.SetPixelFormat(pf24bit);
    frame.SetSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    drawMicroscopeFrame(frame);
    const QString ours = folder().filePath("ours.jpg");
    const QString reference = folder().filePath("reference.jpg");
    const QByteArray referencePath = QFile::encodeName(reference);
    auto save = [&] {
        TJPEGImage jpeg;
        jpeg.Assign(&frame);
        jpeg.CompressionQuality = 45;
        jpeg.Compress();
        jpeg.SaveToFile(ours);
    };
    save();
    directLibjpeg(frame, referencePath.constData());
    if (readAll(ours) != readAll(reference)) {
        state.SkipWithError("the saved JPEG differs from the direct libjpeg call");
        return;
    }
    const QByteArray cjpeg = cjpegOf(frame, folder().path());
    if (cjpeg.isEmpty()) {
        state.SkipWithError("cjpeg could not be run");
        return;
    }
    if (readAll(ours) != cjpeg) {
        state.SkipWithError("the saved JPEG differs from cjpeg -quality 45");
        return;
    }
    alternate(state, save, [&] { directLibjpeg(frame, referencePath.constData()); });
}

void BM_SaveBmp(benchmark::State& state) {
    TBitmap frame;
    frame.SetPixelFormat(state.range(2) == 24 ? pf24bit : pf32bit);
    frame.SetSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    TBitmap drawn;
    drawn.SetPixelFormat(pf24bit);
    drawn.SetSize(frame.Width(), frame.Height());
    drawMicroscopeFrame(drawn);
    frame.setImage(drawn.Image(), frame.PixelFormat());
    const QString ours = folder().filePath("ours.bmp");
    const QByteArray reference = QFile::encodeName(folder().filePath("reference.bmp"));
    frame.SaveToFile(ours);
    const QByteArray bytes = readAll(ours);
    alternate(
        state, [&] { frame.SaveToFile(ours); }, [&] { plainWrite(bytes, reference.constData()); });
}

// A "Max. size" JPEG save after Freeze: the picture the measurement view already
// resampled is written as it is (ours), against resampling the 640 x 480 frame to
// the screen again before the same save (the reference: how the save used to run).
void BM_SaveMaxSizeJpeg(benchmark::State& state) {
    TBitmap frame;
    frame.SetPixelFormat(pf24bit);
    frame.SetSize(640, 480);
    drawMicroscopeFrame(frame);
    const int h = static_cast<int>(state.range(0)), w = 4 * h / 3;
    auto resample = [&](TBitmap& screen) {
        QImage scaled;
        Stretch(w, h, sfSpline, 0, frame.Image(), scaled);
        screen.setImage(scaled, pf32bit);
    };
    TBitmap kept;
    resample(kept);
    const QString path = folder().filePath("max.jpg");
    auto save = [&](const TBitmap& picture) {
        TJPEGImage jpeg;
        jpeg.Assign(&picture);
        jpeg.CompressionQuality = 45;
        jpeg.Compress();
        jpeg.SaveToFile(path);
    };
    alternate(
        state, [&] { save(kept); },
        [&] {
            TBitmap again;
            resample(again);
            save(again);
        });
}

} // namespace

BENCHMARK(BM_SaveMaxSizeJpeg)->Arg(768)->Arg(1080)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveJpeg)
    ->Args({640, 480})
    ->Args({1440, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The frame as grabbed is 24 bits; the screen-size picture is 32 bits (and 24 for
// comparison).
BENCHMARK(BM_SaveBmp)
    ->Args({640, 480, 24})
    ->Args({1440, 1080, 24})
    ->Args({1440, 1080, 32})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Bitmaps carry a canvas with a font, which needs a GUI application; no window is
// shown, so the offscreen platform serves.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
