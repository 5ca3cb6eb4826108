// The fake camera's UVC Processing Unit: its descriptor (UVC 1.0, bmControls for
// brightness, contrast, white balance temperature, gain and automatic white
// balance) and the answers to its control requests (GET_CUR/MIN/MAX/RES/DEF/INFO/LEN,
// SET_CUR). Brightness is added to the luma of the YUYV frames the camera sends.
#pragma once

#include <cstdint>
#include <vector>

namespace kcam {

inline constexpr int kProcessingUnitId = 3;

// The unit's descriptor, fed by the entity sourceId.
std::vector<std::uint8_t> processingUnitDescriptor(int sourceId);

// A GET_* request for control selector cs: the bytes to answer (false: stall).
bool processingUnitGet(int request, int cs, std::vector<std::uint8_t>* answer);
// SET_CUR with its data (false: stall).
bool processingUnitSet(int cs, const std::uint8_t* data, int length);

// The brightness now (any thread).
int brightness();
// Adds the brightness to the luma bytes of a YUYV frame.
void brighten(std::vector<std::uint8_t>& yuyv, int level);

} // namespace kcam
