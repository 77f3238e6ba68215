// NoteOpening: whether a note is a drum hit, judged by its opening frames.
//
// Tunes build their drums from the noise waveform: a burst of noise, often
// with a few frames of a falling tone in between (noise, pulse, pulse,
// noise). Tonal instruments mix in noise frames too: a click at the start
// of a bass note, a hiss every fourth frame, a noise tail after the tone has
// died away. The ear names an instrument from its first moments, so a note
// counts as noise when noise fills most of the first frames that sound a
// waveform with the gate set; an even split goes to the waveform the note
// began with, so that a drum's noise attack decides it.
#pragma once

#include <cstdint>

#include "writers/sound_record.h"

namespace resonote {

struct NoteOpening {
    // About a tenth of a second at 50 calls a second: the attack of a drum,
    // and shorter than the tonal part of a bass note with a noise click.
    static constexpr int kFrames = 6;

    int toneFrames = 0;
    int noiseFrames = 0;
    bool beganWithNoise = false;

    // One frame of the note, given by the voice's control register.
    void add(std::uint8_t control) {
        const auto w = static_cast<std::uint8_t>(control & waveform::kMask);
        if (!(control & 1) || w < waveform::kTriangle || toneFrames + noiseFrames >= kFrames) return;
        if (w == waveform::kNoise) {
            if (toneFrames + noiseFrames == 0) beganWithNoise = true;
            ++noiseFrames;
        } else {
            ++toneFrames;
        }
    }

    bool isNoise() const { return noiseFrames > toneFrames || (noiseFrames == toneFrames && beganWithNoise); }
};

}  // namespace resonote
