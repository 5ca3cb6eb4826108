// The main window's TIFF save: the same three variants and rules as the JPEG and
// BMP saves, with the pixel size of each variant in the file, so the picture opens
// calibrated in image programs.
#include "Unit1.h"

#include "SaveFolder.h"
#include "Unit1Saving.h"

#include "measure/MeasureJournal.h"

#include "platform/vcl/bitmap.h"
#include "platform/vcl/image.h"
#include "platform/vcl/savedialog.h"
#include "platform/vcl/tiff.h"

namespace {
const QString TiffFilter =
    QStringLiteral("TIFF files(*.tif)|*.tif|Max. size of TIFF files(*.tif)|*.tif|Measure Result of "
                   "TIFF files(*.tif)|*.tif");
} // namespace

// The view measured in its own pixels; a picture of another height shows the same
// field, so its pixels are larger or smaller by the ratio of the heights.
double TForm1::variantMmPerPixel(int FilterIndex) {
    const TBitmap* picture = saveVariant(FilterIndex);
    if (FViewScale <= 0 || FViewHeight <= 0 || !picture || picture->Height() <= 0)
        return 0;
    return FViewScale * FViewHeight / picture->Height();
}

void TForm1::SavetoTIFF1Click(QObject*) {
    if (!askSaveFile(QStringLiteral("tif"), TiffFilter))
        return;
    const int variant = SaveDialog1->FilterIndex;
    const double mmPerPixel = variantMmPerPixel(variant);
    saving::loggedSave("TIFF", variant, SaveDialog1->FileName, [&] {
        TTIFFImage tiff;
        tiff.Assign(saveVariant(variant));
        tiff.MmPerPixel = mmPerPixel;
        if (variant == saving::MeasureResultVariant)
            tiff.Description = FMeasureComment;
        tiff.SaveToFile(SaveDialog1->FileName);
    });
    keepSaveFolder(SaveDialog1->FileName);
    if (mmPerPixel <= 0)
        setStatusText(0, QStringLiteral("Saved without a pixel size: no lens was chosen"));
    if (variant == saving::MeasureResultVariant)
        journalSavedPicture(SaveDialog1->FileName, FMeasureShown ? &*FMeasureShown : nullptr);
}
