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

// A TNotifyEvent that tells its owner whether a handler is assigned, for an event
// whose source is worth switching off while nobody listens.
class TListenedEvent {
public:
    explicit TListenedEvent(std::function<void(bool listening)> onChange)
        : FOnChange(std::move(onChange)) {}
    TListenedEvent& operator=(TNotifyEvent handler) {
        FHandler = std::move(handler);
        FOnChange(static_cast<bool>(FHandler));
        return *this;
    }
    explicit operator bool() const { return static_cast<bool>(FHandler); }
    void operator()(QObject* Sender) const { FHandler(Sender); }

private:
    TNotifyEvent FHandler;
    std::function<void(bool)> FOnChange;
};
