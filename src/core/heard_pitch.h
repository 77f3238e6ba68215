// heardPitches: the frequency at which each voice of a captured frame sounds.
//
// Mostly a voice's own frequency register. Under hard sync the voice's
// oscillator restarts whenever its sync source's oscillator overflows, so
// while the source runs slower than about twice the voice the heard pitch is
// the source's; a source that stands still (frequency 0, or held at zero by
// its test bit) restarts nothing. The replay shows writers these pitches;
// the held-pitch pass looks ahead through them.
#pragma once

#include <array>
#include <cstdint>

#include "core/captured_frame.h"

namespace resonote {

struct HeardPitch {
    std::uint32_t frequency = 0;
    bool fromSyncSource = false;  // the sync source's frequency replaced the voice's own
};

// With ownPitchUnderSync every voice sounds at its own register.
std::array<HeardPitch, kVoiceCount> heardPitches(const CapturedFrame& frame, bool ownPitchUnderSync);

}  // namespace resonote
