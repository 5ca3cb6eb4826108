// The pixel conversions now live below the device back ends, which use them too
// (platform/dshow/pixels); this name stays for the framework's own includes.
#pragma once

#include "platform/dshow/pixels/pixel_convert.h"
