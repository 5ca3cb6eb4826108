// The save commands' two paths on a simulated microscope frame, at camera size
// (640 x 480) and screen size (1440 x 1080): the JPEG save (TJPEGImage from the
// bitmap, quality 45) against a direct libjpeg call on the same pixels, and the
// BMP save against a plain write() of the same bytes into the same folder. Each
// pair is timed alternately; the "ratio" counter is ours over the reference.
// Before timing, the JPEG file must equal what cjpeg -quality 45 makes of the
// same pixels.
#include "platform/dshow/devices/sim/microscope_scene.h"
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
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>

namespace {

using Clock = std::chrono::steady_clock;

// The microscope's stage micrometer under its warm lamp, as the camera shows it.
void DrawMicroscopeFrame(TBitmap& b) {
    devices::MicroscopeScene scene(b.Width(), b.Height());
    std::vector<std::uint8_t> grey(static_cast<size_t>(b.Width()) * b.Height());
    scene.Render(1.25, 37, grey.data());
    for (int y = 0; y < b.Height(); ++y) {
        uchar* row = b.ScanLine(y);
        for (int x = 0; x < b.Width(); ++x) {
            const std::uint8_t g = grey[static_cast<size_t>(y) * b.Width() + x];
            row[3 * x] = scene.TintB()[g];
            row[3 * x + 1] = scene.TintG()[g];
            row[3 * x + 2] = scene.TintR()[g];
        }
    }
    b.Changed();
}

void DirectLibjpeg(const TBitmap& b, const char* path) {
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

void PlainWrite(const QByteArray& bytes, const char* path) {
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

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What cjpeg -quality 45 makes of the bitmap's pixels (written as a PPM); empty
// when cjpeg cannot be run.
QByteArray CjpegOf(const TBitmap& b, const QString& folder) {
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
    return ReadAll(folder + "/cjpeg.jpg");
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

template <typename Ours, typename Reference>
void Alternate(benchmark::State& state, Ours ours, Reference reference) {
    double oursTotal = 0, referenceTotal = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        reference();
        const auto t1 = Clock::now();
        ours();
        const auto t2 = Clock::now();
        referenceTotal += Seconds(t1 - t0);
        oursTotal += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t2 - t1));
    }
    state.counters["reference_ms"] = referenceTotal / static_cast<double>(state.iterations()) * 1e3;
    state.counters["ratio"] = oursTotal / referenceTotal;
}

QTemporaryDir& Folder() {
    static QTemporaryDir dir(QDir::tempPath() + "/app_save_bench-XXXXXX");
    return dir;
}

void BM_SaveJpeg(benchmark::State& state) {
    TBitmap frame;
    frame.SetPixelFormat(pf24bit);
    frame.SetSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    DrawMicroscopeFrame(frame);
    const QString ours = Folder().filePath("ours.jpg");
    const QByteArray reference = QFile::encodeName(Folder().filePath("reference.jpg"));
    auto save = [&] {
        TJPEGImage jpeg;
        jpeg.Assign(&frame);
        jpeg.CompressionQuality = 45;
        jpeg.Compress();
        jpeg.SaveToFile(ours);
    };
    save();
    const QByteArray cjpeg = CjpegOf(frame, Folder().path());
    if (cjpeg.isEmpty()) {
        state.SkipWithError("cjpeg could not be run");
        return;
    }
    if (ReadAll(ours) != cjpeg) {
        state.SkipWithError("the saved JPEG differs from cjpeg -quality 45");
        return;
    }
    Alternate(state, save, [&] { DirectLibjpeg(frame, reference.constData()); });
}

void BM_SaveBmp(benchmark::State& state) {
    TBitmap frame;
    frame.SetPixelFormat(state.range(2) == 24 ? pf24bit : pf32bit);
    frame.SetSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    TBitmap drawn;
    drawn.SetPixelFormat(pf24bit);
    drawn.SetSize(frame.Width(), frame.Height());
    DrawMicroscopeFrame(drawn);
    frame.SetImage(drawn.Image(), frame.PixelFormat());
    const QString ours = Folder().filePath("ours.bmp");
    const QByteArray reference = QFile::encodeName(Folder().filePath("reference.bmp"));
    frame.SaveToFile(ours);
    const QByteArray bytes = ReadAll(ours);
    Alternate(
        state, [&] { frame.SaveToFile(ours); }, [&] { PlainWrite(bytes, reference.constData()); });
}

} // namespace

BENCHMARK(BM_SaveJpeg)
    ->Args({640, 480})
    ->Args({1440, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The frame as grabbed is 24 bits, the screen-size picture 32 bits.
BENCHMARK(BM_SaveBmp)
    ->Args({640, 480, 24})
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
