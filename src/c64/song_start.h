// SongStart: what the engine found when it started a song.
//
// The tune describes the file (its addresses, and per song the speed flag and
// video standard it states); the engine decides how the song actually runs
// and reports it here: the timing it chose, where the code went and where it
// is entered (for Sidplayer data that is our own routine), and the interrupt
// handler the init routine installed. Callers show and use this record; the
// Tune is left as the file describes it.
#pragma once

#include <cstdint>

#include "tune/tune.h"

namespace resonote {

struct SongStart {
    std::uint16_t song = 0;           // the song started, 1-based, as the tune selected it
    std::uint8_t songClock = 0;       // EngineLimits::kClockPal or kClockNtsc: the standard used
    std::uint8_t songSpeed = 0;       // 50 or 60 calls per second of a vertical-blank song, 60 on the CIA timer
    const char* speedText = "N/A";    // "50 Hz VBI (PAL)", "60 Hz VBI (NTSC)", "CIA 1 Timer A (PAL)", ...
    TunePlacement placement;          // where the code went and is entered
    bool musPlayerInstalled = false;  // the Sidplayer routine was installed for the tune's data
    // The interrupt handler installed by the init routine when the play
    // address is 0, read from $0314 with the KERNAL banked in, else from
    // $FFFE; 0 when the tune has a play address.
    std::uint16_t irqAddress = 0;
};

}  // namespace resonote
