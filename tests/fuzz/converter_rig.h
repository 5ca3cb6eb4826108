// The colour converter between a source pin that offers one input type and a sink
// that takes RGB24 or RGB32, connected and running as in a preview graph, so that
// fuzz targets feed it samples the way a capture source does.
#pragma once

#include "platform/dshow/base/media_type.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace fuzzrig {

class ConverterRig {
public:
    // outBitCount 24 or 32. connected() is false when the converter refuses the type.
    ConverterRig(const dshow::MediaType& input, int outBitCount);
    ~ConverterRig();
    ConverterRig(const ConverterRig&) = delete;
    ConverterRig& operator=(const ConverterRig&) = delete;

    bool connected() const;
    // Delivers `length` bytes as one sample (a buffer of exactly that size, so that
    // a read past it is seen). The converter's result.
    long feed(const std::uint8_t* bytes, std::size_t length);
    // Samples that reached the sink, and whether each had the output frame's size.
    int delivered() const;
    bool deliveredWholeFrames() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

} // namespace fuzzrig
