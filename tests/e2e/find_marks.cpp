// e2e_find_marks: finds the simulated micrometer's 0 and 50 marks in a screenshot,
// so the end-to-end test clicks on the marks it sees rather than on fixed places.
// Usage: e2e_find_marks SCREENSHOT [WIDTHxHEIGHT+LEFT+TOP]
// Prints "X0 Y0 X50 Y50 SPACING" in pixels of the box (of the whole picture without
// one); SPACING is the mean distance of neighbouring long marks (ten divisions).
#include "tests/support/micrometer_marks.h"

#include <QImage>
#include <QRegularExpression>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SCREENSHOT [WxH+X+Y]\n", argv[0]);
        return 2;
    }
    QImage picture(QString::fromLocal8Bit(argv[1]));
    if (picture.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    if (argc > 2) {
        static const QRegularExpression box(QStringLiteral("^(\\d+)x(\\d+)\\+(\\d+)\\+(\\d+)$"));
        const auto m = box.match(QString::fromLocal8Bit(argv[2]));
        if (!m.hasMatch()) {
            std::fprintf(stderr, "bad box %s\n", argv[2]);
            return 2;
        }
        picture = picture.copy(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(),
                               m.captured(2).toInt());
    }
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const micrometer::Marks found = micrometer::FindLongMarks(
        grey.constBits(), grey.width(), grey.height(), int(grey.bytesPerLine()));
    if (!found.ok()) {
        std::fprintf(stderr, "no micrometer: %s\n", found.error.c_str());
        return 1;
    }
    const micrometer::Mark& zero = found.marks[0];
    const micrometer::Mark& fifty = found.marks[5];
    std::printf("%.2f %.2f %.2f %.2f %.3f\n", zero.x, zero.y, fifty.x, fifty.y, found.spacing());
    return 0;
}
