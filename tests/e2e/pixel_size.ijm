// Opens the picture named by the argument in ImageJ and prints what ImageJ makes of
// its size and calibration: "WIDTH HEIGHT UNIT PIXEL_WIDTH PIXEL_HEIGHT VERSION".
path = getArgument();
open(path);
getPixelSize(unit, pixelWidth, pixelHeight);
print(getWidth() + " " + getHeight() + " " + unit + " " + d2s(pixelWidth, 9) + " " + d2s(pixelHeight, 9) + " " + getVersion());
