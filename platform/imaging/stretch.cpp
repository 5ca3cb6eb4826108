// Stretch: weight tables for both directions, then source rows through the row
// pass into a small ring of intermediate rows, each output row made from the
// ring by the column pass. The ring holds only the rows one output row needs,
// so a 4K result never needs a full-size intermediate picture.
#include "platform/imaging/stretch.h"

#include "platform/imaging/contributions.h"
#include "platform/imaging/kernels.h"

#include <new>
#include <vector>

namespace {

using imaging::detail::SourceLayout;

// Formats whose rows the kernels read directly; the rest go through Qt's
// conversion to RGB32 first.
bool directLayout(QImage::Format format, SourceLayout* layout) {
    switch (format) {
    case QImage::Format_RGB32:
        *layout = SourceLayout::Bgrx;
        return true;
    case QImage::Format_RGB888:
        *layout = SourceLayout::Rgb;
        return true;
    case QImage::Format_BGR888:
        *layout = SourceLayout::Bgr;
        return true;
    default:
        return false;
    }
}

// Every allocation happens before the first pixel of result is written.
void resample(const QImage& source, SourceLayout layout, const imaging::FilterInfo& filter,
              double support, QImage& result) {
    using namespace imaging;
    const int srcWidth = source.width();
    const int srcHeight = source.height();
    const int dstWidth = result.width();
    const int dstHeight = result.height();

    const Contributions columns = computeContributions(srcWidth, dstWidth, filter, support, 4);
    const Contributions rows = computeContributions(srcHeight, dstHeight, filter, support, 2);
    const std::vector<int16_t> columnPairs = pairWeights(columns);

    const detail::Kernels& kernels = detail::activeKernels();
    detail::RowPass pass;
    pass.dstWidth = dstWidth;
    pass.stride = columns.stride;
    pass.first = columns.first.data();
    pass.weights = columns.weights.data();
    pass.pairWeights = columnPairs.data();

    // The row pass reads whole groups of taps; the zero tail keeps those reads
    // inside the buffer and their values defined.
    std::vector<uint8_t> bgra(static_cast<size_t>(srcWidth + columns.stride) * 4, 0);

    const int values = dstWidth * 4;
    // Ring rows a whole number of cache lines apart.
    const size_t ringStride = (static_cast<size_t>(values) + 31) / 32 * 32;
    const int ringRows = rows.maxCount;
    std::vector<int16_t> ring(ringStride * ringRows, 0);
    std::vector<int> ringHolds(ringRows, -1); // source row in each ring slot
    std::vector<const int16_t*> window(rows.maxCount);

    uchar* dst = result.bits();
    const qsizetype dstLine = result.bytesPerLine();
    for (int y = 0; y < dstHeight; ++y) {
        const int first = rows.first[y];
        const int count = rows.count[y];
        for (int k = 0; k < count; ++k) {
            const int srcRow = first + k;
            const int slot = srcRow % ringRows;
            int16_t* inter = &ring[slot * ringStride];
            if (ringHolds[slot] != srcRow) {
                kernels.toBgra(source.constScanLine(srcRow), layout, srcWidth, bgra.data());
                kernels.rowPass(bgra.data(), pass, inter);
                ringHolds[slot] = srcRow;
            }
            window[k] = inter;
        }
        kernels.columnPass(window.data(), &rows.weights[static_cast<size_t>(y) * rows.stride],
                           count, values, dst + y * dstLine);
    }
}

} // namespace

bool Stretch(int NewWidth, int NewHeight, int Filter, double Radius, const QImage& Source,
             QImage& Target) {
    const imaging::FilterInfo* filter = imaging::filterInfo(Filter);
    if (Source.isNull() || NewWidth <= 0 || NewHeight <= 0 || filter == nullptr)
        return false;
    // Every filter is zero beyond its own support, so a wider radius would
    // only add zero taps; capping it also keeps absurd radii from looping.
    const double support =
        (Radius > 0.0 && Radius < filter->defaultSupport) ? Radius : filter->defaultSupport;

    // A shallow copy keeps the source alive and unchanged even when Target is
    // the same picture, or shares its data.
    QImage source = Source;
    SourceLayout layout;
    if (!directLayout(source.format(), &layout)) {
        source = source.convertToFormat(QImage::Format_RGB32);
        layout = SourceLayout::Bgrx;
        if (source.isNull())
            return false;
    }

    // Reuse the target's pixels when they already fit and are not shared.
    const bool reuse = Target.width() == NewWidth && Target.height() == NewHeight &&
                       Target.format() == QImage::Format_RGB32 && Target.isDetached();
    QImage result = reuse ? std::move(Target) : QImage(NewWidth, NewHeight, QImage::Format_RGB32);
    if (result.isNull())
        return false;

    try {
        resample(source, layout, *filter, support, result);
    } catch (const std::bad_alloc&) {
        // Scratch memory is all taken before the first pixel is written.
        if (reuse)
            Target = std::move(result);
        return false;
    }
    Target = std::move(result);
    return true;
}
