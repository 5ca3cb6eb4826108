// What the control's own files use beside its header: the media framework, the
// grabber callback, the device lists and the capture-file interfaces. VCap.h
// names these types only, so that its users compile none of them.
#pragma once

#include "vcap/CaptureFileInterfaces.h"
#include "vcap/DeviceLists.h"
#include "vcap/SampleGrabberCB.h"
#include "vcap/VCap.h"

#include "platform/dshow/dshow.h"
