// The simulated microscope's picture: a stage micrometer (1 mm in 100 divisions,
// numbered every 10) on a textured slide under uneven illumination, drifting
// slightly with sensor noise. Everything costly is drawn once per size; a frame
// is one bilinear shift, a vignette gain and table noise over the grey plane.
// The field is that of the measurement view's second lens ("250X", 0.3 mm a fifth
// of the height): 1.5 mm high and, as the view is 4/3 as wide, 2.0 mm wide, so
// 1 mm of the micrometer spans 320 pixels of a 640 x 480 frame.
#pragma once

#include <cstdint>
#include <vector>

namespace devices {

class MicroscopeScene {
public:
    // Width and height of the field of view in millimetres, whatever the frame size.
    static constexpr double kFieldWidthMm = 2.0;
    static constexpr double kFieldHeightMm = 1.5;

    // Draws the slide for a view of width x height (once; a few milliseconds).
    MicroscopeScene(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }

    // The grey picture at time t (seconds) into grey (width * height bytes, top-down).
    void Render(double t, std::uint32_t frameNumber, std::uint8_t* grey) const;

    // The warm tint of the lamp: grey level -> R, G, B.
    const std::uint8_t* tintR() const { return tintR_; }
    const std::uint8_t* tintG() const { return tintG_; }
    const std::uint8_t* tintB() const { return tintB_; }

private:
    int width_;
    int height_;
    int margin_;
    int stride_;                      // width_ + 2 * margin_
    std::vector<std::uint8_t> slide_; // (width + 2m) x (height + 2m)
    std::vector<std::uint16_t> gain_; // vignette, 8.8 fixed point, one per view pixel
    std::vector<std::int8_t> noise_;  // zero-mean sensor noise, power-of-two length
    std::uint8_t tintR_[256];
    std::uint8_t tintG_[256];
    std::uint8_t tintB_[256];
};

} // namespace devices
