// The grabber callback's hand-off: one flag test per sample, a copy under the
// lock only when armed, and posted (never sent) messages to the control.
#include "SampleGrabberCB.h"

#include "CaptureMessages.h"

#include <cstring>
#include <new>

TSampleGrabberCB::~TSampleGrabberCB() {
    FreeBuffer();
}

HRESULT TSampleGrabberCB::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_OF<ISampleGrabberCB>() || riid == IID_IUnknown) {
        *ppv = static_cast<ISampleGrabberCB*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT TSampleGrabberCB::SampleCB(double, IMediaSample*) {
    return S_OK;
}

void TSampleGrabberCB::FreeBuffer() {
    std::lock_guard lock(FLock);
    FBufferSize = 0;
    std::vector<BYTE>().swap(FBuffer);
}

void TSampleGrabberCB::copySample(const BYTE* data, LONG length) {
    // A negative length or a missing buffer is nothing to copy.
    const std::size_t size = (length > 0 && data) ? static_cast<std::size_t>(length) : 0;
    std::lock_guard lock(FLock);
    try {
        FBuffer.resize(size);
        if (size)
            std::memcpy(FBuffer.data(), data, size);
        FBufferSize = static_cast<DWORD>(size);
    } catch (...) {
        // Out of memory: an empty buffer, so the grab delivers nothing rather
        // than a stale or half-made frame.
        FBufferSize = 0;
        std::vector<BYTE>().swap(FBuffer);
    }
}

HRESULT TSampleGrabberCB::BufferCB(double, BYTE* pBuffer, LONG BufferLen) {
    // The streaming thread must never see an exception from here.
    try {
        FSamplesSeen.fetch_add(1, std::memory_order_relaxed);
        const WPARAM self = reinterpret_cast<WPARAM>(this);
        if (FWantFrame.exchange(false)) {
            copySample(pBuffer, BufferLen);
            PostMessage(FNotifyWindow.load(), WM_SAMPLEGRABBED, self, 0);
        }
        if (FNotifyRendered.load(std::memory_order_relaxed))
            PostMessage(FNotifyWindow.load(), WM_FRAMERENDERED, self, 0);
    } catch (...) {
    }
    return S_OK;
}
