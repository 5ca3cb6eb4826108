// Faults a simulated camera goes through by itself, scripted in its entry of
// CAPTURE_SIMULATED_CAMERAS ("microscope:unplug=5s,replug=8s"), so that the running
// program can be put through an unplug, a return, a stalled or an aborted stream.
#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace devices {

enum class FaultAction {
    Unplug, // the camera goes away (SyntheticDevice::Unplug)
    Replug, // it comes back (SyntheticDevice::Replug)
    Stall,  // frames stop coming, the camera stays present
    Resume, // frames come again after a stall
    Abort,  // the running stream ends with an error (SyntheticDevice::abortStream)
};

struct FaultStep {
    FaultAction action;
    std::chrono::milliseconds at; // since the camera first started streaming

    friend bool operator==(const FaultStep&, const FaultStep&) = default;
};

// One entry of the list: a preset name (lower case, maybe unknown) and its faults.
struct SimulatedEntry {
    QString preset;
    QString options;               // the options as written (lower case), part of the identity
    std::vector<FaultStep> faults; // in time order
};

// Splits CAPTURE_SIMULATED_CAMERAS into its entries. Entries are separated by commas;
// a preset name may be followed by ':' and options `action=time` (unplug, replug,
// stall, resume, abort; time "5s", "1.5s", "250ms" or plain seconds), further options
// following after commas up to the next item without '='. An option that cannot be
// read is skipped with a warning on capture.sim; the entry stays.
std::vector<SimulatedEntry> parseSimulatedCameras(const QString& text);

// Runs a camera's fault steps on a thread of its own, from the first Begin on. The
// thread stays until destruction, so the number of threads does not change when the
// last step has run. Destruction stops and joins it (a step being applied finishes).
class FaultTimeline {
public:
    FaultTimeline(std::vector<FaultStep> steps, std::function<void(FaultAction)> apply);
    ~FaultTimeline();
    FaultTimeline(const FaultTimeline&) = delete;
    FaultTimeline& operator=(const FaultTimeline&) = delete;

    // Starts the clock; later calls do nothing. Any thread.
    void begin();

private:
    void run(std::chrono::steady_clock::time_point origin);

    const std::vector<FaultStep> steps_;
    const std::function<void(FaultAction)> apply_;
    std::mutex mutex_; // guards ending_; wake_ waits on it
    std::condition_variable wake_;
    bool ending_ = false;
    std::thread thread_;
};

} // namespace devices
