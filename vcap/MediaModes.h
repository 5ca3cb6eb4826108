// Reading a media type handed out by a capture pin as a video or audio mode.
#pragma once

#include "vcap/CaptureRecords.h"

#include "platform/dshow/mediatype.h"

// Adds what a FORMAT_WaveFormatEx type says to Mode (major type, subtype, rate,
// bits, channels, bytes per second); any other format type adds nothing.
void readAudioMode(const AM_MEDIA_TYPE& mt, TACapMode& Mode);
// Adds major type, subtype and, for the two video-info format types, the absolute
// width and height and the bit count to Mode; with withFrameRate also the frame
// rate of AvgTimePerFrame when that is positive.
void readVideoMode(const AM_MEDIA_TYPE& mt, TVCapMode& Mode, bool withFrameRate);
