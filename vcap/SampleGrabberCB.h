// TSampleGrabberCB: the sample grabber's callback. On the streaming thread it
// copies the one sample a grab was armed for and posts to the capture control's
// window; it never calls into the control. Not reference counted: it lives
// exactly as long as the control that owns it.
#pragma once

#include "platform/dshow/interfaces/capture.h"
#include "platform/win/messages.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class TSampleGrabberCB final : public ISampleGrabberCB {
public:
    TSampleGrabberCB() = default;
    ~TSampleGrabberCB();
    TSampleGrabberCB(const TSampleGrabberCB&) = delete;
    TSampleGrabberCB& operator=(const TSampleGrabberCB&) = delete;

    // Any thread. AddRef and Release count nothing: 2 and 1, always.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    // Never registered; returns S_OK.
    HRESULT SampleCB(double SampleTime, IMediaSample* pSample) override;
    // Streaming thread, every sample: copies it when armed, posts WM_SAMPLEGRABBED
    // for a copy, and WM_FRAMERENDERED while someone listens for it. Always S_OK;
    // nothing escapes.
    HRESULT BufferCB(double SampleTime, BYTE* pBuffer, LONG BufferLen) override;

    // The lock over the copy (FLock), for std::lock_guard: held only for a copy or
    // one drawing call.
    void lock() { FLock.lock(); }
    void unlock() { FLock.unlock(); }
    void FreeBuffer();

    // Read only with the lock held.
    const BYTE* buffer() const { return FBuffer.empty() ? nullptr : FBuffer.data(); }
    DWORD bufferSize() const { return FBufferSize; }

    // GUI thread, before SetCallback makes the object reachable.
    void SetNotifyWindow(HWND window) { FNotifyWindow.store(window); }

    // GUI thread: arms (or disarms) the copy of the next sample.
    void setWantFrame(bool want) { FWantFrame.store(want); }
    bool wantFrame() const { return FWantFrame.load(); }

    // GUI thread: whether each sample posts WM_FRAMERENDERED.
    void setNotifyRendered(bool on) { FNotifyRendered.store(on); }
    bool notifyRendered() const { return FNotifyRendered.load(); }

    // Any thread: the samples seen so far (wraps around), for telling a stalled
    // stream from a running one without a message per sample.
    std::uint32_t samplesSeen() const { return FSamplesSeen.load(std::memory_order_relaxed); }

private:
    void copySample(const BYTE* data, LONG length);

    std::vector<BYTE> FBuffer; // the last armed sample; empty when none
    DWORD FBufferSize = 0;     // always FBuffer.size()
    std::atomic<HWND> FNotifyWindow{0};
    std::atomic<bool> FWantFrame{false};
    std::atomic<bool> FNotifyRendered{false};
    std::atomic<std::uint32_t> FSamplesSeen{0};
    std::mutex FLock; // guards FBuffer and FBufferSize (lock/unlock, copySample, FreeBuffer)
};
