// The options a Standard MIDI File can carry: see the header.
#include "writers/midi_option_limits.h"

#include <cmath>
#include <sstream>

namespace resonote {

namespace midi_limits {

std::string optionError(const WriterOptions& s) {
    std::ostringstream message;
    if (s.timebase < kMinTimebase || s.timebase > kMaxTimebase) {
        message << "Timebase (PPQ) " << s.timebase << " is outside " << kMinTimebase << " to " << kMaxTimebase;
    } else if (!s.detectTempo && !(std::isfinite(s.tempo) && s.tempo >= kMinTempo)) {
        // With detect tempo on, the tempo field is not used.
        message << "Tempo " << s.tempo << " BPM is too slow for a MIDI file (at least " << kMinTempo << " BPM)";
    } else if (!(std::isfinite(s.speedScale) && s.speedScale > 0.0f)) {
        message << "Speed scale " << s.speedScale << " must be a number above 0";
    } else if (s.pitchBendSensitivity < 0 || s.pitchBendSensitivity > kMaxSensitivity) {
        message << "Pitch-bend sensitivity " << s.pitchBendSensitivity << " is outside 0 to " << kMaxSensitivity
                << " semitones";
    } else if (s.quantize != 0 && !s.generalMidi) {
        // The grid is the General MIDI file's; the plain file keeps the
        // frame times exactly.
        message << "Quantize " << s.quantize << " needs General_MIDI=1 (--gm)";
    } else if (s.quantize > s.timebase) {
        message << "Quantize " << s.quantize << " is finer than the timebase (PPQ) " << s.timebase;
    }
    return message.str();
}

}  // namespace midi_limits

}  // namespace resonote
