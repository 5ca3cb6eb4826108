// The grabbed frame as a bitmap, and the event types of the capture control.
#pragma once

#include "platform/vcl/bitmap.h"

#include <functional>

class QObject;

// One per delivered grab, freed by the control as soon as OnBitmapGrabbed returns:
// a handler that keeps the picture copies it with Assign.
class TCapturedBitmap : public TBitmap {};

// OnBitmapGrabbed: the frame only, no sender.
using TBitmapCapturedEvent = std::function<void(TCapturedBitmap* CapturedImage)>;
// The other events: the control as sender.
using TNotifyEvent = std::function<void(QObject* Sender)>;
