// The operator's own calibration of each lens, made in the measurement view (key K)
// and kept in the per-user registry with its date; it goes before set.ini's, which
// stays the administrator's default. GUI thread only.
#pragma once

#include <QDate>
#include <QString>

// HKEY_CURRENT_USER key of the values "scale50", "scale250", "scale650" (millimetres
// per division, C notation) and "scale50_date" ... (ISO date).
extern const char UserCalibrationKey[];

struct TUserCalibration {
    double MmPerDivision = 0; // 0: none
    QDate Date;
    bool valid() const { return MmPerDivision > 0; }
};

// The stored calibration of the lens (index 0..2); none when nothing usable is
// stored (a value outside the sane range is logged and left unused).
TUserCalibration readUserCalibration(int lens);
// Stores value and date in one write; false when the registry cannot be written.
bool writeUserCalibration(int lens, double mmPerDivision, const QDate& date);
// Returns the lens to the default (set.ini, else built-in); false when it could
// not be removed.
bool clearUserCalibration(int lens);
