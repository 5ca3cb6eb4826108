// The frames the fake camera sends: the pattern of camera_pattern.h as YUYV or
// as JPEG, made once per format and size (the camera runs emulated, and the
// driver waits for a stream's first frame) with only the counter cells redone.
#pragma once

#include "camera_pattern.h"

#include <cstdint>
#include <map>
#include <vector>

namespace kcam {

enum class Fmt { Yuyv, Mjpg };

struct Size {
    int w, h;
};

std::vector<std::uint8_t> encodeJpeg(const std::vector<std::uint8_t>& rgb, int w, int h);

// The frames of one stream: the picture is made once, and each frame only
// rewrites its counter cells (and, for MJPG, is encoded once per counter value).
class Frames {
public:
    Frames(Fmt fmt, Size size) : fmt_(fmt), w_(size.w), h_(size.h), rgb_(std::size_t(w_) * h_ * 3) {
        paint(0, h_, w_, 0, false);
        if (fmt_ == Fmt::Yuyv) {
            yuyv_.resize(std::size_t(w_) * h_ * 2);
            convertRows(h_, w_);
        }
    }
    const std::vector<std::uint8_t>& get(std::uint32_t k, bool poison) {
        if (poison) {
            if (poison_.empty()) {
                std::vector<std::uint8_t> keep = rgb_;
                paint(0, h_, w_, k, true);
                if (fmt_ == Fmt::Mjpg) {
                    poison_ = encodeJpeg(rgb_, w_, h_);
                } else {
                    std::vector<std::uint8_t> keepYuyv = yuyv_;
                    convertRows(h_, w_);
                    poison_.swap(yuyv_);
                    yuyv_.swap(keepYuyv);
                }
                rgb_.swap(keep);
            }
            return poison_;
        }
        const int cellsH = kCell, cellsW = kCounterCells * kCell;
        if (fmt_ == Fmt::Mjpg) {
            auto& jpeg = jpegs_[k & 0xff];
            if (jpeg.empty()) {
                paint(0, cellsH, cellsW, k, false);
                jpeg = encodeJpeg(rgb_, w_, h_);
            }
            return jpeg;
        }
        paint(0, cellsH, cellsW, k, false);
        convertRows(cellsH, cellsW);
        return yuyv_;
    }

private:
    void paint(int y0, int y1, int x1, std::uint32_t k, bool poison) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < x1; ++x) {
                const Rgb p = poison ? kPoison : patternPixel(x, y, w_, h_, k);
                std::uint8_t* d = &rgb_[(std::size_t(y) * w_ + x) * 3];
                d[0] = p.r, d[1] = p.g, d[2] = p.b;
            }
    }
    void convertRows(int y1, int x1) { // rows 0..y1, columns 0..x1 (even)
        for (int y = 0; y < y1; ++y)
            for (int x = 0; x < x1; x += 2) {
                const std::size_t i = std::size_t(y) * w_ + x;
                const std::uint8_t* p = &rgb_[i * 3];
                kcam::toYuyv({p[0], p[1], p[2]}, {p[3], p[4], p[5]}, &yuyv_[i * 2]);
            }
    }

    const Fmt fmt_;
    const int w_, h_;
    std::vector<std::uint8_t> rgb_, yuyv_, poison_;
    std::map<std::uint32_t, std::vector<std::uint8_t>> jpegs_;
};

// The frames of a format and size, made on first use and kept.
Frames& framesOf(Fmt fmt, Size size);

} // namespace kcam
