// Pins of the framework's own filters. A pin's references count on its filter;
// the filter decides which types a pin takes or offers and what happens to a
// sample. An output pin holds its peer (and the peer's IMemInputPin) while
// connected; delivery is a plain call on the streaming thread.
#pragma once

#include "platform/com/comptr.h"
#include "platform/dshow/base/media_type.h"
#include "platform/dshow/interfaces/filters.h"

#include <string>

namespace dshow {

class FilterBase;

class PinBase : public IPin {
public:
    PinBase(FilterBase* filter, PIN_DIRECTION dir, std::wstring name);
    virtual ~PinBase() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
    HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** pPin) override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
    HRESULT QueryPinInfo(PIN_INFO* pInfo) override;
    HRESULT QueryDirection(PIN_DIRECTION* pPinDir) override;
    HRESULT QueryId(LPWSTR* Id) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) override;

    // Framework side.
    bool IsConnected() const { return static_cast<bool>(peer_); }
    const MediaType& connectionType() const { return type_; }
    FilterBase* filter() const { return filter_; }
    const std::wstring& name() const { return name_; }
    // The types this pin offers now, in order.
    std::vector<MediaType> offeredTypes() const;

protected:
    // Interfaces beyond IPin (input: IMemInputPin; capture: IAMStreamConfig).
    virtual void* queryPinInterface(REFIID riid);
    // Accepting a type (input: the filter's CheckInputType; output: one it offers).
    bool accepts(const MediaType& type) const;
    void setConnection(IPin* peer, const MediaType& type);
    void clearConnection();

    FilterBase* filter_;
    PIN_DIRECTION dir_;
    std::wstring name_;
    ComPtr<IPin> peer_;
    MediaType type_;
};

class InputPin : public PinBase, public IMemInputPin {
public:
    InputPin(FilterBase* filter, std::wstring name)
        : PinBase(filter, PINDIR_INPUT, std::move(name)) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return PinBase::QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return PinBase::AddRef(); }
    ULONG Release() override { return PinBase::Release(); }

    HRESULT Receive(IMediaSample* pSample) override;
    HRESULT ReceiveCanBlock() override { return S_FALSE; }

protected:
    void* queryPinInterface(REFIID riid) override;
};

class OutputPin : public PinBase {
public:
    OutputPin(FilterBase* filter, std::wstring name)
        : PinBase(filter, PINDIR_OUTPUT, std::move(name)) {}

    // Streaming thread: hands the sample to the peer. VFW_E_NOT_CONNECTED when there is none.
    HRESULT Deliver(IMediaSample* sample) {
        return peerInput_ ? peerInput_->Receive(sample) : VFW_E_NOT_CONNECTED;
    }

    HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
    HRESULT Disconnect() override;

    // The connected input pin when it is one of ours (null otherwise), and the
    // peer's IMemInputPin: what the running frame path is built from.
    InputPin* peerPin() const;
    ComPtr<IMemInputPin> peerInput() const { return peerInput_; }

private:
    HRESULT tryConnect(IPin* receiver, const MediaType& type);
    ComPtr<IMemInputPin> peerInput_;
};

// Copies a wide name into a fixed array, cut and terminated.
void copyName(wchar_t* dst, std::size_t capacity, const std::wstring& src);

} // namespace dshow
