// Smart tee: no copy, no queue; both branches run on the streaming thread.
#include "platform/dshow/filters/smart_tee.h"

#include "platform/dshow/base/chain_builder.h"
#include "platform/dshow/uuids.h"

namespace dshow {

// Sends one input stream to two outputs of the same type, either by Receive delivering the sample
// to each connected pin in turn, or by frameRoute describing the same path as stages. The input
// has to be connected first, as the outputs offer only its type.
SmartTee::SmartTee() : FilterBase(CLSID_SmartTee, L"Smart Tee") {
    input_ = AddPin<InputPin>(L"Input");
    outputs_[0] = AddPin<OutputPin>(L"Capture");
    outputs_[1] = AddPin<OutputPin>(L"Preview");
}

HRESULT SmartTee::CheckInputType(InputPin*, const MediaType& type) {
    // Once a branch is connected the input must keep that branch's type.
    for (OutputPin* out : outputs_)
        if (out->IsConnected() && !(out->connectionType() == type))
            return S_FALSE;
    return type.empty() ? S_FALSE : S_OK;
}

HRESULT SmartTee::getOutputType(OutputPin*, int index, MediaType* type) {
    if (index != 0 || !input_->IsConnected())
        return VFW_S_NO_MORE_ITEMS;
    *type = input_->connectionType();
    return S_OK;
}

HRESULT SmartTee::Receive(InputPin*, IMediaSample* sample) {
    for (OutputPin* out : outputs_)
        if (out->IsConnected())
            out->Deliver(sample);
    return S_OK;
}

bool SmartTee::frameRoute(InputPin*, FrameRoute* route) {
    if (outputs_[0]->IsConnected() && outputs_[1]->IsConnected()) {
        // A route has one next pin, so the first branch's whole chain is wrapped up as a stage and
        // the second becomes the continuation.
        route->stage = std::make_shared<frames::BranchStage>(buildFrameChain(outputs_[0]));
        route->next = outputs_[1];
    } else {
        route->next = outputs_[0]->IsConnected() ? outputs_[0] : outputs_[1];
    }
    return true;
}

} // namespace dshow
