// The process-wide lists of the devices the capture control can use (video and
// audio inputs, video and audio compressors), each entry pairing a unique display
// name with the device's moniker, and the lookup of a display name. GUI thread only.
#pragma once

#include "platform/com/comptr.h"
#include "platform/dshow/devenum.h"

#include <QString>

#include <memory>
#include <vector>

class TCapDeviceInfo {
public:
    // Takes its own reference to the moniker.
    TCapDeviceInfo(QString friendlyName, QString displayName, IMoniker* moniker)
        : FriendlyName(std::move(friendlyName)), DisplayName(std::move(displayName)),
          Moniker(moniker) {}

    const QString FriendlyName; // exactly as the device reports it
    const QString DisplayName;  // FriendlyName, with " (N)" for the N-th of that name
    const ComPtr<IMoniker> Moniker;
};

// An ordered list that owns its entries: clearing it releases their monikers.
class TCapDeviceList {
public:
    int count() const { return static_cast<int>(items_.size()); }
    const TCapDeviceInfo* item(int index) const { return items_.at(index).get(); }
    void add(std::unique_ptr<TCapDeviceInfo> info) { items_.push_back(std::move(info)); }
    void clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TCapDeviceInfo>> items_;
};

// Created empty before main runs and freed with their entries after it ends;
// shared by every capture control of the process.
extern TCapDeviceList* VideoDevices;
extern TCapDeviceList* AudioDevices;
extern TCapDeviceList* VideoCompressors;
extern TCapDeviceList* AudioCompressors;

// Empties the list, then fills it with the devices of the category in the
// enumerator's order. Failures leave devices (or the whole list) out silently.
void EnumDevices(const CLSID& category, TCapDeviceList& list);
// EnumDevices for the four lists: video inputs, audio inputs, video and audio compressors.
void RefreshDeviceLists();
// Empties the four lists in the same order; they stay allocated.
void ClearDeviceLists();
// The moniker of the first entry whose display name is exactly `name`; cleared
// when there is none (an empty name never matches).
void FindDeviceMoniker(const TCapDeviceList& list, const QString& name, ComPtr<IMoniker>& moniker);
