// Drawing of the stage micrometer slide with QPainter (once per view size) and
// the cheap per-frame path.
#include "platform/dshow/devices/sim/microscope_scene.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <random>

namespace devices {

namespace {

// Near-normal numbers, quickly: the sum of the four 16-bit parts of one splitmix64
// draw (Irwin-Hall), scaled to a standard deviation of one. It ends at 3.46
// deviations, which neither the slide's grain nor the sensor's noise misses, and
// costs a few nanoseconds where std::normal_distribution takes tens: the slide is
// drawn while the operator waits for the first picture.
class QuickGauss {
public:
    explicit QuickGauss(std::uint64_t seed) : state_(seed) {}
    double operator()() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        const std::uint64_t sum =
            (z & 0xFFFF) + ((z >> 16) & 0xFFFF) + ((z >> 32) & 0xFFFF) + (z >> 48);
        return (double(sum) - kMean) * kPerDeviation;
    }

private:
    static constexpr double kMean = 4 * 65535 / 2.0;
    // 1 / sqrt(4 * (65536^2 - 1) / 12)
    static constexpr double kPerDeviation = 1.0 / 37837.2270;
    std::uint64_t state_;
};

// Soft, large-scale unevenness of the slide and illumination, then fine grain.
void paintBackground(QImage& img, std::mt19937& rng) {
    const int w = img.width();
    const int h = img.height();
    img.fill(QColor(214, 214, 214));
    QPainter p(&img);
    // The glows fade to nothing at their edge: an antialiased edge would not show,
    // and would cost more than the rest of the slide.
    std::uniform_real_distribution<double> ux(0, w), uy(0, h), ur(0.05, 0.25), ua(-14, 10);
    for (int i = 0; i < 14; ++i) {
        const QPointF c(ux(rng), uy(rng));
        const double r = ur(rng) * w;
        const int a = static_cast<int>(ua(rng));
        QRadialGradient g(c, r);
        const int level = a < 0 ? 0 : 255;
        g.setColorAt(0, QColor(level, level, level, std::abs(a)));
        g.setColorAt(1, QColor(level, level, level, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, r, r);
    }
    // Dust and debris on the slide: small dark blobs, a few out of focus.
    p.setRenderHint(QPainter::Antialiasing);
    std::uniform_real_distribution<double> us(0.6, 3.2), ud(40, 150);
    for (int i = 0; i < w * h / 9000; ++i) {
        const QPointF c(ux(rng), uy(rng));
        const double r = us(rng) * w / 640.0;
        const int alpha = static_cast<int>(ud(rng));
        QRadialGradient g(c, r * 2.2);
        g.setColorAt(0, QColor(60, 60, 60, alpha));
        g.setColorAt(0.45, QColor(90, 90, 90, alpha / 2));
        g.setColorAt(1, QColor(120, 120, 120, 0));
        p.setBrush(g);
        p.drawEllipse(c, r * 2.2, r * 2.2);
    }
    // A faint scratch in the cover glass.
    QPen scratch(QColor(255, 255, 255, 60), 1.2 * w / 640.0);
    p.setPen(scratch);
    p.drawLine(QPointF(w * 0.1, h * 0.15), QPointF(w * 0.7, h * 0.28));
}

// `div` is one division (0.01 mm) in pixels; the other sizes follow `scale`.
void paintMicrometer(QImage& img, double scale, double div) {
    const int w = img.width();
    const int h = img.height();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The slide sits slightly askew on the stage.
    p.translate(w / 2.0, h * 0.56);
    p.rotate(-0.6);
    const double left = -50 * div;
    const QColor ink(38, 34, 30);
    const double line = std::max(1.0, 1.3 * scale);
    p.setPen(QPen(ink, line, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(left - 4 * div, 0), QPointF(left + 104 * div, 0));
    for (int i = 0; i <= 100; ++i) {
        const double x = left + i * div;
        const double len = (i % 10 == 0) ? 46 * scale : (i % 5 == 0) ? 32 * scale : 20 * scale;
        p.setPen(QPen(ink, i % 10 == 0 ? line * 1.3 : line, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(x, 0), QPointF(x, -len));
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::max(7, static_cast<int>(15 * scale)));
    p.setFont(font);
    p.setPen(ink);
    for (int i = 0; i <= 100; i += 10) {
        const double x = left + i * div;
        const QRectF box(x - 30 * scale, -46 * scale - 22 * scale, 60 * scale, 18 * scale);
        p.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, QString::number(i));
    }
    font.setPixelSize(std::max(6, static_cast<int>(12 * scale)));
    p.setFont(font);
    p.drawText(QPointF(left + 62 * div, 30 * scale), QStringLiteral("1 DIV = 0.01 mm"));
    // A calibration cross-hair circle etched beside the scale, as on real slides.
    p.setPen(QPen(ink, line));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(left - 7 * div, -24 * scale), 10 * scale, 10 * scale);
    p.drawLine(QPointF(left - 7 * div - 14 * scale, -24 * scale),
               QPointF(left - 7 * div + 14 * scale, -24 * scale));
    p.drawLine(QPointF(left - 7 * div, -38 * scale), QPointF(left - 7 * div, -10 * scale));
}

} // namespace

MicroscopeScene::MicroscopeScene(int width, int height)
    : width_(std::max(width, 2)), height_(std::max(height, 2)), margin_(std::max(4, width_ / 40)),
      stride_(width_ + 2 * margin_) {
    std::mt19937 rng(20261215u);
    const double scale = width_ / 640.0;
    QImage img(stride_, height_ + 2 * margin_, QImage::Format_RGB32);
    paintBackground(img, rng);
    paintMicrometer(img, scale, width_ / (100.0 * kFieldWidthMm));
    slide_.resize(std::size_t(stride_) * (height_ + 2 * margin_));
    QuickGauss gauss(rng());
    constexpr double kGrain = 4.0;
    for (int y = 0; y < img.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < stride_; ++x) {
            // Paper-like grain of the slide, part of the scene (it drifts with it).
            const int v = qGray(src[x]) + static_cast<int>(kGrain * gauss());
            slide_[std::size_t(y) * stride_ + x] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
        }
    }
    // Illumination falls off toward the edge of the field, fixed to the sensor.
    gain_.resize(std::size_t(width_) * height_);
    const double cx = (width_ - 1) / 2.0, cy = (height_ - 1) / 2.0;
    const double r2max = cx * cx + cy * cy;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            const double r2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / r2max;
            const double g = 1.08 - 0.38 * r2 * r2 - 0.12 * r2; // 0.58 to 1.08
            gain_[std::size_t(y) * width_ + x] = static_cast<std::uint16_t>(g * 256 + 0.5);
        }
    noise_.resize(std::size_t(1) << 18);
    constexpr double kSensorNoise = 2.6;
    for (auto& n : noise_)
        n = static_cast<std::int8_t>(std::floor(kSensorNoise * gauss() + 0.5));
    for (int g = 0; g < 256; ++g) {
        // A halogen lamp: warm, a little less blue.
        tintR_[g] = static_cast<std::uint8_t>(std::min(255, g * 255 / 246));
        tintG_[g] = static_cast<std::uint8_t>(g * 246 / 255);
        tintB_[g] = static_cast<std::uint8_t>(g * 214 / 255);
    }
}

void MicroscopeScene::Render(double t, std::uint32_t frameNumber, std::uint8_t* grey) const {
    // Slow drift of the stage and a slight breathing of the lamp.
    const double m = margin_ * 0.8;
    const double dx = m * (0.55 * std::sin(t * 0.23) + 0.25 * std::sin(t * 0.71 + 1.3));
    const double dy = m * (0.45 * std::sin(t * 0.17 + 0.4) + 0.2 * std::sin(t * 0.53));
    const int lamp = static_cast<int>(std::lround(256 * (1.0 + 0.012 * std::sin(t * 2.1))));
    const double ox = margin_ + dx, oy = margin_ + dy;
    const int ix = static_cast<int>(std::floor(ox)), iy = static_cast<int>(std::floor(oy));
    const int fx = static_cast<int>((ox - ix) * 256), fy = static_cast<int>((oy - iy) * 256);
    const int w00 = (256 - fx) * (256 - fy), w01 = fx * (256 - fy);
    const int w10 = (256 - fx) * fy, w11 = fx * fy;
    const std::size_t mask = noise_.size() - 1;
    std::size_t noiseAt = (std::size_t(frameNumber) * 2654435761u) & mask;
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* r0 = slide_.data() + std::size_t(y + iy) * stride_ + ix;
        const std::uint8_t* r1 = r0 + stride_;
        const std::uint16_t* gain = gain_.data() + std::size_t(y) * width_;
        std::uint8_t* out = grey + std::size_t(y) * width_;
        // Rows start at scattered places of the noise table so no pattern shows.
        noiseAt = (noiseAt + 7919 * 31) & mask;
        for (int x = 0; x < width_; ++x) {
            const int v = (r0[x] * w00 + r0[x + 1] * w01 + r1[x] * w10 + r1[x + 1] * w11) >> 16;
            int lit = (v * gain[x] * lamp) >> 16;
            lit += noise_[(noiseAt + x) & mask];
            out[x] = static_cast<std::uint8_t>(lit < 0 ? 0 : lit > 255 ? 255 : lit);
        }
    }
}

} // namespace devices
