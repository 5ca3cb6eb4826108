// Class registration for CoCreateInstance, and the device back ends the
// enumerator lists (real ones first, then the simulated cameras).
#include "platform/dshow/registration.h"

#include "platform/com/com.h"
#include "platform/dshow/devenum/system_device_enum.h"
#include "platform/dshow/devices/sim/simulated.h"
#include "platform/dshow/filters/colour_converter.h"
#include "platform/dshow/filters/dv_filters.h"
#include "platform/dshow/filters/sample_grabber.h"
#include "platform/dshow/filters/smart_tee.h"
#include "platform/dshow/filters/video_renderer.h"
#include "platform/dshow/graph/capture_builder.h"
#include "platform/dshow/graph/filter_graph.h"
#include "platform/dshow/uuids.h"

#include <mutex>

// Pairs each class ID with a factory lambda that captures nothing, so an object is built when its
// lambda is called and not during registration. The device providers go in first, behind a
// once-only guard, while the coRegisterClass calls run again each time this function is called.
void registerMediaClasses() {
    static std::once_flag providers;
    // A second thread arriving here waits until the first has finished, so it can't go on with
    // half the providers in place. If a registration throws, the flag stays unset and the next
    // call tries again.
    std::call_once(providers, [] {
#ifdef CAPTURE_HAVE_V4L2
        devices::registerDeviceProvider(devices::kRankReal, devices::createV4l2Provider());
#endif
        devices::registerDeviceProvider(devices::kRankSimulated, devices::simulatedProvider());
    });
    coRegisterClass(CLSID_SystemDeviceEnum,
                    [] { return static_cast<IUnknown*>(new dshow::SystemDeviceEnum()); });
    // The inner cast picks which interface's IUnknown is handed out; a class that inherits
    // IUnknown along several paths can't be cast to it directly.
    coRegisterClass(CLSID_FilterGraph, [] {
        return static_cast<IUnknown*>(static_cast<IGraphBuilder*>(new dshow::FilterGraph()));
    });
    coRegisterClass(CLSID_CaptureGraphBuilder2,
                    [] { return static_cast<IUnknown*>(new dshow::CaptureGraphBuilder()); });
    coRegisterClass(CLSID_SmartTee, [] {
        return static_cast<IUnknown*>(static_cast<IBaseFilter*>(new dshow::SmartTee()));
    });
    coRegisterClass(CLSID_SampleGrabber, [] {
        return static_cast<IUnknown*>(static_cast<IBaseFilter*>(new dshow::SampleGrabber()));
    });
    coRegisterClass(CLSID_Colour, [] {
        return static_cast<IUnknown*>(static_cast<IBaseFilter*>(new dshow::ColourConverter()));
    });
    coRegisterClass(CLSID_VideoRenderer, [] {
        return static_cast<IUnknown*>(static_cast<IBaseFilter*>(new dshow::VideoRenderer()));
    });
    coRegisterClass(CLSID_DVVideoCodec, [] {
        return static_cast<IUnknown*>(static_cast<IBaseFilter*>(new dshow::DvDecoder()));
    });
    coRegisterClass(CLSID_DVSplitter, [] {
        return static_cast<IUnknown*>(static_cast<IBaseFilter*>(new dshow::DvSplitter()));
    });
}
