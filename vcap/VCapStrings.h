// The capture control's message table. "%x" marks where the failing call's
// result code goes.
#pragma once

namespace VCapStrings {

// Holds the texts that the control's files hand to RaiseCaptureError and ShowCaptureError,
// together with a result code. Texts without a %x are passed with 0. Being inline, each constant
// is one object shared by all files that include it.
inline constexpr const char* SCaption = "DirectShow - Capture";
inline constexpr const char* SCantInitGraphBuilder =
    "Can't init graph builder. Probably DirectShow is not installed!";
inline constexpr const char* SCantCreateVideoCaptureFilter =
    "Error %x.\r\nCan't create video capture filter - propably you havn't video capture device!";
inline constexpr const char* SCantInitGraph =
    "Can't init graph. Probably DirectShow is not installed!";
inline constexpr const char* SCantSetFilterGraph = "Can't set filter graph!";
inline constexpr const char* SCantAddVideoCaptureFilter =
    "Error %x: Can't add video capture filter into graph!";
inline constexpr const char* SCantFindVCaptureStreamConfig =
    "Error %x: Can't find VCapture:IAMStreamConfig!";
inline constexpr const char* SCantAddDVDecoder = "Can't add DV Decoder";
inline constexpr const char* SCantAddDVSplitter = "Can't add DV Splitter";
inline constexpr const char* SCantCreateAudioCaptureFilter = "Can't create audio capture filter!";
inline constexpr const char* SCantAddAudioCaptureFilter =
    "Error %x: Can't add audio capture filter into graph!";
inline constexpr const char* SCantFindACaptureStreamConfig = "Can't find ACapture:IAMStreamConfig!";
inline constexpr const char* SCaptureFilenameRequired = "Capture filename required!";
inline constexpr const char* SCantAllocateCaptureFile =
    "Can't allocate space for capture file! Disk full?";
// Raised for DV sources, when the decoder is missing or the interleaved stream does not reach it.
inline constexpr const char* SCantRenderVideoCaptureStream = "Can't render video capture stream!";
// Covers creating the tee, adding it to the graph and connecting it.
inline constexpr const char* SCantAddSmartTee = "Can't add SmartTee";
inline constexpr const char* SCantAddInfiniteTee = "Can't add InfiniteTee";
inline constexpr const char* SCantRenderAudioPreviewStream = "Can't render audio preview stream!";
inline constexpr const char* SCantSetCaptureFile = "Can't set capture file!";
inline constexpr const char* SCantRenderAudioCaptureStream = "Can't render audio capture stream!";
// Raised, so it ends the build, while SGraphCannotPreview is only shown and the build goes on.
inline constexpr const char* SCantRenderPreviewStream = "Can't render preview stream!";
inline constexpr const char* SGraphCannotPreview = "This graph cannot preview!";
inline constexpr const char* SCantSetPreviewFrameRate = "%x: can't set preview frame rate!";
inline constexpr const char* SCannotSetCaptureFrameRate = "Cannot set frame rate for capture!";
// Shown when the grabber does not connect, which can happen when the source cannot deliver the
// subtype chosen from FBitmapPixelFormat. The preview is then rendered without grabbing.
inline constexpr const char* SCantInstallSampleGrabber =
    "Can't install SampleGrabber. Probably wrong color depth used?";
inline constexpr const char* SSetMasterStreamFailed = "SetMasterStream failed!";
// Also serves as the key to its own box: StartPreview passes it to captureErrorBoxOpen and closes
// the box once a run succeeds.
inline constexpr const char* SCannotRunPreviewGraph = "Error %x: Cannot run preview graph!";
// After this message stopRun returns false and FPreviewing stays set.
inline constexpr const char* SCannotStopPreviewGraph = "Error %x: Cannot stop preview graph!";
inline constexpr const char* SCannotStopGraph = "Error %x: Cannot stop graph!";
inline constexpr const char* SCannotRenderClosedCaptioning = "Cannot render closed captioning!";

} // namespace VCapStrings
