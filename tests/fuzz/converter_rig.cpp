// Source and sink filters of the rig; the sink reads every byte it gets so that
// the address checks see a sample shorter than it says.
#include "tests/fuzz/converter_rig.h"

#include "platform/dshow/base/filter.h"
#include "platform/dshow/base/sample.h"
#include "platform/dshow/filters/colour_converter.h"
#include "platform/dshow/uuids.h"

#include <cstdlib>
#include <cstring>

namespace fuzzrig {

namespace {

using namespace dshow;

// Offers exactly one media type, the one under test, so the converter's input has nothing else to
// settle on.
class TypeSource final : public FilterBase {
public:
    explicit TypeSource(const MediaType& type)
        : FilterBase(GUID_NULL, L"Fuzz source"), type_(type) {
        out = AddPin<OutputPin>(L"Out");
    }
    HRESULT getOutputType(OutputPin*, int index, MediaType* type) override {
        if (index != 0)
            return VFW_S_NO_MORE_ITEMS;
        *type = type_;
        return S_OK;
    }
    OutputPin* out;

private:
    MediaType type_;
};

class FrameSink final : public FilterBase {
public:
    FrameSink() : FilterBase(GUID_NULL, L"Fuzz sink") { in = AddPin<InputPin>(L"In"); }
    HRESULT CheckInputType(InputPin*, const MediaType& type) override {
        return type.subtype() == MEDIASUBTYPE_RGB24 || type.subtype() == MEDIASUBTYPE_RGB32
                   ? S_OK
                   : S_FALSE;
    }
    HRESULT Receive(InputPin* pin, IMediaSample* sample) override {
        const BITMAPINFOHEADER* bmi = pin->connectionType().bitmapHeader();
        // Rows are padded to four bytes, so 3 pixels of 24 bits take 12 bytes and not 9. A
        // negative height marks a top-down picture, hence the abs.
        const std::size_t frame =
            dibStride(bmi->biWidth, bmi->biBitCount) * std::size_t(std::abs(bmi->biHeight));
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const std::size_t length = std::size_t(sample->GetActualDataLength());
        unsigned sum = 0;
        for (std::size_t i = 0; i < length; ++i)
            sum += data[i];
        // Kept in a member so that the reading loop has a result and is not optimised away.
        checksum += sum;
        ++delivered;
        // Once false it stays false: one wrong sample spoils the whole run.
        wholeFrames = wholeFrames && length == frame && std::size_t(sample->GetSize()) >= frame;
        return S_OK;
    }
    InputPin* in;
    int delivered = 0;
    bool wholeFrames = true;
    unsigned checksum = 0;
};

} // namespace

// The filters are held by reference; the two raw pins belong to the converter and are good only
// while it is held.
struct ConverterRig::Parts {
    ComPtr<TypeSource> source;
    ComPtr<ColourConverter> converter;
    ComPtr<FrameSink> sink;
    InputPin* converterIn = nullptr;
    OutputPin* converterOut = nullptr;
    bool connected = false;
};

// Connects source to converter, then converter to sink, and runs the last two. A refusal returns
// early with connected still false, and the destructor copes with the half-built graph.
ConverterRig::ConverterRig(const MediaType& input, int outBitCount) : parts_(new Parts) {
    Parts& p = *parts_;
    p.source = makeCom<TypeSource>(input);
    p.converter = makeCom<ColourConverter>();
    p.sink = makeCom<FrameSink>();
    p.converterIn = static_cast<InputPin*>(p.converter->pinAt(0));
    p.converterOut = static_cast<OutputPin*>(p.converter->pinAt(1));
    if (p.source->out->Connect(p.converterIn, input.ptr()) != S_OK)
        return;
    // Only the major type and subtype are set; the converter fills in the rest. Any depth but 32
    // asks for RGB24.
    MediaType wanted;
    wanted.setMajorType(MEDIATYPE_Video);
    wanted.SetSubtype(outBitCount == 32 ? MEDIASUBTYPE_RGB32 : MEDIASUBTYPE_RGB24);
    if (p.converterOut->Connect(p.sink->in, wanted.ptr()) != S_OK)
        return;
    // The source is never run, because feed hands samples straight to the converter's input pin.
    p.connected = p.converter->Run(0) == S_OK && p.sink->Run(0) == S_OK;
}

ConverterRig::~ConverterRig() {
    Parts& p = *parts_;
    p.sink->Stop();
    p.converter->Stop();
    // Connected pins hold each other's filters: break both ends.
    for (PinBase* pin : {static_cast<PinBase*>(p.source->out), static_cast<PinBase*>(p.converterIn),
                         static_cast<PinBase*>(p.converterOut), static_cast<PinBase*>(p.sink->in)})
        pin->Disconnect();
}

bool ConverterRig::connected() const {
    return parts_->connected;
}

// Each call makes its own one-sample pool of exactly the given length. The result is the
// converter's, passed on unchanged.
long ConverterRig::feed(const std::uint8_t* bytes, std::size_t length) {
    SamplePool pool(length, 1);
    Sample* sample = pool.acquire();
    // With no bytes the pointer may be null, which memcpy does not allow even for a zero length.
    if (length)
        std::memcpy(sample->data(), bytes, length);
    sample->setLength(length);
    const HRESULT hr = parts_->converterIn->Receive(sample);
    sample->Release();
    return hr;
}

int ConverterRig::delivered() const {
    return parts_->sink->delivered;
}

// Also true when nothing has arrived, so a caller that needs a frame must check delivered as well.
bool ConverterRig::deliveredWholeFrames() const {
    return parts_->sink->wholeFrames;
}

} // namespace fuzzrig
