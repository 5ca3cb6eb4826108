// The bound camera's own settings as the capture control hands them to its users:
// one record per control and the outcome of a change, in the control's own terms
// (its users compile none of the media framework).
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>

enum class TCameraControlKind { Integer, Boolean, Menu };

struct TCameraControl {
    std::uint32_t Id = 0; // the camera's id of the control (the V4L2 id)
    QString Name;
    TCameraControlKind Kind = TCameraControlKind::Integer;
    std::int32_t Min = 0;
    std::int32_t Max = 0;
    std::int32_t Step = 1;
    std::int32_t Default = 0;
    std::int32_t Value = 0;
    bool ReadOnly = false;
    bool WriteOnly = false;
    bool Inactive = false;
    QList<QPair<std::int32_t, QString>> Menu; // value, entry name
};

// What a change came to.
enum class TControlStatus {
    Applied,    // the camera took it (it may keep a rounded value)
    Busy,       // the camera cannot change it now
    OutOfRange, // the camera refused the value
    IoError,    // the camera did not answer
    ReadOnly,   // the control cannot be written
    Gone,       // the camera has gone
    Failed,     // any other failure, or no camera bound
};

// A sentence for the operator ("" for Applied).
QString controlStatusText(TControlStatus Status);
