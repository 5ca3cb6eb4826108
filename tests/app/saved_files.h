// Reading saved pictures back for the save tests: the header of a Windows bitmap
// file, and the baseline flag, components and quality of a JPEG file as its
// quantisation table shows it.
#pragma once

#include <QByteArray>
#include <QString>

namespace apptest {

struct BmpHeader {
    bool valid = false;
    int width = 0;
    int height = 0;
    int bitCount = 0;
};
BmpHeader readBmpHeader(const QString& fileName);

struct JpegFacts {
    bool valid = false;
    bool baseline = false; // SOF0
    int components = 0;
    int width = 0;
    int height = 0;
    // The libjpeg quality (1..100) whose scaled standard luminance table equals the
    // file's first table, 0 when none does.
    int quality = 0;
};
JpegFacts readJpegFacts(const QString& fileName);

QByteArray readAll(const QString& fileName);

} // namespace apptest
