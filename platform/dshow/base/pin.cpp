// Connection negotiation: the output pin offers its types in order (then the
// receiver's), the input pin accepts or refuses each; the first accepted one
// becomes the connection type on both sides.
#include "platform/dshow/base/pin.h"

#include "platform/com/com.h"
#include "platform/com/comobject.h"
#include "platform/dshow/base/filter.h"
#include "platform/dshow/mediatype_util.h"

#include <cstring>

namespace dshow {

namespace {

// Negotiates connections between pins and answers the rest of the pin interface.
// OutputPin::Connect goes through candidate types with tryConnect, which asks the receiver first,
// then records the peer on its own side and lets its filter confirm through CompleteConnect; a
// failure there undoes both sides. Pins leave the choice of types to the filter behind filter_.
// Making or breaking a connection needs that filter stopped, while an input pin takes samples only
// when it is running. MediaTypeEnum walks its own list of types, so later changes in the filter do
// not alter an enumerator already handed out.
class MediaTypeEnum final : public ComObject<IEnumMediaTypes> {
public:
    explicit MediaTypeEnum(std::vector<MediaType> types, std::size_t pos = 0)
        : types_(std::move(types)), pos_(pos) {}

    HRESULT Next(ULONG count, AM_MEDIA_TYPE** out, ULONG* fetched) override {
        if (!out || (count > 1 && !fetched))
            return E_POINTER;
        ULONG n = 0;
        while (n < count && pos_ < types_.size()) {
            out[n] = types_[pos_].toTaskMemory();
            if (!out[n])
                break;
            ++pos_;
            ++n;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        const std::size_t left = types_.size() - pos_;
        pos_ += count > left ? left : count;
        return count > left ? S_FALSE : S_OK;
    }
    HRESULT Reset() override {
        pos_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumMediaTypes** out) override {
        if (!out)
            return E_POINTER;
        *out = new MediaTypeEnum(types_, pos_);
        return S_OK;
    }

private:
    std::vector<MediaType> types_;
    std::size_t pos_;
};

std::vector<MediaType> typesOf(IPin* pin) {
    std::vector<MediaType> types;
    ComPtr<IEnumMediaTypes> e;
    // Anything but S_OK means the receiver proposes nothing, and the caller simply gets an empty
    // list.
    if (pin->EnumMediaTypes(e.ReleaseAndGetAddressOf()) != S_OK || !e)
        return types;
    AM_MEDIA_TYPE* mt = nullptr;
    while (e->Next(1, &mt, nullptr) == S_OK) {
        types.emplace_back(*mt);
        // emplace_back made its own copy of the format block, so the record handed out by Next is
        // freed here, once per round.
        deleteMediaTypeRecord(mt);
    }
    return types;
}

} // namespace

// capacity counts the terminator and must be at least 1. With capacity 4, "Video" becomes "Vid"
// and the terminator.
void copyName(wchar_t* dst, std::size_t capacity, const std::wstring& src) {
    const std::size_t n = src.size() < capacity - 1 ? src.size() : capacity - 1;
    std::wmemcpy(dst, src.data(), n);
    dst[n] = L'\0';
}

PinBase::PinBase(FilterBase* filter, PIN_DIRECTION dir, std::wstring name)
    : filter_(filter), dir_(dir), name_(std::move(name)) {}

HRESULT PinBase::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    // IUnknown is answered with the IPin face, so an input pin, which inherits IUnknown twice,
    // gives the same identity pointer whichever face is asked.
    if (riid == IID_IUnknown || riid == IPin::iid)
        *ppv = static_cast<IPin*>(this);
    else
        *ppv = queryPinInterface(riid);
    if (!*ppv)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

// The filter owns its pins, so a reference to a pin has to keep the whole filter alive; the pin
// has no count of its own.
ULONG PinBase::AddRef() {
    return filter_->AddRef();
}
ULONG PinBase::Release() {
    return filter_->Release();
}

void* PinBase::queryPinInterface(REFIID) {
    return nullptr;
}

std::vector<MediaType> PinBase::offeredTypes() const {
    std::vector<MediaType> types;
    if (dir_ != PINDIR_OUTPUT)
        return types;
    auto* self = static_cast<OutputPin*>(const_cast<PinBase*>(this));
    // The filter is asked for index 0, 1, 2 and so on until it returns something other than S_OK,
    // so getOutputType must end its list at some index.
    for (int i = 0;; ++i) {
        MediaType t;
        if (filter_->getOutputType(self, i, &t) != S_OK)
            break;
        types.push_back(std::move(t));
    }
    return types;
}

bool PinBase::accepts(const MediaType& type) const {
    if (dir_ == PINDIR_INPUT)
        return filter_->CheckInputType(static_cast<InputPin*>(const_cast<PinBase*>(this)), type) ==
               S_OK;
    // An output pin takes only an exact match, format block included: a type that differs from an
    // offered one just in its frame interval is refused.
    for (const MediaType& offered : offeredTypes())
        if (offered == type)
            return true;
    return false;
}

void PinBase::setConnection(IPin* peer, const MediaType& type) {
    peer_ = ComPtr<IPin>(peer);
    type_ = type;
}

void PinBase::clearConnection() {
    peer_.Reset();
    type_ = MediaType();
}

HRESULT PinBase::Connect(IPin*, const AM_MEDIA_TYPE*) {
    return E_UNEXPECTED;
}

HRESULT PinBase::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) {
    if (!connector || !pmt)
        return E_POINTER;
    if (dir_ != PINDIR_INPUT)
        return E_UNEXPECTED;
    if (peer_)
        return VFW_E_ALREADY_CONNECTED;
    if (!filter_->isStopped())
        return VFW_E_NOT_STOPPED;
    PIN_DIRECTION d;
    if (FAILED(connector->QueryDirection(&d)) || d != PINDIR_OUTPUT)
        return VFW_E_INVALID_DIRECTION;
    MediaType type(*pmt);
    if (!accepts(type))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The connection is recorded before the filter is told, so that CompleteConnect can read the
    // peer and type from the pin. A failing hook gets no BreakConnect from here.
    setConnection(connector, type);
    const HRESULT hr = filter_->CompleteConnect(this);
    if (FAILED(hr)) {
        clearConnection();
        return hr;
    }
    return S_OK;
}

HRESULT PinBase::Disconnect() {
    if (!filter_->isStopped())
        return VFW_E_NOT_STOPPED;
    if (!peer_)
        return S_FALSE;
    // Only this side is cleared; the peer keeps its half until its own Disconnect is called.
    // BreakConnect then finds the pin already without peer and type.
    clearConnection();
    filter_->BreakConnect(this);
    return S_OK;
}

HRESULT PinBase::ConnectedTo(IPin** pPin) {
    if (!pPin)
        return E_POINTER;
    *pPin = peer_.Get();
    if (!*pPin)
        return VFW_E_NOT_CONNECTED;
    (*pPin)->AddRef();
    return S_OK;
}

HRESULT PinBase::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
    if (!pmt)
        return E_POINTER;
    if (!peer_) {
        // The record is zeroed even on failure, so a caller that frees its contents regardless
        // finds nothing to free.
        std::memset(pmt, 0, sizeof *pmt);
        return VFW_E_NOT_CONNECTED;
    }
    return type_.copyTo(pmt);
}

HRESULT PinBase::QueryPinInfo(PIN_INFO* pInfo) {
    if (!pInfo)
        return E_POINTER;
    pInfo->pFilter = filter_;
    // This reference belongs to the caller, who releases pFilter when done with the info.
    filter_->AddRef();
    pInfo->dir = dir_;
    copyName(pInfo->achName, MAX_PIN_NAME, name_);
    return S_OK;
}

HRESULT PinBase::QueryDirection(PIN_DIRECTION* pPinDir) {
    if (!pPinDir)
        return E_POINTER;
    *pPinDir = dir_;
    return S_OK;
}

HRESULT PinBase::QueryId(LPWSTR* Id) {
    // The string is in task memory for the caller to free. Its capacity is the name's length plus
    // one, so copyName cuts nothing.
    if (!Id)
        return E_POINTER;
    *Id = static_cast<LPWSTR>(CoTaskMemAlloc((name_.size() + 1) * sizeof(wchar_t)));
    if (!*Id)
        return E_OUTOFMEMORY;
    copyName(*Id, name_.size() + 1, name_);
    return S_OK;
}

HRESULT PinBase::QueryAccept(const AM_MEDIA_TYPE* pmt) {
    if (!pmt)
        return E_POINTER;
    return accepts(MediaType(*pmt)) ? S_OK : S_FALSE;
}

HRESULT PinBase::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = new MediaTypeEnum(offeredTypes());
    return S_OK;
}

void* InputPin::queryPinInterface(REFIID riid) {
    // The cast must come before the conversion to void*: IMemInputPin is a second base at another
    // address than IPin, and the caller uses the raw pointer as it is.
    if (riid == IMemInputPin::iid)
        return static_cast<IMemInputPin*>(this);
    return nullptr;
}

HRESULT InputPin::Receive(IMediaSample* pSample) {
    if (!pSample)
        return E_POINTER;
    if (!IsConnected())
        return VFW_E_NOT_CONNECTED;
    // A paused filter refuses samples as well as a stopped one.
    if (filter_->state() != State_Running)
        return VFW_E_WRONG_STATE;
    return filter_->Receive(this, pSample);
}

InputPin* OutputPin::peerPin() const {
    return dynamic_cast<InputPin*>(peer_.Get());
}

HRESULT OutputPin::tryConnect(IPin* receiver, const MediaType& type) {
    HRESULT hr = receiver->ReceiveConnection(this, type.ptr());
    // A success code other than S_OK also counts as a refusal and is turned into a failure, so
    // S_OK is the only success that tryConnect returns.
    if (hr != S_OK)
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    ComPtr<IMemInputPin> input;
    if (FAILED(receiver->QueryInterface(IMemInputPin::iid, input.releaseAndGetVoidAddressOf()))) {
        // The receiver has already recorded the connection by now, so it must be told to drop it;
        // this side has stored nothing yet.
        receiver->Disconnect();
        return E_NOINTERFACE;
    }
    setConnection(receiver, type);
    // Set before CompleteConnect, so the filter's hook sees an output pin that is complete,
    // delivery interface included.
    peerInput_ = input;
    hr = filter_->CompleteConnect(this);
    if (FAILED(hr)) {
        clearConnection();
        peerInput_.Reset();
        receiver->Disconnect();
        return hr;
    }
    return S_OK;
}

HRESULT OutputPin::Connect(IPin* receiver, const AM_MEDIA_TYPE* pmt) {
    if (!receiver)
        return E_POINTER;
    if (peer_)
        return VFW_E_ALREADY_CONNECTED;
    if (!filter_->isStopped())
        return VFW_E_NOT_STOPPED;
    PIN_DIRECTION d;
    if (FAILED(receiver->QueryDirection(&d)) || d != PINDIR_INPUT)
        return VFW_E_INVALID_DIRECTION;
    // A full type is the caller's final word: it is tried once and no other type is considered. A
    // null or partial one only filters the lists below.
    if (pmt && MediaType::isFullySpecified(*pmt)) {
        MediaType type(*pmt);
        if (!accepts(type))
            return VFW_E_TYPE_NOT_ACCEPTED;
        return SUCCEEDED(tryConnect(receiver, type)) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // A refused type leaves both pins unconnected again, so the next candidate starts afresh. The
    // order the filter offers its types in is thus its order of preference.
    for (const MediaType& type : offeredTypes())
        if (type.MatchesPartial(pmt) && tryConnect(receiver, type) == S_OK)
            return S_OK;
    // Then what the receiver proposes, when we can produce exactly that.
    for (const MediaType& type : typesOf(receiver))
        if (type.MatchesPartial(pmt) && accepts(type) && tryConnect(receiver, type) == S_OK)
            return S_OK;
    return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT OutputPin::Disconnect() {
    if (!filter_->isStopped())
        return VFW_E_NOT_STOPPED;
    if (!peer_)
        return S_FALSE;
    peerInput_.Reset();
    clearConnection();
    filter_->BreakConnect(this);
    return S_OK;
}

} // namespace dshow
