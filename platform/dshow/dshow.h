// The media framework in one include: GUIDs, media types, result and event codes,
// the interfaces of filters, pins, graphs, capture and device enumeration, and the
// registration of the framework's classes for CoCreateInstance.
#pragma once

#include "platform/com/com.h"
#include "platform/dshow/devenum.h"
#include "platform/dshow/errors.h"
#include "platform/dshow/interfaces/camera_controls.h"
#include "platform/dshow/interfaces/capture.h"
#include "platform/dshow/interfaces/filters.h"
#include "platform/dshow/interfaces/graph.h"
#include "platform/dshow/mediatype.h"
#include "platform/dshow/registration.h"
#include "platform/dshow/uuids.h"
