// Which recorded mode matches a wanted one: every field compared, the GUIDs byte
// for byte.
#include "CaptureRecords.h"

#include "Utils.h"
#include "platform/dshow/uuids.h"

// Two stateless comparisons decide whether a recorded mode stands for the wanted one; numbers must
// be equal, with no nearest match.
bool SameVCapMode(const TVCapMode& Wanted, const TVCapMode& Candidate) {
    return SameGUID(Wanted.SubType, Candidate.SubType) && Wanted.Height == Candidate.Height &&
           Wanted.Width == Candidate.Width && Wanted.BitCount == Candidate.BitCount;
}

bool SameACapMode(const TACapMode& Wanted, const TACapMode& Candidate) {
    if (!SameGUID(Wanted.SubType, Candidate.SubType))
        return false;
    // The subtypes are equal by now, so testing the wanted one settles the rule for both. PCM at
    // 44100 Hz with 16 bits therefore differs from 44100 Hz with 8.
    const bool formatMatches = SameGUID(Wanted.SubType, MEDIASUBTYPE_PCM)
                                   ? Wanted.SamplesPerSec == Candidate.SamplesPerSec &&
                                         Wanted.BitsPerSample == Candidate.BitsPerSample
                                   : Wanted.AvgBytesPerSec == Candidate.AvgBytesPerSec &&
                                         Wanted.SamplesPerSec == Candidate.SamplesPerSec;
    return formatMatches && Wanted.Channels == Candidate.Channels;
}
