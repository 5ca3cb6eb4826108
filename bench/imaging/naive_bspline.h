// The yardstick Stretch is measured against in the same run: the cubic
// B-spline resampling written the plain way, in double precision, one channel
// and one tap at a time.
#pragma once

#include <QImage>

namespace imagingbench {

// source (RGB888) resampled to width x height into target (RGB32), with the
// same pixel mapping, edge handling and support as Stretch's filter 4.
void naiveBsplineStretch(const QImage& source, int width, int height, QImage& target);

} // namespace imagingbench
