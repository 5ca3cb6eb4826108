// The simulated camera presets and the provider that lists them from
// CAPTURE_SIMULATED_CAMERAS.
#include "platform/dshow/devices/sim/simulated.h"

#include "platform/dshow/devices/sim/fault_script.h"
#include "platform/dshow/devices/sim/microscope_scene.h"
#include "platform/dshow/devices/sim/picture.h"
#include "platform/dshow/devices/sim/synthetic.h"

#include <QMap>

#include <map>

namespace devices {

namespace {

// Microscope keeps a scene object sized in prepare; Pattern is worked out afresh for each frame
// from the time alone.
enum class SceneKind { Microscope, Pattern };

// Sets only the longest interval, in 100 ns units: 5 frames/s gives 2,000,000, which is 200 ms.
// slowestFps must be above zero.
FrameFormat ranged(FrameFormat f, double slowestFps) {
    f.maxFrameInterval = static_cast<REFERENCE_TIME>(10'000'000.0 / slowestFps);
    return f;
}

// The base class handles pacing and presence; this one supplies the picture and the fault script.
// The base calls prepare from open before the stream counts as open, and draw from nextFrame after
// releasing its mutex, so the members here are not covered by that lock.
class SimulatedCamera final : public SyntheticDevice {
public:
    SimulatedCamera(QString name, QString path, std::vector<FrameFormat> formats, SceneKind kind)
        : SyntheticDevice(std::move(name), std::move(path), std::move(formats)), kind_(kind) {}

    // Arms the camera's scripted faults; their clock starts with the first Start.
    void setFaults(std::vector<FaultStep> steps) {
        // Without steps faults_ stays null, and start then has no script to begin. Call this
        // before the camera is started, as start reads faults_ without a lock.
        if (steps.empty())
            return;
        faults_ = std::make_unique<FaultTimeline>(std::move(steps), [this](FaultAction action) {
            switch (action) {
            case FaultAction::Unplug:
                unplug();
                break;
            case FaultAction::Replug:
                replug();
                break;
            case FaultAction::Stall:
                // The base's start does not clear a stall, so it lasts through a stop and restart
                // until Resume.
                stall();
                break;
            case FaultAction::Resume:
                resume();
                break;
            case FaultAction::Abort:
                // The next nextFrame call returns Error with E_FAIL and ends streaming; a later
                // successful start clears the error.
                abortStream(E_FAIL);
                break;
            }
        });
    }

    HRESULT start() override {
        // The base start goes first, so a refused start, or one on an unplugged camera, does not
        // set the script going.
        const HRESULT hr = SyntheticDevice::start();
        if (SUCCEEDED(hr) && faults_)
            faults_->begin();
        return hr;
    }

protected:
    // Keeps its own copy of the format because the base's is private. draw reads it, the scene and
    // grey_ without a lock, so streaming must have ended before the camera is opened again.
    HRESULT prepare(const FrameFormat& format) override {
        format_ = format;
        // The microscope picture is drawn at the size the scene is seen at; DV
        // frames carry a smaller picture, so draw that.
        const int w = format.subtype == MEDIASUBTYPE_dvsd ? 360 : format.width;
        const int h = format.subtype == MEDIASUBTYPE_dvsd ? 288 : format.height;
        // Reopening at the same size keeps the existing scene; only a new size builds another.
        if (kind_ == SceneKind::Microscope &&
            (!scene_ || scene_->width() != w || scene_->height() != h))
            scene_ = std::make_unique<MicroscopeScene>(w, h);
        // One byte per pixel: 640 by 480 needs 307,200 bytes and the DV picture of 360 by 288
        // needs 103,680. The cast makes the product a size_t, not an int.
        if (kind_ == SceneKind::Microscope)
            grey_.resize(std::size_t(w) * h);
        return S_OK;
    }

    std::size_t draw(std::uint32_t n, double t, std::uint8_t* buffer,
                     std::size_t capacity) override {
        if (kind_ == SceneKind::Microscope) {
            // The scene renders grey levels only; its three tint tables turn them into colour
            // while the picture is written in the opened format.
            scene_->Render(t, n, grey_.data());
            return writeGreyPicture(grey_.data(), scene_->width(), scene_->height(),
                                    scene_->tintR(), scene_->tintG(), scene_->tintB(), format_,
                                    buffer, capacity);
        }
        // The phase runs from 0 to 1 every four seconds, so t = 5 gives 0.25. It follows time and
        // not the frame number, so the pattern moves at the same pace at any frame rate.
        const RgbPicture picture =
            testPattern(format_.width, format_.height, std::fmod(t / 4.0, 1.0));
        return writePicture(picture, format_, buffer, capacity);
    }

private:
    SceneKind kind_;
    FrameFormat format_;
    std::unique_ptr<MicroscopeScene> scene_;
    std::vector<std::uint8_t> grey_;
    // Last member: destroyed (its thread joined) before anything it calls into.
    std::unique_ptr<FaultTimeline> faults_;
};

// The instance is padded to two digits, so 3 becomes "03". Several presets share the same ids, and
// then only this number tells their paths apart.
QString usbPath(const char* ids, int instance) {
    return QStringLiteral("\\\\?\\usb#%1&mi_00#7&2c4b1d%2&0&0000#{65e8773d-8f56-11d0-a3b9-"
                          "00a0c9223196}\\global")
        .arg(QLatin1String(ids))
        .arg(instance, 2, 10, QLatin1Char('0'));
}

// Shared by both microscope presets, so a change here alters both.
std::vector<FrameFormat> microscopeFormats() {
    return {
        ranged(makeFormat(MEDIASUBTYPE_YUY2, 640, 480, 30), 5),
        ranged(makeFormat(MEDIASUBTYPE_MJPG, 1280, 1024, 15), 5),
        ranged(makeFormat(MEDIASUBTYPE_MJPG, 640, 480, 30), 5),
        ranged(makeFormat(MEDIASUBTYPE_RGB24, 1280, 1024, 7.5), 2),
        ranged(makeFormat(MEDIASUBTYPE_RGB24, 640, 480, 30), 5),
        ranged(makeFormat(MEDIASUBTYPE_RGB24, 320, 240, 30), 5),
        ranged(makeFormat(MEDIASUBTYPE_YUY2, 320, 240, 30), 5),
    };
}

} // namespace

// Must agree with the names makeCamera tests. SimProvider filters by this list: a preset missing
// here is not listed, and a name here that makeCamera does not know would put a null device in the
// listing.
QStringList simulatedPresetNames() {
    return {QStringLiteral("microscope"),    QStringLiteral("microscope-c212"),
            QStringLiteral("webcam"),        QStringLiteral("yuy2-only"),
            QStringLiteral("unconvertible"), QStringLiteral("dv")};
}

namespace {

// Returns the concrete type because setFaults is not part of CaptureDevice. Names are compared
// exactly, including case.
std::shared_ptr<SimulatedCamera> makeCamera(const QString& preset, int instance) {
    if (preset == QLatin1String("microscope"))
        return std::make_shared<SimulatedCamera>(QStringLiteral("Simulated Microscope Camera"),
                                                 usbPath("vid_055f&pid_c211", instance),
                                                 microscopeFormats(), SceneKind::Microscope);
    if (preset == QLatin1String("microscope-c212"))
        return std::make_shared<SimulatedCamera>(QStringLiteral("Simulated Microscope Camera C212"),
                                                 usbPath("vid_055f&pid_c212", instance),
                                                 microscopeFormats(), SceneKind::Microscope);
    if (preset == QLatin1String("webcam"))
        return std::make_shared<SimulatedCamera>(
            QStringLiteral("Simulated Webcam"), usbPath("vid_1234&pid_5678", instance),
            std::vector<FrameFormat>{ranged(makeFormat(MEDIASUBTYPE_MJPG, 1280, 720, 30), 5),
                                     ranged(makeFormat(MEDIASUBTYPE_YUY2, 640, 480, 30), 5),
                                     ranged(makeFormat(MEDIASUBTYPE_YUY2, 1280, 720, 10), 5)},
            SceneKind::Pattern);
    if (preset == QLatin1String("yuy2-only"))
        return std::make_shared<SimulatedCamera>(
            QStringLiteral("Simulated Microscope Camera (YUY2)"),
            usbPath("vid_055f&pid_c211", instance),
            std::vector<FrameFormat>{ranged(makeFormat(MEDIASUBTYPE_YUY2, 640, 480, 30), 5),
                                     ranged(makeFormat(MEDIASUBTYPE_YUY2, 320, 240, 30), 5)},
            SceneKind::Microscope);
    // Offers H.264 alone, so a graph has no other format to fall back on.
    if (preset == QLatin1String("unconvertible"))
        return std::make_shared<SimulatedCamera>(
            QStringLiteral("Simulated Microscope Camera (H.264)"),
            usbPath("vid_055f&pid_c211", instance),
            std::vector<FrameFormat>{makeFormat(MEDIASUBTYPE_H264, 640, 480, 30)},
            SceneKind::Pattern);
    if (preset == QLatin1String("dv")) {
        // Corrects what makeFormat filled in: DV is an interleaved stream, and a frame of 720 by
        // 576 at 25 frames/s takes 144,000 bytes whatever it shows. prepare draws the scene for it
        // at half the width and height.
        FrameFormat dv = makeFormat(MEDIASUBTYPE_dvsd, 720, 576, 25);
        dv.majortype = MEDIATYPE_Interleaved;
        dv.sampleSize = 144000;
        dv.compressed = false; // DV frames have a fixed size
        return std::make_shared<SimulatedCamera>(
            QStringLiteral("Simulated DV Camcorder"),
            QStringLiteral("\\\\?\\avc#sim_dv_camcorder&camcorder#%1#{65e8773d-8f56-11d0-a3b9-"
                           "00a0c9223196}\\global")
                .arg(instance, 2, 10, QLatin1Char('0')),
            std::vector<FrameFormat>{dv}, SceneKind::Microscope);
    }
    return nullptr;
}

} // namespace

std::shared_ptr<CaptureDevice> makeSimulatedDevice(const QString& preset, int instance) {
    return makeCamera(preset, instance);
}

// An unknown preset gives null and the faults are dropped. An empty script gives the same camera
// as the overload without one.
std::shared_ptr<CaptureDevice> makeSimulatedDevice(const QString& preset, int instance,
                                                   std::vector<FaultStep> faults) {
    auto camera = makeCamera(preset, instance);
    if (camera)
        camera->setFaults(std::move(faults));
    return camera;
}

namespace {

// Keeps the devices of the last listing, so that listing again returns the same objects, with
// their open streams and fault clocks, for entries that are still there.
class SimProvider final : public DeviceProvider {
public:
    std::vector<std::shared_ptr<CaptureDevice>> devices() override {
        const std::vector<SimulatedEntry> entries =
            parseSimulatedCameras(QString::fromLocal8Bit(qgetenv("CAPTURE_SIMULATED_CAMERAS")));
        // Locals are destroyed in reverse order, so being declared before the lock makes this map
        // go after it. Destroying a camera can mean joining its fault thread, which should not
        // hold up another listing.
        std::map<QString, std::shared_ptr<CaptureDevice>> previous; // released after the lock
        std::lock_guard lock(mutex_);
        std::vector<std::shared_ptr<CaptureDevice>> list;
        std::map<QString, std::shared_ptr<CaptureDevice>> listed;
        QMap<QString, int> seen;
        int instance = 0;
        for (const SimulatedEntry& entry : entries) {
            if (!simulatedPresetNames().contains(entry.preset))
                continue;
            // The faults are part of the identity: another script is another camera.
            const QString name = entry.preset + QLatin1Char(':') + entry.options;
            // Equal entries are numbered as they come: two plain microscopes get keys ending in #0
            // and #1. Position among other entries is not part of the key, so moving an entry
            // keeps its camera.
            const QString key = name + QLatin1Char('#') + QString::number(seen[name]++);
            auto it = cache_.find(key);
            std::shared_ptr<CaptureDevice> device =
                it != cache_.end() ? it->second
                                   : makeSimulatedDevice(entry.preset, instance, entry.faults);
            ++instance;
            // Reused and new devices both go in, since this map becomes the whole cache for the
            // next listing.
            listed.emplace(key, device);
            list.push_back(std::move(device));
        }
        // A camera whose entry has left the list is forgotten (those in use live on with
        // their graphs), so listing it again gives a new camera whose faults start afresh.
        previous.swap(cache_);
        // listed shares ownership of the reused cameras, so they survive when previous is
        // destroyed; only the dropped ones lose the provider's reference.
        cache_ = std::move(listed);
        return list;
    }

private:
    // Guards cache_ and makes a listing one step, so two callers cannot each create a camera for
    // the same new entry.
    std::mutex mutex_;
    std::map<QString, std::shared_ptr<CaptureDevice>> cache_;
};

} // namespace

std::shared_ptr<DeviceProvider> simulatedProvider() {
    // One provider for the whole process, made on the first call. A second one would have its own
    // cache and hand out different objects for the same entries.
    static std::shared_ptr<DeviceProvider> provider = std::make_shared<SimProvider>();
    return provider;
}

} // namespace devices
