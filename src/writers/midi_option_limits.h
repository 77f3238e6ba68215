// The options a Standard MIDI File can carry.
//
// The stored options are texts that nothing checks, so a hand-edited store
// or a --set on the command line can ask for a timebase of 0 or a negative
// tempo. The writer keeps its file well-formed whatever it gets (values are
// clamped into their fields), but a file made of clamped values is not what
// the user asked for: the front ends ask here first and report the message.
#pragma once

#include <string>

#include "writers/writer_options.h"

namespace resonote {

namespace midi_limits {

inline constexpr int kMinTimebase = 1;
inline constexpr int kMaxTimebase = 32767;   // the division field's top bit means SMPTE time
inline constexpr float kMinTempo = 3.58f;    // 60000000 / 3.58 still fits the 24-bit set-tempo value
inline constexpr int kMaxSensitivity = 127;  // one data byte of controller 6

// Empty when a MIDI file can be written with these options, else a message
// that names the option, the value and the range.
std::string optionError(const WriterOptions& settings);

}  // namespace midi_limits

}  // namespace resonote
