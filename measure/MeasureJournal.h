// The measurement journal: a CSV file in the user's data folder
// ($XDG_DATA_HOME/capture/measurements.csv) with one line for every measurement kept
// with Enter and one for every saved "Measure Result" picture, so results can be
// traced afterwards. Writing it never stands in the operator's way: a journal that
// cannot be written costs one warning on capture.measure, and the operator sees
// the reason once a run (OperatorNotice.h). GUI thread only.
#pragma once

#include "platform/vcl/geometry.h"

#include <QDateTime>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

#include <sys/types.h>

// One kept measurement, as the view worked it out.
struct TJournalMeasurement {
    QDateTime Time; // local time
    QString Camera;
    QString Lens; // the lens text burned into the result ("50X", "110X", "200X")
    QSize Screen;
    TPoint First, Second; // view pixels
    long long Pixels = 0; // whole pixels between them
    double Millimetres = 0;
    double MmPerPixel = 0;
    QString Calibration; // where the lens's scale came from (JournalSource..., "calibrated <date>")
    int Number = 0;      // its number on the picture (1, 2, ...); 0: not numbered
    bool Measured = true; // false: only the lens, scale and source of a picture
};

// Values of the calibration column.
inline constexpr char JournalSourceBuiltIn[] = "built-in";
inline constexpr char JournalSourceSetIni[] = "set.ini";

// $XDG_DATA_HOME/capture/measurements.csv, ~/.local/share/... when unset.
QString journalPath();

// The header and the lines, each with its "\n".
QString journalHeader();
QString journalMeasurementLine(const TJournalMeasurement& m);
// A measurement line's last column holds its number on the picture.
// A picture line; with the measurement the picture shows, its lens, points, length,
// scale and source, and in the last column the measurement line's time stamp.
QString journalPictureLine(const QDateTime& time, const QString& camera, const QString& file,
                           const TJournalMeasurement* shown = nullptr);
// The time stamp as the journal writes it (local time with its UTC offset).
QString journalTime(const QDateTime& time);
// One CSV field: quoted when it holds a comma, quote, CR or LF, inner quotes doubled.
QString csvField(const QString& text);

// Appends one line in one write, creating the folder and the file (with its header)
// first when needed. False, after one warning on capture.measure, when it cannot.
bool appendJournalLine(const QString& line);

// The call that puts a line into the file, ::write unless replaced; returns the one
// it replaces (tests put a full disk in its place: a device node no longer can be).
using JournalWriteCall = ssize_t (*)(int fd, const void* bytes, size_t size);
JournalWriteCall setJournalWriteCall(JournalWriteCall call);

// The two records: a measurement, and the path of a saved Measure Result picture.
bool journalMeasurement(const TJournalMeasurement& m);
bool journalSavedPicture(const QString& fileName, const TJournalMeasurement* shown = nullptr);

// The camera's name for the journal. The main window installs the source at
// start-up, as this folder may not reach up to it; empty without one.
void setCameraNameProvider(std::function<QString()> provider);
QString currentCameraName();
