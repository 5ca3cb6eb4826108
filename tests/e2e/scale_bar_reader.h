// Reads the scale bar in a screenshot or a saved picture, as a person would: the
// black bar's drawn length in pixels, and the length written beside it, told apart
// from the other round lengths by comparing the text with each of them drawn.
#pragma once

#include <QImage>
#include <QString>

struct ReadScaleBar {
    int pixels = 0;      // the bar's drawn length
    QString text;        // the label, "0.2 mm"
    double mismatch = 0; // how far the label's best drawing is from the pixels, 0 to 255
    QString error;       // why no bar was read (empty on success)
};

// Looks for the bar in the top right quarter of `picture` (a white box with a black
// bar in it). Drawing the candidate labels needs a QGuiApplication.
ReadScaleBar readScaleBar(const QImage& picture);
